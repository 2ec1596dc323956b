// SPDX-License-Identifier: MIT
/*
 * Test hooks of kqwin32, for tests that must see inside global memory: how many blocks are live
 * (so a test can show that a call leaks nothing) and failures on demand (so the out-of-memory paths
 * can run). Windows has no such hooks; tests that use them run where kqwin32 does.
 *
 * They live in libkqwin32_testing, which only the tests, the fuzz targets and the soak link, and
 * which nothing installs: it stands in front of kqwin32's GlobalAlloc, GlobalLock and GlobalFree
 * and hands every call on to them. A program sees the hooks when the library comes before
 * kqwin32 in its symbol lookup: linked before it, or named in LD_PRELOAD.
 */
#ifndef KQWIN32_TESTING_H
#define KQWIN32_TESTING_H

#include "kqwin32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Number of global memory blocks allocated and not yet released, on all threads. */
KQWIN32_API size_t KqwLiveGlobalBlocks(void);

/* The GlobalAlloc (or GlobalLock) call that comes after `skip` further successful calls fails,
   once. A negative value cancels a pending failure. */
KQWIN32_API void KqwFailGlobalAllocAfter(int skip);
KQWIN32_API void KqwFailGlobalLockAfter(int skip);

/* GlobalAlloc fails for more than `bytes` (0: no limit), as in a process whose address space
   is nearly full. */
KQWIN32_API void KqwLimitGlobalAlloc(size_t bytes);

/* Blocks allocated without GMEM_ZEROINIT come filled with `byte` (0 to 255), so a test can see
   which bytes a call wrote; a negative value restores plain malloc contents. */
KQWIN32_API void KqwFillUninitialisedBlocksWith(int byte);

#ifdef __cplusplus
}
#endif

#endif /* KQWIN32_TESTING_H */
