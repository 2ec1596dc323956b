// SPDX-License-Identifier: MIT
// Per-thread last-error value and thread identity.
#include <atomic>

#include "kqwin32.h"

namespace {
thread_local DWORD tLastError = NO_ERROR;
std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;
}  // namespace

extern "C" DWORD WINAPI GetLastError(void) {
    return tLastError;
}

extern "C" void WINAPI SetLastError(DWORD error) {
    tLastError = error;
}

extern "C" DWORD WINAPI GetCurrentThreadId(void) {
    // The first call on a thread takes the next id, counting from 1, so 0 can stand for "no id
    // yet"; later calls return the same id.
    if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(1);
    return tThreadId;
}
