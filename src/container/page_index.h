// SPDX-License-Identifier: MIT
// Where the pages of recently walked containers are, kept between calls.
//
// The library is otherwise stateless between calls, and this is invisible in every result. It
// exists because the format has no index: each read or information query walks its container
// from byte 0, so a host that reads pages 1 to N, each in its own call, would pay N * N / 2
// steps of the walk. What one call learnt of a file's walk lets the next call resume it, so
// reading every page costs one walk in all.
//
// An entry is keyed by the file's identity and state (FileState) and is only made and used
// while that state is settled (IsSettled): a change to the file then changes its state, and
// the entry no longer matches. The walk's steps depend on nothing but the file's bytes, so a
// matching entry's marks are the ones the walk would find again.
#ifndef KQBITMAPIO_CONTAINER_PAGE_INDEX_H
#define KQBITMAPIO_CONTAINER_PAGE_INDEX_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "file_identity.h"

namespace kq {

// Where a walk from byte 0 can take up what is already known of it.
struct WalkResume {
    uint32_t steps = 0;  // pages known to be passed
    int64_t mark = 0;    // the position those steps lead to (the last kept, beyond them)
    bool ended = false;  // the walk is known to stop there: its next step fails
};

class PageIndex {
  public:
    // A page can be asked for up to 65535, so marks after at most 65535 steps are kept.
    static constexpr uint32_t kMostSteps = 0xFFFF;
    // A few files at a time; the one used longest ago makes room.
    static constexpr size_t kFilesHeld = 8;

    // The furthest known point of `state`'s walk that is not beyond `wanted` steps.
    WalkResume ResumeAt(const FileState& state, uint32_t wanted);

    // Records a walk taken up at `from` (a point ResumeAt gave) and gone on to `reached`:
    // `marks[i]` is where step from.steps + 1 + i leads (the first of them at least, as many
    // as the walk kept). `reached.ended` only when the next step fails on the file's bytes,
    // not on an error of the system.
    void Learn(const FileState& state, const WalkResume& from, const WalkResume& reached,
               const std::vector<uint32_t>& marks);

  private:
    struct Entry {
        FileState state;
        std::vector<uint32_t> marks;  // marks[k]: where step k leads; marks[0] is byte 0
        bool ended = false;           // the walk stops after endSteps steps, which may be
        uint32_t endSteps = 0;        // more than are kept
        uint64_t lastUse = 0;
    };

    Entry* Find(const FileState& state);
    Entry* Make(const FileState& state);

    std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t uses_ = 0;
};

// The process's one index. It is never destroyed, so that a call on another thread while the
// process ends never meets a destroyed index.
PageIndex& ThePageIndex();

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_PAGE_INDEX_H
