// SPDX-License-Identifier: MIT
// The page a read hands over, as a host is to show it: which rows of a packed DIB are the page
// and in what order, and the read mode a host's "auto" asks for.
#ifndef KQBITMAPIO_FINDINGS_PAGE_VIEW_H
#define KQBITMAPIO_FINDINGS_PAGE_VIEW_H

#include <cstddef>
#include <cstdint>

#include "kqfindings.h"

namespace kqf {

// Fills `rows` for the packed DIB of `size` bytes at `dib` that a read of a page `readHeight`
// rows high (the descriptor's wHeight) handed over; KQF_VIEW_OK or why the block holds no
// page of rows.
int ViewDib(const uint8_t* dib, size_t size, uint16_t readHeight, bool inContainer,
            KqfDibRows* rows);

// MODE_BILEVEL or MODE_DIB for a read of `page` under "auto".
uint16_t AutoReadMode(uint16_t page, bool queried, uint16_t firstPageBitCount);

// MODE_BILEVEL or MODE_DIB for the reader that takes pages of `bitCount` bits, -1 for none.
int ModeReadingDepth(uint16_t bitCount);

}  // namespace kqf

#endif  // KQBITMAPIO_FINDINGS_PAGE_VIEW_H
