// SPDX-License-Identifier: MIT
#include "page_index.h"

#include <algorithm>

namespace kq {

PageIndex::Entry* PageIndex::Find(const FileState& state) {
    for (Entry& entry : entries_) {
        if (entry.state == state) {
            entry.lastUse = ++uses_;
            return &entry;
        }
    }
    return nullptr;
}

PageIndex::Entry* PageIndex::Make(const FileState& state) {
    Entry* slot = nullptr;
    // A file's earlier state is of no more use once the file has changed.
    for (Entry& entry : entries_) {
        if (entry.state.volume == state.volume && entry.state.file == state.file) slot = &entry;
    }
    // Made whole before it takes a slot: an allocation that fails leaves no entry that matches
    // the file without its first mark.
    Entry fresh;
    fresh.marks.push_back(0);
    fresh.state = state;
    if (slot == nullptr && entries_.size() < kFilesHeld) {
        entries_.push_back(std::move(fresh));
        entries_.back().lastUse = ++uses_;
        return &entries_.back();
    }
    if (slot == nullptr) {
        slot = &*std::min_element(
            entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    }
    *slot = std::move(fresh);
    slot->lastUse = ++uses_;
    return slot;
}

WalkResume PageIndex::ResumeAt(const FileState& state, uint32_t wanted) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Entry* entry = Find(state);
    if (entry == nullptr) return WalkResume{};
    const size_t known = entry->marks.size() - 1;
    WalkResume resume;
    // An end past the marks the entry holds (a count of more pages than a read can ask for)
    // gives its steps with the last mark it keeps, which is then no position of theirs: only
    // a count, which needs no position, asks for more steps than the marks reach.
    if (entry->ended && wanted >= entry->endSteps) {
        resume.steps = entry->endSteps;
        resume.ended = true;
    } else {
        resume.steps = static_cast<uint32_t>(std::min<size_t>(wanted, known));
    }
    resume.mark = entry->marks[std::min<size_t>(resume.steps, known)];
    return resume;
}

void PageIndex::Learn(const FileState& state, const WalkResume& from, const WalkResume& reached,
                      const std::vector<uint32_t>& marks) {
    std::lock_guard<std::mutex> guard(mutex_);
    Entry* entry = Find(state);
    if (entry == nullptr) {
        // Forgotten meanwhile (or never known): only a walk from byte 0 can start an entry.
        if (from.steps != 0) return;
        entry = Make(state);
    }
    if (from.steps >= entry->marks.size()) return;  // a gap the entry cannot bridge
    // Marks the entry already holds are the same ones (the same bytes, the same walk); only
    // those after them are added, while there is room.
    const size_t firstNew = entry->marks.size() - 1 - from.steps;
    for (size_t i = firstNew; i < marks.size() && entry->marks.size() <= kMostSteps; ++i) {
        entry->marks.push_back(marks[i]);
    }
    if (reached.ended) {
        entry->ended = true;
        entry->endSteps = reached.steps;
    }
}

PageIndex& ThePageIndex() {
    static PageIndex* const index = new PageIndex;
    return *index;
}

}  // namespace kq
