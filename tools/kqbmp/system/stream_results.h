// SPDX-License-Identifier: MIT
// What a stream call's failure says: the system's reason, never a failure that reads as
// success.
#ifndef KQBMP_STREAM_RESULTS_H
#define KQBMP_STREAM_RESULTS_H

#include <cstdio>

#include "system/bytes.h"

namespace kqbmp {

// The reason for a stream call that failed: errno, or EIO when the call set none.
int FailureReason();

// Writes `bytes` to `out` and closes it: 0, or the system's reason for the failure (EIO when
// the stream gives none).
int WriteAndClose(FILE* out, const Bytes& bytes);

}  // namespace kqbmp

#endif  // KQBMP_STREAM_RESULTS_H
