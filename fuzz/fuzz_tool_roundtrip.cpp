// SPDX-License-Identifier: MIT
// A picture made from the input's bytes, packed as pack packs it (plain, --rle, --depth 4 and
// both, under either mark), read back through the library: every page must be its source,
// pixel for pixel and in resolution.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "packing/container_packer.h"
#include "pages/page_reading.h"
#include "pictures/bmp_encoding.h"
#include "pixels/picture.h"
#include "tool_input.h"

namespace {

// The input's bytes in order, then zeros (long runs, which run-length coding meets too).
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

bool MakePicture(Reader& in, kqbmp::Picture* picture) {
    const auto kind = static_cast<kqbmp::PictureKind>(in.Byte() % 3);
    const uint32_t width = 1 + in.Word() % 400;
    const uint32_t height = 1 + in.Byte() % 48;
    std::string why;
    if (!kqbmp::ShapePicture(kind, width, height, picture, &why)) return false;
    picture->xDpi = static_cast<uint16_t>(1 + in.Word() % 2400);
    picture->yDpi = static_cast<uint16_t>(1 + in.Word() % 2400);
    if (kind == kqbmp::PictureKind::kIndexed) {
        picture->palette.resize(1 + in.Byte() % 256);
        for (kqbmp::Rgb& entry : picture->palette) entry = {in.Byte(), in.Byte(), in.Byte()};
    }
    for (uint8_t& byte : picture->pixels) {
        byte = in.Byte();
        if (kind == kqbmp::PictureKind::kIndexed) byte %= picture->palette.size();
    }
    if (kind == kqbmp::PictureKind::kBilevel && width % 8 != 0) {
        for (size_t y = 0; y < height; ++y)
            picture->Row(y)[picture->RowBytes() - 1] &= 0xFF00 >> (width % 8);
    }
    return true;
}

kqbmp::Rgb ColourAt(const kqbmp::Picture& p, size_t x, size_t y) {
    const uint8_t* row = p.Row(y);
    switch (p.kind) {
        case kqbmp::PictureKind::kBilevel: {
            const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
            return black ? kqbmp::Rgb{0, 0, 0} : kqbmp::Rgb{255, 255, 255};
        }
        case kqbmp::PictureKind::kIndexed:
            return row[x] < p.palette.size() ? p.palette[row[x]] : kqbmp::Rgb{};
        case kqbmp::PictureKind::kRgb:
            break;
    }
    return kqbmp::Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

bool SamePicture(const kqbmp::Picture& a, const kqbmp::Picture& b) {
    if (a.width != b.width || a.height != b.height || a.xDpi != b.xDpi || a.yDpi != b.yDpi) {
        return false;
    }
    for (size_t y = 0; y < a.height; ++y) {
        for (size_t x = 0; x < a.width; ++x) {
            if (!(ColourAt(a, x, y) == ColourAt(b, x, y))) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    kqbmp::Picture source;
    if (!MakePicture(in, &source)) return 0;
    const bool mark1 = size % 2 == 1;
    const kqbmp::BmpChoices sets[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    kqbmp::Bytes container;
    std::string why;
    for (const kqbmp::BmpChoices& choices : sets) {
        kqbmp::Bytes page;
        if (!kqbmp::PackPage(kqbmp::BmpFromPicture(source, choices), mark1, &page, &why)) {
            std::abort();  // a picture pack makes must be a page it can pack
        }
        container.insert(container.end(), page.begin(), page.end());
    }
    static const std::string path = kqfuzz::ScratchPath("roundtrip.kq");
    if (!kqfuzz::WriteFile(path, container)) return 0;
    for (WORD page = 1; page <= 4; ++page) {
        kqbmp::PageImage image;
        WORD result = 0;
        kqbmp::Picture back;
        if (!kqbmp::ReadPage(path, page, kqbmp::ReadMode::kAuto, nullptr, &image, &result) ||
            !kqbmp::PictureFromPage(image, &back, &why) || !SamePicture(source, back)) {
            std::abort();  // the page does not read back as its source
        }
    }
    return 0;
}
