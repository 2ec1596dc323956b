// SPDX-License-Identifier: MIT
// Every way a read ends, failure or success, leaves no block the library allocated alive
// unless the descriptor names it, every lock count as it was, and no file open.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "process_counts.h"
#include "read_host.h"
#include "test_files.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace {

using kqtest::BmpFile;
using kqtest::Bytes;
using kqtest::kCountsBlocks;
using kqtest::LiveBlocks;
using kqtest::OpenFiles;

// Builds an uncompressed page with every pixel byte 0x3C. Pixels are sized from the arguments, so
// a caller that edits the header afterwards keeps the old pixel data. Depths 16 and 24 get no
// palette.
BmpFile Page(int32_t width, int32_t height, uint16_t bitCount) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    if (bitCount == 1) file.palette = {kqtest::kBlack, kqtest::kWhite};
    if (bitCount == 8) file.palette.assign(256, kqtest::Rgbquad{7, 7, 7, 0});
    file.pixels.assign(
        size_t{kqtest::SourceStride(static_cast<uint32_t>(width), bitCount)} * height, 0x3C);
    return file;
}

Bytes RleBmp() {
    BmpFile file = Page(4, 2, 8);
    file.info.compression = 1;
    // A run of four 0x11, end of line (0, 0), a run of four 0x22, then end of bitmap (0, 1): two
    // full rows of the 4 by 2 page in eight bytes, the size given as sizeImage.
    file.pixels = {4, 0x11, 0, 0, 4, 0x22, 0, 1};
    file.info.sizeImage = 8;
    return file.Build();
}

struct Case {
    const char* label;
    Bytes file;  // empty: the path names nothing (or a folder, with `folder`)
    WORD page;
    WORD mode;
    WORD code;           // 0: success
    // How many allocations succeed before one fails: 0 fails the read's first, 1 its second.
    int failAllocAfter;  // kqwin32 only: -1 for none
    int failLockAfter;   // kqwin32 only
    bool folder = false;
};

std::vector<Case> Cases() {
    BmpFile sixteen = Page(4, 2, 16);
    BmpFile tooWide = Page(4, 1, 24);
    // 21845 pixels of 3 bytes make 65535, which pads to a 65536-byte row, one more than a WORD
    // holds. The pixels are still those of a 4-wide page, so RC_BAD_FORMAT must come from the
    // header, not from running short of data.
    tooWide.info.width = 21845;
    const Bytes bilevel = Page(40, 3, 1).Build();
    const Bytes colour = Page(5, 3, 24).Build();
    const Bytes container = kqtest::Container(std::vector<Bytes>{bilevel, colour, RleBmp()});
    // The cuts follow the layout: 9 ends inside the 14-byte file header, 30 inside the 40-byte
    // info header after it, 54 right after both, 58 after one of two palette entries, and 500
    // inside a 256-entry table that ends at 1078. Colour under MODE_BILEVEL is refused in a lone
    // file but succeeds as page 2 of the container.
    return {
        {"missing file", {}, 1, MODE_DIB, RC_OPEN_FAILED, -1, -1},
            {"missing file, later page", {}, 2, MODE_DIB, RC_OPEN_FAILED, -1, -1},
            {"a folder", {}, 1, MODE_BILEVEL, RC_OPEN_FAILED, -1, -1, true},
            {"not an image", Bytes(100, 'x'), 1, MODE_DIB, RC_BAD_FORMAT, -1, -1},
            {"short file header", kqtest::Prefix(colour, 9), 1, MODE_DIB, RC_READ_FAILED, -1, -1},
            {"short info header",
             kqtest::Prefix(colour, 30),
             1,
             MODE_BILEVEL,
             RC_READ_FAILED,
             -1,
             -1},
            {"page 0 of a container", container, 0, MODE_DIB, RC_READ_FAILED, -1, -1},
            {"page 4 of three", container, 4, MODE_DIB, RC_READ_FAILED, -1, -1},
            {"colour page, bilevel mode", colour, 1, MODE_BILEVEL, RC_UNSUPPORTED, -1, -1},
            {"bilevel palette cut short",
             kqtest::Prefix(bilevel, 58),
             1,
             MODE_BILEVEL,
             RC_READ_FAILED,
             -1,
             -1},
            {"16-bit page", sixteen.Build(), 1, MODE_DIB, RC_BAD_FORMAT, -1, -1},
            {"row too long", tooWide.Build(), 1, MODE_DIB, RC_BAD_FORMAT, -1, -1},
            {"colour table cut short",
             kqtest::Prefix(Page(4, 2, 8).Build(), 500),
             1,
             MODE_DIB,
             RC_READ_FAILED,
             -1,
             -1},
            {"no pixel data", kqtest::Prefix(colour, 54), 1, MODE_DIB, RC_READ_FAILED, -1, -1},
            {"bilevel page", bilevel, 1, MODE_BILEVEL, 0, -1, -1},
            {"colour page", colour, 1, MODE_DIB, 0, -1, -1},
            {"run-length page", RleBmp(), 1, MODE_DIB, 0, -1, -1},
            {"container page by its depth", container, 2, MODE_BILEVEL, 0, -1, -1},
#if !defined(_WIN32)
            {"bilevel block not allocated", bilevel, 1, MODE_BILEVEL, RC_NO_MEMORY, 0, -1},
            {"bilevel block not locked", bilevel, 1, MODE_BILEVEL, RC_NO_MEMORY, -1, 2},
            {"DIB block not allocated", colour, 1, MODE_DIB, RC_NO_MEMORY, 0, -1},
            {"DIB block not locked", colour, 1, MODE_DIB, RC_NO_MEMORY, -1, 2},
            {"expansion not allocated", RleBmp(), 1, MODE_DIB, RC_NO_MEMORY, 1, -1},
            {"final block not locked", RleBmp(), 1, MODE_DIB, RC_NO_MEMORY, -1, 5},
#endif
    };
}

// A descriptor that already names a row block and a DIB, as after earlier reads.
void GiveOldBlocks(kqtest::ReadHost* host) {
    ImageDesc d = host->Descriptor();
    d.hBits = GlobalAlloc(GMEM_MOVEABLE, 16);
    // The size must not be zero, or NamedBlocks would not count the row block.
    d.dwBitsSize = 16;
    d.hDib = GlobalAlloc(GMEM_MOVEABLE, 16);
    host->SetDescriptor(d);
}

// The row block is counted by its size, not its handle: a block left allocated while dwBitsSize is
// zero shows up as a leak.
size_t NamedBlocks(const ImageDesc& d) {
    return (d.dwBitsSize != 0 ? 1u : 0u) + (d.hDib != nullptr ? 1u : 0u);
}

TEST(ReadAccounting, EveryEndLeavesOnlyNamedBlocksUnlockedAndNoFileOpen) {
    kqtest::TempFolder folder;
    for (const Case& c : Cases()) {
        for (const bool callback : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (callback ? " (callback)" : " (window)"));
            // Nothing is ever written under this name, so a case with neither bytes nor a folder
            // opens a missing file.
            std::filesystem::path path = folder.Path() / "absent.bmp";
            if (c.folder) path = folder.Path();
            if (!c.file.empty()) path = folder.Write("page.bmp", c.file);
            const std::string narrow = kqtest::NarrowPath(path);
            kqtest::ReadHost host;
            // Taken before the old blocks are made, so they count as the descriptor's own:
            // untouched, they give base + 2, and one replaced without being freed gives a block
            // too many.
            const size_t base = LiveBlocks();
            GiveOldBlocks(&host);
            const size_t files = OpenFiles();
            // A marker value that a successful read must leave as it is.
            WORD result = 0x7777;
#if !defined(_WIN32)
            // Armed only now, so that the allocations and locks of the setup above do not use up
            // the count.
            KqwFailGlobalAllocAfter(c.failAllocAfter);
            KqwFailGlobalLockAfter(c.failLockAfter);
#endif
            const BOOL ok =
                callback
                    ? KqReadImageA(narrow.c_str(), host.Holder(), c.page, nullptr, c.mode, &result)
                    : ReadImage(narrow.c_str(), host.Holder(), c.page, nullptr, c.mode, &result);
#if !defined(_WIN32)
            // Disarmed before the checks, since a read may end without reaching the failure.
            KqwFailGlobalAllocAfter(-1);
            KqwFailGlobalLockAfter(-1);
#endif
            EXPECT_EQ(ok, c.code == 0 ? TRUE : FALSE);
            EXPECT_EQ(result, c.code == 0 ? 0x7777 : c.code);
            const ImageDesc d = host.Descriptor();
            EXPECT_EQ(kqtest::LockCount(host.Holder()), 0u);
            EXPECT_EQ(kqtest::LockCount(host.DescriptorBlock()), 0u);
            // The handle is looked at only when the size says there is a block. Zero flags mean a
            // lock count of zero.
            EXPECT_TRUE(d.dwBitsSize == 0 || GlobalFlags(d.hBits) == 0) << "rows locked";
            EXPECT_TRUE(d.hDib == nullptr || GlobalFlags(d.hDib) == 0) << "DIB locked";
            EXPECT_TRUE(!kCountsBlocks || LiveBlocks() == base + NamedBlocks(d))
                << "a block leaked";
            EXPECT_EQ(OpenFiles(), files) << "a file was left open";
        }
    }
}

}  // namespace
