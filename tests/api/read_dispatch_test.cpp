// SPDX-License-Identifier: MIT
// The read exports choose the reader: the caller's mode for the first page, the page's own
// depth for later ones; and they leave the host's blocks as they found them.
#include <gtest/gtest.h>

#include <filesystem>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "read_host.h"
#include "test_files.h"

namespace {

using kqtest::Bytes;
using kqtest::ReadHost;

// Runs the same reads through all four exports and checks which reader each one picked, as shown
// by the form and bit count left in the descriptor. CallRead hides the differences between narrow
// and wide paths, so one table of cases serves every export. The fixture writes two plain files
// and two containers holding the same pages in opposite order, which lets the mode and the page's
// depth disagree on either page. The last test follows one descriptor through two reads and checks
// the host's locks and handles on the way.
enum class Export { kReadImage, kReadImageW, kKqReadImageA, kKqReadImageW };
constexpr Export kExports[] = {Export::kReadImage, Export::kReadImageW, Export::kKqReadImageA,
                               Export::kKqReadImageW};
// Filler for the result code: a successful read must leave it in place, and a failed one must
// replace it.
constexpr WORD kCallerResult = 0x7777;

const char* Name(Export e) {
    switch (e) {
        case Export::kReadImage:
            return "ReadImage";
        case Export::kReadImageW:
            return "ReadImageW";
        case Export::kKqReadImageA:
            return "KqReadImageA";
        default:
            return "KqReadImageW";
    }
}

struct ReadCall {
    BOOL ok;
    WORD result;
};

// The fourth argument is null for every export, whether it stands for a window or a callback, so
// these reads report no progress.
ReadCall CallRead(Export e, const std::filesystem::path& path, HGLOBAL holder, WORD page,
                  WORD mode) {
    ReadCall call{FALSE, kCallerResult};
    const std::string narrow = kqtest::NarrowPath(path);
    const std::u16string wide = kqtest::WidePath(path);
    switch (e) {
        case Export::kReadImage:
            call.ok = ReadImage(narrow.c_str(), holder, page, nullptr, mode, &call.result);
            break;
        case Export::kReadImageW:
            call.ok = ReadImageW(kqtest::AsWide(wide), holder, page, nullptr, mode, &call.result);
            break;
        case Export::kKqReadImageA:
            call.ok = KqReadImageA(narrow.c_str(), holder, page, nullptr, mode, &call.result);
            break;
        case Export::kKqReadImageW:
            call.ok = KqReadImageW(kqtest::AsWide(wide), holder, page, nullptr, mode, &call.result);
            break;
    }
    return call;
}

Bytes BilevelBmp() {
    // Each 16-pixel row is two bytes of pixels and two of padding, since BMP rows fill a multiple
    // of four bytes.
    return kqtest::BilevelPage(16, 2, Bytes{0x0F, 0xF0, 0, 0, 0x33, 0xCC, 0, 0}).Build();
}

Bytes ColourBmp() {
    kqtest::BmpFile file;
    file.info.width = 5;
    file.info.height = 3;
    file.info.bitCount = 24;
    // Five 24-bit pixels are 15 bytes, padded to 16, and three rows make 48.
    file.pixels.assign(48, 0x5A);
    return file.Build();
}

// The files are written anew for each test, so a test may delete one without disturbing another.
class ReadDispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        bilevel_ = folder_.Write("bilevel.bmp", BilevelBmp());
        colour_ = folder_.Write("colour.bmp", ColourBmp());
        bilevelFirst_ =
            folder_.Write("bilevel-first.container",
                          kqtest::Container(std::vector<Bytes>{BilevelBmp(), ColourBmp()}));
        colourFirst_ =
            folder_.Write("colour-first.container",
                          kqtest::Container(std::vector<Bytes>{ColourBmp(), BilevelBmp()}));
        missing_ = folder_.Path() / "missing.bmp";
    }

    kqtest::TempFolder folder_;
    std::filesystem::path bilevel_, colour_, bilevelFirst_, colourFirst_, missing_;
};

TEST_F(ReadDispatch, ReaderFollowsTheModeForPageOneAndTheDepthAfterIt) {
    struct Case {
        const char* label;
        const std::filesystem::path* file;
        WORD page;
        WORD mode;
        WORD code;  // 0: success
        WORD form;
    };
    // Page 1 goes to the reader the mode names, and a page of the wrong depth fails there with
    // that reader's own code. For later pages the mode is overruled: page 2 of bilevelFirst_ is
    // 24-bit and comes back as a DIB in spite of MODE_BILEVEL. A plain file yields its one page
    // whatever number is asked for, so page 0 and page 5 succeed there, while a container refuses
    // page 0.
    const Case cases[] = {
        {"page 1 bilevel with mode 1", &bilevelFirst_, 1, MODE_DIB, RC_BAD_FORMAT, 0},
        {"page 1 colour with mode 0", &colourFirst_, 1, MODE_BILEVEL, RC_UNSUPPORTED, 0},
        {"page 0 of a container", &bilevelFirst_, 0, MODE_BILEVEL, RC_READ_FAILED, 0},
        {"page 0 of a plain file", &bilevel_, 0, MODE_BILEVEL, 0, FORM_BILEVEL},
        {"mode 2 is the bilevel reader", &bilevel_, 1, 2, 0, FORM_BILEVEL},
        {"page 2 colour with mode 0", &bilevelFirst_, 2, MODE_BILEVEL, 0, FORM_DIB},
        {"page 2 bilevel with mode 1", &colourFirst_, 2, MODE_DIB, 0, FORM_BILEVEL},
        {"plain colour file as page 5", &colour_, 5, MODE_BILEVEL, 0, FORM_DIB},
        {"page 3 of two: the probe fails, then the reader", &bilevelFirst_, 3, MODE_DIB,
         RC_READ_FAILED, 0},
        {"missing file, page 1", &missing_, 1, MODE_DIB, RC_OPEN_FAILED, 0},
        {"missing file, page 2", &missing_, 2, MODE_DIB, RC_OPEN_FAILED, 0},
    };
    for (const Export e : kExports) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(e)) + ": " + c.label);
            // A new host for each case, so a form of 0 after a failure cannot be confused with one
            // left by an earlier read.
            ReadHost host;
            const ReadCall call = CallRead(e, *c.file, host.Holder(), c.page, c.mode);
            EXPECT_EQ(call.ok, c.code == 0 ? TRUE : FALSE);
            EXPECT_EQ(call.result, c.code == 0 ? kCallerResult : c.code);
            const ImageDesc d = host.Descriptor();
            EXPECT_EQ(d.wForm, c.form);
            EXPECT_EQ(kqtest::LockCount(host.Holder()), 0u);
            EXPECT_EQ(kqtest::LockCount(host.DescriptorBlock()), 0u);
            EXPECT_EQ(host.HostOwn(), kqtest::kHostOwn);
            // The DIB handle is looked at only when the read produced a DIB; in the other cases it
            // need not name a block.
            if (c.form == FORM_DIB) {
                EXPECT_EQ(kqtest::LockCount(d.hDib), 0u);
                EXPECT_EQ(d.wBitCount, 24);
            }
            if (c.form == FORM_BILEVEL) {
                EXPECT_EQ(d.wBitCount, 1);
            }
            // Comparing the pointers tells which file the case used. Only plain files are held to
            // page 1 of 1, which applies even to the case that asked for page 5.
            if (c.code == 0 && c.file != &bilevelFirst_ && c.file != &colourFirst_) {
                EXPECT_EQ(d.wPage, 1);
                EXPECT_EQ(d.wPageCount, 1);
            }
        }
    }
}

TEST_F(ReadDispatch, HostLocksAndBlocksAreKeptAndTheFileIsFreeAfterwards) {
    ReadHost host;
    // The host holds its own lock on the holder during the call; it stays.
    GlobalLock(host.Holder());
    ASSERT_TRUE(CallRead(Export::kReadImage, bilevelFirst_, host.Holder(), 2, 0).ok);
    // Exactly one lock must remain. Zero would mean that the read undid the host's lock, and two
    // that it left its own behind.
    EXPECT_EQ(kqtest::LockCount(host.Holder()), 1u);
    GlobalUnlock(host.Holder());
    const ImageDesc dib = host.Descriptor();
    ASSERT_EQ(dib.wForm, FORM_DIB);
    // A bilevel read into the same descriptor leaves the DIB alone; the rows come after.
    ASSERT_TRUE(CallRead(Export::kKqReadImageW, bilevelFirst_, host.Holder(), 1, 0).ok);
    const ImageDesc both = host.Descriptor();
    // The same handle, not merely an equal picture: the bilevel read may neither free nor replace
    // the block.
    EXPECT_EQ(both.hDib, dib.hDib);
    EXPECT_EQ(kqtest::LockCount(both.hDib), 0u);
    EXPECT_EQ(kqtest::LockCount(both.hBits), 0u);
    // The first stored row, 0F F0 and two padding bytes, comes back first as F0 0F: the padding is
    // gone, and each byte is the inverse of the stored one.
    EXPECT_EQ(host.Pixels(), (Bytes{0xF0, 0x0F, 0xCC, 0x33}));  // container rows: top first
    // Every stream is closed: the file can go at once.
    std::error_code error;
    EXPECT_TRUE(std::filesystem::remove(bilevelFirst_, error)) << error.message();
}

}  // namespace
