// SPDX-License-Identifier: MIT
// The page index: what one walk of a file leaves for the next, and when it must not be used.
#include "page_index.h"

#include <gtest/gtest.h>

#include <vector>

#include "file_identity.h"

namespace {

using kq::FileState;
using kq::PageIndex;
using kq::WalkResume;

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kNow = 1'800'000'000 * kSecond;

FileState StateOf(uint64_t file, int64_t size = 4096, int64_t modified = kNow - 60 * kSecond) {
    FileState state;
    state.volume = 7;
    state.file = file;
    state.size = size;
    state.modified = modified;
    state.changed = modified;
    return state;
}

// The marks of a walk from byte 0 over `steps` pages of 100 bytes each.
std::vector<uint32_t> MarksOf(uint32_t firstStep, uint32_t steps) {
    std::vector<uint32_t> marks;
    for (uint32_t s = firstStep; s < firstStep + steps; ++s) marks.push_back(100 * s);
    return marks;
}

WalkResume Reached(uint32_t steps, bool ended) {
    return WalkResume{steps, int64_t{100} * steps, ended};
}

TEST(PageIndex, AWalkIsTakenUpWhereTheLastOneLeftIt) {
    PageIndex index;
    const FileState state = StateOf(1);
    EXPECT_EQ(index.ResumeAt(state, 9).steps, 0u);
    index.Learn(state, WalkResume{}, Reached(5, false), MarksOf(1, 5));
    struct Case {
        uint32_t wanted, steps;
        int64_t mark;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{3, 3, 300}, Case{5, 5, 500}, Case{9, 5, 500}}) {
        const WalkResume resume = index.ResumeAt(state, c.wanted);
        EXPECT_EQ(resume.steps, c.steps) << c.wanted;
        EXPECT_EQ(resume.mark, c.mark) << c.wanted;
        EXPECT_FALSE(resume.ended) << c.wanted;
    }
    // A later walk goes on from step 5 and finds the end after step 8.
    index.Learn(state, index.ResumeAt(state, 20), Reached(8, true), MarksOf(6, 3));
    const WalkResume end = index.ResumeAt(state, 20);
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.steps, 8u);
    EXPECT_EQ(end.mark, 800);
    EXPECT_EQ(index.ResumeAt(state, 7).mark, 700);
    EXPECT_FALSE(index.ResumeAt(state, 7).ended);
}

TEST(PageIndex, AnyChangeOfTheFilesStateIsAnotherFile) {
    PageIndex index;
    const FileState learnt = StateOf(1);
    index.Learn(learnt, WalkResume{}, Reached(4, true), MarksOf(1, 4));
    FileState changed[5] = {learnt, learnt, learnt, learnt, learnt};
    changed[0].volume += 1;
    changed[1].file += 1;
    changed[2].size += 1;
    changed[3].modified += 1;  // a nanosecond is a change
    changed[4].changed += 1;
    for (const FileState& state : changed) {
        const WalkResume resume = index.ResumeAt(state, 3);
        EXPECT_EQ(resume.steps, 0u);
        EXPECT_FALSE(resume.ended);
    }
    // The file in its new state replaces what was known of its old one.
    index.Learn(changed[3], WalkResume{}, Reached(1, false), MarksOf(1, 1));
    EXPECT_EQ(index.ResumeAt(learnt, 3).steps, 0u);
    EXPECT_EQ(index.ResumeAt(changed[3], 3).steps, 1u);
}

TEST(PageIndex, AWalkThatDoesNotJoinWhatIsKnownIsNotLearnt) {
    PageIndex index;
    const FileState state = StateOf(1);
    // Nothing is known of the file: a walk taken up at step 3 cannot be placed.
    index.Learn(state, WalkResume{3, 300, false}, Reached(6, true), MarksOf(4, 3));
    EXPECT_EQ(index.ResumeAt(state, 6).steps, 0u);
    EXPECT_FALSE(index.ResumeAt(state, 6).ended);
    // Two walks that overlap keep one copy of each mark.
    index.Learn(state, WalkResume{}, Reached(4, false), MarksOf(1, 4));
    index.Learn(state, WalkResume{2, 200, false}, Reached(6, false), MarksOf(3, 4));
    for (uint32_t s = 0; s <= 6; ++s) EXPECT_EQ(index.ResumeAt(state, s).mark, 100 * s);
}

TEST(PageIndex, MemoryIsBoundedInMarksAndInFiles) {
    PageIndex index;
    const FileState big = StateOf(1);
    // A walk past the last page a read can ask for keeps the marks a read can use, and its end.
    const uint32_t steps = PageIndex::kMostSteps + 10;
    index.Learn(big, WalkResume{}, Reached(steps, true), MarksOf(1, PageIndex::kMostSteps));
    EXPECT_EQ(index.ResumeAt(big, PageIndex::kMostSteps).mark,
              100 * int64_t{PageIndex::kMostSteps});
    EXPECT_FALSE(index.ResumeAt(big, PageIndex::kMostSteps).ended);
    const WalkResume count = index.ResumeAt(big, UINT32_MAX);
    EXPECT_TRUE(count.ended);
    EXPECT_EQ(count.steps, steps);

    // One more file than are held: the one used longest ago is forgotten.
    for (uint64_t file = 2; file < 2 + PageIndex::kFilesHeld; ++file) {
        index.Learn(StateOf(file), WalkResume{}, Reached(2, false), MarksOf(1, 2));
    }
    EXPECT_EQ(index.ResumeAt(big, 5).steps, 0u);
    for (uint64_t file = 2; file < 2 + PageIndex::kFilesHeld; ++file) {
        EXPECT_EQ(index.ResumeAt(StateOf(file), 5).steps, 2u) << file;
    }
}

TEST(FileIdentity, OnlyTimesOlderThanTheFileClocksTickAreSettled) {
    const int64_t window = kq::kRacyWindowNanoseconds;
    struct Case {
        int64_t modified, changed;
        bool settled;
    };
    const Case cases[] = {
        {kNow - 60 * kSecond, kNow - 60 * kSecond, true},
        {kNow - window - 1, kNow - window - 1, true},
        {kNow - window, kNow - 60 * kSecond, false},        // written within the window
        {kNow - 60 * kSecond, kNow - 1, false},             // changed (renamed, times set) just now
        {kNow + 60 * kSecond, kNow - 60 * kSecond, false},  // ahead of the clock
    };
    for (const Case& c : cases) {
        FileState state = StateOf(1);
        state.modified = c.modified;
        state.changed = c.changed;
        EXPECT_EQ(kq::IsSettled(state, kNow), c.settled) << (kNow - c.modified);
    }
}

}  // namespace
