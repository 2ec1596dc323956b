// SPDX-License-Identifier: MIT
// Allocation failures on demand inside the library and the findings, for the tests that show
// that every export survives them. While armed, every allocation is counted: the heap's
// (malloc, calloc, realloc, and so the C++ run-time's new, which the libraries carry inside
// them) and GlobalAlloc's; the one after `skip` counted ones fails, and with `persistent`
// every one after it too, as when memory has run out.
//
// Natively the heap's allocations are counted by libkq_failing_heap, which stands in front of
// the C library's allocator in a test linked with it first (where no sanitizer owns the
// allocator), and GlobalAlloc's by kqwin32's test hooks. On Windows the import tables of
// kqbitmapio.dll and kqfindings.dll are pointed at counting stand-ins for the C run-time's
// allocator and for kernel32's GlobalAlloc.
#ifndef KQBITMAPIO_TESTS_FAILING_ALLOCATIONS_H
#define KQBITMAPIO_TESTS_FAILING_ALLOCATIONS_H

namespace kqtest {

// Whether this build can fail the heap's allocations (not under a sanitizer's allocator).
bool CanFailHeapAllocations();

void FailAllocationsAfter(long skip, bool persistent);

// Disarms; returns how many allocations were counted while armed.
long StopFailingAllocations();

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_FAILING_ALLOCATIONS_H
