// SPDX-License-Identifier: MIT
// No read hands over memory the allocator held before: every byte of every block a read gives
// the host is decided by the file and the rules, and is 0 where the file does not reach. The
// allocator is filled with a pattern first (blocks of the very sizes the read asks for are
// allocated, written and released, so that it hands their memory out again), for two patterns
// in turn; the blocks must come out byte for byte the same, with every byte the file does not
// reach 0. This runs against kqwin32 and, under wine, against the real GlobalAlloc.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "read_host.h"
#include "test_files.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace {

using kqtest::BmpFile;
using kqtest::Bytes;

// While it lives, the allocator holds `pattern` where it will place the next blocks of `size`
// bytes: blocks of that size are allocated, written and released. A small block allocated
// after them stays live meanwhile, so that the released ones are not merged into the heap's
// end and given back to the system, which would hand out fresh zeros instead.
class PatternedAllocator {
  public:
    PatternedAllocator(uint8_t pattern, SIZE_T size) {
        const int count = size >= (SIZE_T{1} << 20) ? 3 : 64;
        std::vector<HGLOBAL> blocks;
        for (int i = 0; i < count; ++i) {
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
            if (block == nullptr) break;
            std::memset(GlobalLock(block), pattern, size);
            GlobalUnlock(block);
            blocks.push_back(block);
        }
        fence_ = GlobalAlloc(GMEM_FIXED, 16);
        for (HGLOBAL block : blocks) GlobalFree(block);
    }
    ~PatternedAllocator() { GlobalFree(fence_); }
    PatternedAllocator(const PatternedAllocator&) = delete;
    PatternedAllocator& operator=(const PatternedAllocator&) = delete;

  private:
    HGLOBAL fence_ = nullptr;
};

struct Delivered {
    BOOL ok = FALSE;
    WORD result = 0;
    Bytes block;  // the whole block the descriptor names, spare byte included
};

Delivered Read(const std::string& path, WORD page, WORD mode) {
    kqtest::ReadHost host;
    Delivered out;
    out.ok = KqReadImageA(path.c_str(), host.Holder(), page, nullptr, mode, &out.result);
    const ImageDesc d = host.Descriptor();
    HGLOBAL block = d.wForm == FORM_DIB ? d.hDib : d.hBits;
    if (out.ok && block != nullptr) out.block = kqtest::BlockBytes(block, GlobalSize(block));
    return out;
}

BmpFile Page(int32_t width, int32_t height, uint16_t bitCount) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    if (bitCount == 1) file.palette = {kqtest::kBlack, kqtest::kWhite};
    if (bitCount == 4) file.palette.assign(16, kqtest::Rgbquad{9, 8, 7, 0});
    if (bitCount == 8) file.palette.assign(256, kqtest::Rgbquad{7, 7, 7, 0});
    file.pixels.assign(
        size_t{kqtest::SourceStride(static_cast<uint32_t>(width), bitCount)} * height, 0x3C);
    return file;
}

BmpFile RlePage(int32_t width, int32_t height, uint16_t bitCount, Bytes codes, uint32_t sizeImage) {
    BmpFile file = Page(width, height, bitCount);
    file.info.compression = bitCount == 8 ? 1 : 2;
    file.info.sizeImage = sizeImage;
    file.pixels = std::move(codes);
    return file;
}

struct Case {
    std::string label;
    BmpFile page;
    WORD mode;
    size_t cutBytes;  // bytes cut off the file's end: 0 for the whole file
};

std::vector<Case> Cases() {
    const Bytes issueCodes = {4, 0x11, 0, 0, 0, 4, 0x21, 0x22, 0x23, 0x24, 0, 1};
    BmpFile wideRle = RlePage(1024, 1100, 8, {0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1}, 12);
    return {
        // The stream is cut inside an absolute run by biSizeImage: the second row is not reached.
        {"RLE8, absolute run cut by biSizeImage", RlePage(4, 2, 8, issueCodes, 8), MODE_DIB, 0},
        {"RLE8, end of bitmap after one row", RlePage(4, 3, 8, {4, 0x11, 0, 1}, 4), MODE_DIB, 0},
        // The file ends before biSizeImage, within the room left for a cut code.
        {"RLE8, file short of biSizeImage", RlePage(6, 2, 8, {3, 0x11}, 100), MODE_DIB, 0},
        {"RLE8, 1 MB area, end of bitmap early", wideRle, MODE_DIB, 0},
        {"RLE4, end of bitmap with a pending pixel", RlePage(5, 2, 4, {3, 0x12, 0, 1}, 4), MODE_DIB,
         0},
        {"RLE4, absolute run cut by biSizeImage", RlePage(8, 2, 4, {8, 0x12, 0, 4, 0x34}, 5),
         MODE_DIB, 0},
        {"8 bits, file ends inside a row", Page(10, 4, 8), MODE_DIB, 17},
        {"8 bits, whole file", Page(10, 4, 8), MODE_DIB, 0},
        {"24 bits, 1 MB, file ends halfway", Page(700, 500, 24), MODE_DIB, 525000},
        {"1 bit, whole file", Page(40, 3, 1), MODE_BILEVEL, 0},
        {"1 bit, file ends inside the second row", Page(40, 3, 1), MODE_BILEVEL, 6},
        {"1 bit, 2 MB of rows, file ends halfway", Page(8000, 2100, 1), MODE_BILEVEL, 1050000},
    };
}

// A page as a plain file, or as page 2 of a container that ends where the page does. A colour
// page of a container keeps its colour table and pixel data 14 bytes further on.
Bytes FileOf(const Case& c, bool container) {
    Bytes bmp = c.page.Build();
    if (container && c.page.info.bitCount != 1) {
        bmp.insert(bmp.begin() + 14 + 40, 14, 0xEE);
        kqtest::PutLe32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    }
    const Bytes file =
        container ? kqtest::Container(std::vector<Bytes>{Page(4, 1, 1).Build(), bmp}) : bmp;
    return kqtest::Prefix(file, file.size() - c.cutBytes);
}

TEST(BlockLeftovers, NoReadHandsOverWhatTheAllocatorHeld) {
    kqtest::TempFolder folder;
    for (const Case& c : Cases()) {
        for (const bool container : {false, true}) {
            SCOPED_TRACE(c.label + (container ? ", container page" : ", plain file"));
            const std::string path = kqtest::NarrowPath(folder.Write("page", FileOf(c, container)));
            const WORD page = container ? 2 : 1;
            const Delivered first = Read(path, page, c.mode);
            ASSERT_TRUE(first.ok) << first.result;
            ASSERT_FALSE(first.block.empty());
            for (const uint8_t pattern : {uint8_t{0x6F}, uint8_t{0x90}}) {
                const PatternedAllocator filled(pattern, first.block.size());
                const Delivered again = Read(path, page, c.mode);
                ASSERT_TRUE(again.ok);
                EXPECT_TRUE(again.block == first.block) << "pattern " << int{pattern};
            }
            // An uncompressed page's block ends in a spare byte, never the file's; an
            // expansion's block ends with its pixel area.
            if (c.page.info.compression == 0) {
                EXPECT_EQ(first.block.back(), 0);
            }
        }
    }
}

// The example the fault was shown with: a 4 x 2 RLE8 page whose biSizeImage of 8 cuts the
// second row's absolute run; that row is 0, not what the allocator held.
TEST(BlockLeftovers, RowsThatAStreamCutShortDoNotReachAreZero) {
    kqtest::TempFolder folder;
    const Bytes codes = {4, 0x11, 0, 0, 0, 4, 0x21, 0x22, 0x23, 0x24, 0, 1};
    const std::string path =
        kqtest::NarrowPath(folder.Write("rle8.bmp", RlePage(4, 2, 8, codes, 8).Build()));
    const size_t area = 40 + 256 * 4;
    const PatternedAllocator filled(0x6F, area + 8);
#if !defined(_WIN32)
    KqwFillUninitialisedBlocksWith(0x6F);  // every block not zero-filled, whatever its memory
#endif
    const Delivered read = Read(path, 1, MODE_DIB);
#if !defined(_WIN32)
    KqwFillUninitialisedBlocksWith(-1);
#endif
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.block.size(), area + 8);
    EXPECT_EQ(Bytes(read.block.begin() + area, read.block.end()),
              (Bytes{0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0}));
}

}  // namespace
