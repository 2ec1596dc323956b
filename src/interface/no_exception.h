// SPDX-License-Identifier: MIT
// What every export runs its work in: no exception may leave the library, as the host is C, or
// C++ of another run-time that cannot catch ours (the library carries its own). The readers
// allocate without throwing and fail with RC_NO_MEMORY themselves (mingw-w64's run-time cannot
// throw once memory has run out: its emergency exception store takes a lock that allocates);
// this is the guard behind them, for the standard library, which throws only when memory runs
// out. Every block, lock and stream of the call is held by a guard, so the unwinding has
// released them by the time the call returns RC_NO_MEMORY.
#ifndef KQBITMAPIO_INTERFACE_NO_EXCEPTION_H
#define KQBITMAPIO_INTERFACE_NO_EXCEPTION_H

#include "kqbitmapio.h"

namespace kq {

template <typename Call>
BOOL WithoutExceptions(WORD* result, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        *result = RC_NO_MEMORY;
        return FALSE;
    }
}

}  // namespace kq

#endif  // KQBITMAPIO_INTERFACE_NO_EXCEPTION_H
