// SPDX-License-Identifier: MIT
// What every export runs its work in: no exception may leave the library, as the host is C, or
// C++ of another run-time that cannot catch ours (the library carries its own). Beneath the
// exports only the standard library throws, and only when memory runs out (new, or a container
// that cannot grow); every block, lock and stream of the call is held by a guard, so the
// unwinding has released them by the time the call returns RC_NO_MEMORY.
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
