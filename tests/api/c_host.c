// SPDX-License-Identifier: MIT
/* The public header from C: this file is compiled as C11 into the interface tests, and
   c_host_test.cpp calls through it, so a C host's view of the exports is the one exercised. */
#include "kqbitmapio.h"

BOOL CHostQuery(const char* path, ImageInf* information, WORD* result) {
    return GetImageInf(path, information, result);
}

size_t CHostDescriptorSize(void) {
    return sizeof(ImageDesc);
}
