// SPDX-License-Identifier: MIT
#include "bmp_headers.h"

namespace kq {

// Reads 40 bytes from the pointer and checks none of the values, so the caller must supply a whole
// header and judge its fields.
BitmapInfoHeader BitmapInfoHeader::Decode(const uint8_t* bytes) {
    using L = InfoHeaderLayout;
    BitmapInfoHeader header{};
    header.biSize = LoadLe32(bytes + L::kSize);
    header.biWidth = AsSigned32(LoadLe32(bytes + L::kWidth));
    header.biHeight = AsSigned32(LoadLe32(bytes + L::kHeight));
    header.biPlanes = LoadLe16(bytes + L::kPlanes);
    header.biBitCount = LoadLe16(bytes + L::kBitCount);
    header.biCompression = LoadLe32(bytes + L::kCompression);
    header.biSizeImage = LoadLe32(bytes + L::kSizeImage);
    header.biXPelsPerMeter = AsSigned32(LoadLe32(bytes + L::kXPelsPerMeter));
    header.biYPelsPerMeter = AsSigned32(LoadLe32(bytes + L::kYPelsPerMeter));
    header.biClrUsed = LoadLe32(bytes + L::kClrUsed);
    header.biClrImportant = LoadLe32(bytes + L::kClrImportant);
    return header;
}

uint16_t DotsPerInch(int32_t pixelsPerMetre) {
    // The added 1 offsets metric values that were rounded down: 11811 gives 11812 * 254 = 3000248
    // and so 300, where 11811 * 254 = 2999994 would give 299.
    const uint32_t product = (static_cast<uint32_t>(pixelsPerMetre) + 1u) * 254u;
    const int32_t dots = AsSigned32(product) / 10000;
    // A negative quotient wraps here: -3780 gives -95, returned as 65441.
    return static_cast<uint16_t>(static_cast<uint32_t>(dots));
}

}  // namespace kq
