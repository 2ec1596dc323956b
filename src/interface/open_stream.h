// SPDX-License-Identifier: MIT
// Opens a file for binary reading so that other processes may read it meanwhile but not write
// it, and so that a file someone holds open for writing does not open. Null when it cannot,
// with the system's reason (an errno value) in `*error` when `error` is not null.
#ifndef KQBITMAPIO_INTERFACE_OPEN_STREAM_H
#define KQBITMAPIO_INTERFACE_OPEN_STREAM_H

#include <cstdio>

#include "kqbitmapio.h"

namespace kq {

FILE* OpenReadStream(LPCSTR path, int* error = nullptr);
FILE* OpenReadStream(LPCWSTR path, int* error = nullptr);

// The result code of an OpenReadStream that gave null, read from errno at once: RC_NO_MEMORY
// where the system had no memory for the stream, else RC_OPEN_FAILED.
WORD OpenFailureCode();

}  // namespace kq

#endif  // KQBITMAPIO_INTERFACE_OPEN_STREAM_H
