// SPDX-License-Identifier: MIT
#include "system/ordered_work.h"

#if defined(_WIN32)
#include <objbase.h>
#endif

namespace kqbmp {

#if defined(_WIN32)
void KeepProcessApartment() {
    // The static makes this happen once, on the first caller's thread, and no CoUninitialize
    // balances it.
    static const bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    (void)entered;
}

ThreadApartment::ThreadApartment()
    : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
ThreadApartment::~ThreadApartment() {
    // Only a successful entry may be balanced, and S_FALSE, for a thread already initialized,
    // counts as one.
    if (entered_) CoUninitialize();
}
#else
void KeepProcessApartment() {}

ThreadApartment::ThreadApartment() = default;
ThreadApartment::~ThreadApartment() = default;
#endif

size_t MachineCores() {
    const unsigned cores = std::thread::hardware_concurrency();
    // The library answers 0 when it cannot tell.
    return cores == 0 ? 1 : cores;
}

}  // namespace kqbmp
