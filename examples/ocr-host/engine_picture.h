// SPDX-License-Identifier: MIT
// A page as the library delivered it, turned in one pass into the picture Ocrad takes: one
// byte per pixel for bilevel rows (1 for black) and for pages whose colour table is grey (the
// grey level), three bytes of red, green, blue for the other 4- and 8-bit pages and for 24 bits.
#ifndef OCR_HOST_ENGINE_PICTURE_H
#define OCR_HOST_ENGINE_PICTURE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kqbitmapio.h"
#include "kqfindings.h"

namespace ocrhost {

enum class PictureKind { kBitmap, kGrey, kColour };  // Ocrad's three pixmap modes

struct EnginePicture {
    PictureKind kind = PictureKind::kBitmap;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // height rows of width pixels, top row first
};

// Bilevel rows as a read leaves them: `height` rows of `rowBytes` bytes, top row first, the
// leftmost pixel in the high bit, a set bit black. False, with the reason, for rows that the
// block cannot hold or that are narrower than the page.
bool PictureFromBilevel(std::span<const BYTE> rows, WORD rowBytes, WORD width, WORD height,
                        EnginePicture* picture, std::string* why);

// What a host knows of a DIB beside its bytes: the descriptor's height, and whether the page
// came from a container. Both decide which rows of a top-down page's block are the page.
struct DibPlace {
    WORD readHeight = 0;
    bool inContainer = false;
};

// A packed DIB as a read leaves it: a 40-byte info header, the colour table of a 4- or 8-bit
// page, and uncompressed rows padded to 32 bits, in the order the findings' view of the block
// gives. False, with the reason, for a DIB whose pixels cannot be laid out (a 24-bit page
// stored compressed, which the library hands over as stored, or a block shorter than its
// header says).
bool PictureFromDib(std::span<const BYTE> dib, const DibPlace& place, EnginePicture* picture,
                    std::string* why);

}  // namespace ocrhost

#endif  // OCR_HOST_ENGINE_PICTURE_H
