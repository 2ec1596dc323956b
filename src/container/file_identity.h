// SPDX-License-Identifier: MIT
// Which file an open stream reads, and in what state: enough to tell, in a later call, whether
// the same bytes are still there without reading them again.
#ifndef KQBITMAPIO_CONTAINER_FILE_IDENTITY_H
#define KQBITMAPIO_CONTAINER_FILE_IDENTITY_H

#include <cstdint>
#include <cstdio>

namespace kq {

// Times are nanoseconds since 1970 on every system, so that one racy rule serves both.
struct FileState {
    uint64_t volume = 0;  // st_dev, or the volume serial number
    uint64_t file = 0;    // st_ino, or the file index
    int64_t size = 0;
    int64_t modified = 0;  // st_mtim, or the last-write time
    int64_t changed = 0;   // st_ctim, or Windows' ChangeTime

    bool operator==(const FileState& other) const {
        return volume == other.volume && file == other.file && size == other.size &&
               modified == other.modified && changed == other.changed;
    }
};

// The state of the regular file `stream` reads; false for anything else (a pipe, a device, a
// stream without a descriptor) or when the system cannot tell.
bool FileStateOf(FILE* stream, FileState* state);

// The time now, on the clock the file system stamps files with.
int64_t NowForFileTimes();

// A change to a file within the same tick of the file system's clock can leave every part of
// its state as it was. A state whose times are within this window of `now` may therefore be
// followed by an invisible change, and is not one to rely on (version-control indexes call such
// entries racy). Two seconds covers FAT's two-second write times and the coarse clocks file
// systems stamp times from; a file older than that is settled.
constexpr int64_t kRacyWindowNanoseconds = 2'000'000'000;

bool IsSettled(const FileState& state, int64_t now);

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_FILE_IDENTITY_H
