// SPDX-License-Identifier: MIT
// The C interface of the page view.
#include "kqfindings.h"
#include "page_view.h"

extern "C" {

int KqfViewDib(const uint8_t* dib, size_t size, uint16_t readHeight, int inContainer,
               KqfDibRows* rows) {
    return kqf::ViewDib(dib, size, readHeight, inContainer != 0, rows);
}

uint16_t KqfAutoReadMode(uint16_t page, int queried, uint16_t firstPageBitCount) {
    return kqf::AutoReadMode(page, queried != 0, firstPageBitCount);
}

int KqfModeReadingDepth(uint16_t bitCount) {
    return kqf::ModeReadingDepth(bitCount);
}

}  // extern "C"
