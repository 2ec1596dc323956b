// SPDX-License-Identifier: MIT
// GetImageInf and GetImageInfW, through the library's exports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "test_files.h"

namespace {

using kqtest::Bytes;
using kqtest::TempFolder;

// Asks both information exports about BMP files and page containers written to a temporary folder,
// and checks the return value, the result code and the record together. Ansi and Wide start each
// query from known filler values, call one export and hand back a Query, which ExpectFailure or
// ExpectInfo then judges. The filler is what makes a stray write visible: a failure must leave the
// record alone, and a success must leave the result code alone. Page supplies most of the input
// files, and the tests damage, cut or join its bytes.
const ImageInf kUntouched = {0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEE, 0xFFFF};

struct Query {
    BOOL ok;
    WORD result;
    ImageInf info;
};

Query Ansi(const std::filesystem::path& path) {
    // The 0x1234 survives only if the export does not write the result, so ExpectInfo can tell an
    // untouched code from one that was set.
    Query q{FALSE, 0x1234, kUntouched};
    q.ok = GetImageInf(kqtest::NarrowPath(path).c_str(), &q.info, &q.result);
    return q;
}

Query Wide(const std::filesystem::path& path) {
    Query q{FALSE, 0x1234, kUntouched};
    const std::u16string wide = kqtest::WidePath(path);
    q.ok = GetImageInfW(kqtest::AsWide(wide), &q.info, &q.result);
    return q;
}

void ExpectFailure(const Query& q, WORD code) {
    EXPECT_FALSE(q.ok);
    EXPECT_EQ(q.result, code);
    // One byte compare covers all six fields, so a failing call that filled in even part of the
    // record is caught.
    EXPECT_EQ(std::memcmp(&q.info, &kUntouched, sizeof q.info), 0) << "ImageInf was written";
}

void ExpectInfo(const Query& q, ImageInf expected) {
    // ASSERT_TRUE returns from this helper only: the field checks are skipped, but the calling
    // test goes on with its next line.
    ASSERT_TRUE(q.ok) << "result " << q.result;
    EXPECT_EQ(q.result, 0x1234) << "result code written on success";
    EXPECT_EQ(q.info.wWidth, expected.wWidth);
    EXPECT_EQ(q.info.wHeight, expected.wHeight);
    EXPECT_EQ(q.info.wPageCount, expected.wPageCount);
    EXPECT_EQ(q.info.wXRes, expected.wXRes);
    EXPECT_EQ(q.info.wYRes, expected.wYRes);
    EXPECT_EQ(q.info.wBitCount, expected.wBitCount);
}

// Sets header fields only, no palette and no pixels, because the query needs nothing past the
// headers. The default 2835 pixels per metre is 72 dots per inch: 2835 * 0.0254 = 72.009.
Bytes Page(int32_t width, int32_t height, uint16_t bitCount, int32_t xPels = 2835,
           int32_t yPels = 2835) {
    kqtest::BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    file.info.xPelsPerMeter = xPels;
    file.info.yPelsPerMeter = yPels;
    return file.Build();
}

TEST(GetImageInf, MissingEmptyAndFolderPathsFailToOpen) {
    TempFolder folder;
    ExpectFailure(Ansi(folder.Path() / "missing.bmp"), RC_OPEN_FAILED);
    ExpectFailure(Wide(folder.Path() / "missing.bmp"), RC_OPEN_FAILED);
    ExpectFailure(Ansi(""), RC_OPEN_FAILED);
    ExpectFailure(Wide(""), RC_OPEN_FAILED);
    ExpectFailure(Ansi(folder.Path()), RC_OPEN_FAILED);
}

TEST(GetImageInf, PlainFileReportsItsHeader) {
    TempFolder folder;
    const auto file = folder.Write("rgb.bmp", Page(640, 480, 24));
    ExpectInfo(Ansi(file), {640, 480, 1, 72, 72, 24});
    ExpectInfo(Wide(file), {640, 480, 1, 72, 72, 24});
}

TEST(GetImageInf, FieldsAreLow16BitsWithoutSignHandling) {
    TempFolder folder;
    // Width 70000 keeps its low 16 bits, 70000 - 65536 = 4464, and height -100 becomes 65536 - 100
    // = 65436. Resolution 11811 * 0.0254 = 299.9994 must come out as 300, so it is rounded and not
    // cut.
    ExpectInfo(Ansi(folder.Write("a.bmp", Page(70000, -100, 8, 3780, 11811))),
               {4464, 65436, 1, 96, 300, 8});
    // For -100 the product is -2.54, and the expected 65534 is -2 in 16 bits: adding one half
    // gives -2.04, which is then cut toward zero. Rounding to nearest would give 65533 instead.
    // For 39, 0.99 becomes 1.
    ExpectInfo(Ansi(folder.Write("b.bmp", Page(1, 1, 1, -100, 39))), {1, 1, 1, 65534, 1, 1});
}

TEST(GetImageInf, ContainerReportsPageOneAndCountsPages) {
    TempFolder folder;
    const Bytes bilevel = Page(200, 100, 1, 11811, 11811);
    const Bytes colour = Page(50, 60, 24);
    ExpectInfo(Ansi(folder.Write("three.kq",
                                 kqtest::Container(std::vector<Bytes>{bilevel, colour, colour}))),
               {200, 100, 3, 300, 300, 1});
    ExpectInfo(Ansi(folder.Write("five.kq", kqtest::Container(std::vector<Bytes>{
                                                bilevel, colour, colour, colour, colour}))),
               {200, 100, 5, 300, 300, 1});
    Bytes damagedSecond = colour;
    // Spoils the M of the second page's BM mark. The expected count is then 1 although the third
    // page is intact, so counting ends at the first bad page and does not skip over it.
    damagedSecond[1] = 'X';
    ExpectInfo(Ansi(folder.Write("damaged.kq", kqtest::Container(std::vector<Bytes>{
                                                   bilevel, damagedSecond, colour}))),
               {200, 100, 1, 300, 300, 1});
}

TEST(GetImageInf, LargerInfoHeadersReadLikeFortyByteOnes) {
    TempFolder folder;
    // The longer headers begin with the same 40 bytes, and every reported field lies within them,
    // so the size must make no difference.
    for (uint32_t size : {40u, 108u, 124u}) {
        kqtest::BmpFile file;
        file.info.size = size;
        file.info.width = 321;
        file.info.height = 123;
        file.info.bitCount = 8;
        ExpectInfo(Ansi(folder.Write("v.bmp", file.Build())), {321, 123, 1, 72, 72, 8});
    }
}

// The width field is read as 32 bits from offset 18, so it takes in both core dimensions: 77 + 5 *
// 65536, whose low 16 bits are 77. The height, read from offset 22, is 1 + 24 * 65536, which gives
// 1.
TEST(GetImageInf, CoreHeaderIsReadAsAnInfoHeader) {
    // BITMAPCOREHEADER: size 12, 16-bit width 77, 16-bit height 5, planes 1, bit count 24, then
    // whatever follows: here bytes chosen so that the 40-byte reading gives bit count 8 and
    // 2835 pixels per metre on both axes.
    Bytes file(14 + 40, 0);
    kqtest::PutLe16(file, 0, 0x4D42);
    kqtest::PutLe32(file, 2, static_cast<uint32_t>(file.size()));
    kqtest::PutLe32(file, 14, 12);  // biSize
    kqtest::PutLe16(file, 18, 77);  // bcWidth
    kqtest::PutLe16(file, 20, 5);   // bcHeight
    kqtest::PutLe16(file, 22, 1);   // bcPlanes: read as the height
    kqtest::PutLe16(file, 24, 24);  // bcBitCount
    kqtest::PutLe16(file, 28, 8);   // read as biBitCount
    kqtest::PutLe32(file, 38, 2835);
    kqtest::PutLe32(file, 42, 2835);
    TempFolder folder;
    ExpectInfo(Ansi(folder.Write("core.bmp", file)), {77, 1, 1, 72, 72, 8});
}

TEST(GetImageInf, ShortAndForeignFilesGiveTheirCodes) {
    const Bytes plain = Page(10, 10, 24);
    const Bytes container = kqtest::Container(std::vector<Bytes>{plain});
    Bytes notBm = container;
    // Page 1 starts at byte 11 of the container, so this overwrites the B of its BM mark.
    notBm[11] = 'X';
    struct Case {
        const char* what;
        Bytes bytes;
        WORD code;
    };
    // A file too short for a header is a read failure, even when the bytes present are wrong; a
    // bad mark counts only once the header is complete. The container cuts sit one byte short of a
    // boundary: 24 is 11 + 14 - 1 and 64 is 11 + 54 - 1.
    const Case cases[] = {
        {"empty", {}, RC_READ_FAILED},
        {"10 bytes", Bytes(10, 'B'), RC_READ_FAILED},
        {"file header only", kqtest::Prefix(plain, 14), RC_READ_FAILED},
        {"biSize cut", kqtest::Prefix(plain, 17), RC_READ_FAILED},
        {"info header cut", kqtest::Prefix(plain, 18), RC_READ_FAILED},
        {"info header cut late", kqtest::Prefix(plain, 53), RC_READ_FAILED},
        {"text", Bytes(300, 'a'), RC_BAD_FORMAT},
        {"mark and 10 bytes", kqtest::Prefix(container, 21), RC_READ_FAILED},
        {"mark and a short header", kqtest::Prefix(container, 24), RC_READ_FAILED},
        {"container info header cut", kqtest::Prefix(container, 64), RC_READ_FAILED},
        {"page 1 not BM", notBm, RC_BAD_FORMAT},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFailure(Ansi(folder.Write("case.bin", c.bytes)), c.code);
    }
    // The counterpart of the 53-byte case: 14 + 40 bytes are just enough, with no pixel data at
    // all.
    ExpectInfo(Ansi(folder.Write("exact.bmp", kqtest::Prefix(plain, 54))), {10, 10, 1, 72, 72, 24});
}

TEST(GetImageInf, FileIsClosedAfterEveryCall) {
    TempFolder folder;
    const Bytes good = Page(4, 4, 8);
    // One input for each way out of the query: success, a bad format and a short read.
    for (const Bytes& bytes : {good, Bytes(300, 'a'), Bytes(5, 'B')}) {
        const auto file = folder.Write("closed.bmp", bytes);
        Ansi(file);
        Wide(file);
        // Rewritable and removable at once: nobody holds it open any more.
        EXPECT_NO_THROW(folder.Write("closed.bmp", good));
        std::error_code error;
        EXPECT_TRUE(std::filesystem::remove(file, error)) << error.message();
    }
}

TEST(GetImageInf, FileHeldOpenForWritingDoesNotOpen) {
    TempFolder folder;
    const auto file = folder.Write("busy.bmp", Page(4, 4, 8));
    {
        kqtest::WriterHold writer(file);
        ASSERT_TRUE(writer.IsOpen());
        ExpectFailure(Ansi(file), RC_OPEN_FAILED);
        ExpectFailure(Wide(file), RC_OPEN_FAILED);
    }
    // The same file opens once the writer is gone, which shows that the hold, and nothing in the
    // file, caused the failures above.
    ExpectInfo(Ansi(file), {4, 4, 1, 72, 72, 8});
}

TEST(GetImageInfW, OpensNamesBeyondTheAnsiCodePage) {
    TempFolder folder;
    // The name mixes Cyrillic with a CJK character. Only the wide export is asked, since a narrow
    // path depends on a code page.
    const std::u16string name = u"\u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0430-\u9801.bmp";
    const auto file = folder.Write(std::filesystem::path(name), Page(12, 34, 4));
    ExpectInfo(Wide(file), {12, 34, 1, 72, 72, 4});
}

}  // namespace
