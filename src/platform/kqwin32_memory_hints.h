// SPDX-License-Identifier: MIT
/*
 * Hints from this library's readers to kqwin32's global memory, with no Windows counterpart:
 * the readers call them only where kqwin32 stands in for Windows (on Windows the real
 * GlobalAlloc serves and no hint is given). A hint changes no block's contents, size or flags;
 * it only chooses when the system backs the block's memory.
 */
#ifndef KQWIN32_MEMORY_HINTS_H
#define KQWIN32_MEMORY_HINTS_H

#include "kqwin32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The caller is about to write the whole block at once (a read() into it, say): the block's
   fresh memory on 4 KiB pages is backed now, in one request to the system, rather than one page
   fault at a time while it is written. Nothing happens for a block whose memory is already
   backed, one from the heap, a discarded block, an unknown handle, or where the system refuses;
   the last error is left as it was. */
KQWIN32_API void KqwBackGlobalBlockForWriting(HGLOBAL block);

#ifdef __cplusplus
}
#endif

#endif /* KQWIN32_MEMORY_HINTS_H */
