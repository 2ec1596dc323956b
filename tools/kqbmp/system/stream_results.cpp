// SPDX-License-Identifier: MIT
#include "system/stream_results.h"

#include <cerrno>

namespace kqbmp {

// A short fwrite or a stream error need not set errno, and a failure must never read as success.
int FailureReason() {
    return errno != 0 ? errno : EIO;
}

int WriteAndClose(FILE* out, const Bytes& bytes) {
    int error = 0;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        error = FailureReason();
    }
    // A full disk often shows only when the buffer goes out, at the flush or the close.
    if (std::fflush(out) != 0 && error == 0) error = FailureReason();
    if (std::fclose(out) != 0 && error == 0) error = FailureReason();
    return error;
}

}  // namespace kqbmp
