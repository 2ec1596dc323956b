// SPDX-License-Identifier: MIT
// The tool's parts that do not print: containers packed from plain files read back exactly as
// their sources; pictures written from a read read back as the same page.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "bmp_builder.h"
#include "cli/cli_support.h"
#include "cli/result_text.h"
#include "codecs/bmp_rle/run_length.h"
#include "codecs/netpbm/pnm_files.h"
#include "packing/container_packer.h"
#include "packing/source_packing.h"
#include "pages/page_reading.h"
#include "pages/page_survey.h"
#include "pictures/bmp_encoding.h"
#include "pictures/picture_files.h"
#include "test_files.h"

namespace {

using kqtest::BmpFile;
using kqtest::Bytes;
using kqtest::Concat;

// Bytes that step by 13, modulo 256, so neighbours differ and a shifted byte shows. The seed moves
// the start: seed 1 gives 72, 85, 98.
Bytes Pattern(size_t count, unsigned seed) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i * 13 + seed * 71 + 1);
    return out;
}

// A BMP whose fields a test may still change before Build. `height` must not be negative here,
// because it is multiplied as a size_t; a top-down page gets its sign afterwards. Depths 16 and 24
// get no palette.
BmpFile Page(int32_t width, int32_t height, uint16_t bitCount, unsigned seed) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    file.info.xPelsPerMeter = 11811;
    if (bitCount == 1) file.palette = {kqtest::kBlack, kqtest::kWhite};
    if (bitCount == 4 || bitCount == 8) {
        for (uint32_t i = 0; i < (1u << bitCount); ++i) {
            file.palette.push_back({static_cast<uint8_t>(i), 9, static_cast<uint8_t>(seed), 0x33});
        }
    }
    // The pattern runs through the row padding as well, so pad bytes are not cleared: 5 pixels of
    // 24 bits use 15 bytes of a 16-byte row.
    file.pixels = Pattern(
        size_t{kqtest::SourceStride(static_cast<uint32_t>(width), bitCount)} * height, seed);
    return file;
}

// Takes the depth first, unlike Page, which supplies the headers and palette before `stream`
// replaces its pixels. Compression 1 is RLE8 and 2 is RLE4; sizeImage has to give the stream's
// length, since width and height no longer tell it.
BmpFile RlePage(uint16_t bitCount, int32_t width, int32_t height, const Bytes& stream) {
    BmpFile file = Page(width, height, bitCount, 5);
    file.info.compression = bitCount == 8 ? 1 : 2;
    file.info.sizeImage = static_cast<uint32_t>(stream.size());
    file.pixels = stream;
    return file;
}

// Plain BMP files that the packing and picture tests both walk through. Each must be packable, and
// its position counts: source i is compared with page i + 1 of the container.
std::vector<Bytes> Sources() {
    BmpFile whiteFirst = Page(37, 9, 1, 1);
    // The same pixels as the first source with the two colours exchanged, so only the palette
    // tells the two apart.
    whiteFirst.palette = {kqtest::kWhite, kqtest::kBlack};
    BmpFile threeColours = Page(13, 7, 4, 2);
    // The palette shrinks with clrUsed, but the pattern still holds indices up to 15, beyond its
    // three entries.
    threeColours.info.clrUsed = 3;
    threeColours.palette.resize(3);
    BmpFile longHeader = Page(19, 5, 8, 3);
    longHeader.info.size = 108;
    BmpFile colourTable = Page(11, 6, 24, 4);
    colourTable.info.clrUsed = 2;
    colourTable.palette.resize(2);
    return {
        Page(37, 9, 1, 1).Build(),
        whiteFirst.Build(),
        Page(13, 7, 4, 6).Build(),
        threeColours.Build(),
        Page(19, 5, 8, 7).Build(),
        longHeader.Build(),
        Page(5, 3, 24, 8).Build(),  // R = 16: a one-byte group at each row's end
        Page(11, 6, 24, 9).Build(),
        colourTable.Build(),
        RlePage(8, 4, 2, {4, 0x11, 0, 0, 0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 0, 1}).Build(),
        RlePage(4, 6, 2, {6, 0x12, 0, 0, 0, 6, 0x34, 0x56, 0x78, 0, 0, 0, 0, 1}).Build(),
    };
}

// Pages count from 1. A failed read is reported with EXPECT, because ASSERT cannot be used in a
// function that returns a value; the caller goes on with whatever `image` holds.
kqbmp::PageImage ReadBack(const std::string& path, WORD page) {
    kqbmp::PageImage image;
    WORD result = 0;
    EXPECT_TRUE(kqbmp::ReadPage(path, page, kqbmp::ReadMode::kAuto, nullptr, &image, &result))
        << path << " page " << page << ": " << kqbmp::CodeLabel(result);
    return image;
}

// `want` is the reference page. Failures are reported at these lines, not at the caller's, so
// callers set a SCOPED_TRACE to tell the cases apart.
void ExpectSamePage(const kqbmp::PageImage& got, const kqbmp::PageImage& want) {
    EXPECT_EQ(got.form, want.form);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.bitCount, want.bitCount);
    EXPECT_EQ(got.xRes, want.xRes);
    EXPECT_EQ(got.pixels, want.pixels);
}

#if defined(__GLIBC__)
// A stream that takes nothing and sets no errno, as a short write may leave it.
ssize_t TakeNothing(void*, const char*, size_t) {
    return 0;
}

// The stream fails but leaves errno alone, so errno cannot supply the reason; the answer must be
// EIO all the same.
TEST(WriteAndClose, AShortWriteWithoutAReasonIsStillAFailure) {
    // The 100 bytes fit the stdio buffer, so their failure comes only with the flush; 65536 bytes
    // already fail while being written.
    for (const size_t size : {size_t{100}, size_t{1} << 16}) {  // buffered, and past the buffer
        FILE* out = fopencookie(nullptr, "w",
                                cookie_io_functions_t{nullptr, TakeNothing, nullptr, nullptr});
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(kqbmp::WriteAndClose(out, kqbmp::Bytes(size, 7)), EIO) << size;
    }
}
#endif

TEST(Pack, BmpBytesShorterThanTheirHeadersAreNotReadPastTheirEnd) {
    // The page is read again by its path; the bytes in hand may be fewer (the file grew since).
    kqtest::TempFolder folder;
    const Bytes whole = Page(19, 5, 8, 7).Build();
    const std::string path = kqtest::NarrowPath(folder.Write("page.bmp", whole));
    kqbmp::PackChoices choices;
    choices.bmp.runLength = true;
    // The two headers take 14 + 40 = 54 bytes. At 30 the bytes end just before the compression
    // field, at 53 one byte short of the whole.
    for (const size_t size : {size_t{30}, size_t{53}}) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        kqbmp::PackedSource packed;
        std::string why;
        // Packing must still succeed with one page, because the file at `path` is whole even
        // though `cut` is not.
        ASSERT_TRUE(kqbmp::PackSource(path, cut, choices, &packed, &why)) << why;
        ASSERT_EQ(packed.pages.size(), 1u);
    }
}

// Packs the sources without and with mark1. Both sides of the comparison go through ReadPage, once
// from the container and once from the source as a plain BMP.
TEST(Pack, EveryPageReadsBackAsItsSource) {
    kqtest::TempFolder folder;
    const std::vector<Bytes> sources = Sources();
    for (const bool mark1 : {false, true}) {
        Bytes container;
        for (const Bytes& source : sources) {
            Bytes page;
            std::string why;
            ASSERT_TRUE(kqbmp::PackPage(source, mark1, &page, &why)) << why;
            // A container is its pages laid end to end, with nothing added between them.
            container.insert(container.end(), page.begin(), page.end());
        }
        const std::string packed = kqtest::NarrowPath(folder.Write("packed.kq", container));
        for (size_t i = 0; i < sources.size(); ++i) {
            SCOPED_TRACE("mark1 " + std::to_string(mark1) + ", page " + std::to_string(i + 1));
            const std::string plain =
                kqtest::NarrowPath(folder.Write("source" + std::to_string(i) + ".bmp", sources[i]));
            ExpectSamePage(ReadBack(packed, static_cast<WORD>(i + 1)), ReadBack(plain, 1));
        }
    }
}

TEST(Pack, SourcesTheLayoutCannotCarryAreRefused) {
    BmpFile topDown = Page(4, 2, 8, 1);
    topDown.info.height = -2;
    BmpFile sixteen = Page(4, 2, 16, 1);
    BmpFile rleOneBit = Page(8, 1, 1, 1);
    rleOneBit.info.compression = 1;
    // Cut at 60, the 24-bit page keeps 6 of its 24 pixel bytes behind 54 bytes of headers; the
    // last case ends inside the file header.
    const Bytes cases[] = {topDown.Build(), sixteen.Build(), rleOneBit.Build(),
                           kqtest::Prefix(Page(4, 2, 24, 1).Build(), 60), Bytes{'B', 'M', 0}};
    for (const Bytes& source : cases) {
        Bytes page;
        std::string why;
        EXPECT_FALSE(kqbmp::PackPage(source, false, &page, &why));
        EXPECT_FALSE(why.empty());
    }
}

// The reference is the first read of each source, not the source's bytes, so run-length sources
// can take part as well.
TEST(Pictures, WrittenPicturesReadBackAsTheSamePage) {
    kqtest::TempFolder folder;
    const std::vector<Bytes> sources = Sources();
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string plain =
            kqtest::NarrowPath(folder.Write("source" + std::to_string(i) + ".bmp", sources[i]));
        const kqbmp::PageImage image = ReadBack(plain, 1);
        const std::string picture = kqtest::NarrowPath(folder.Write(
            "picture" + std::to_string(i) + ".bmp", kqbmp::PictureFor(image, "x.bmp")));
        const kqbmp::PageImage again = ReadBack(picture, 1);
        EXPECT_EQ(again.pixels, image.pixels);
        EXPECT_EQ(again.width, image.width);
    }
}

// A binary PBM packs eight pixels a byte, ends each row on a byte without padding to four, and
// takes a 1 bit as black. Twelve pixels need 2 bytes, so two rows add 4 bytes to the header.
TEST(Pictures, PbmRowsAreTheBilevelRowsCutToBytes) {
    kqbmp::PageImage image;
    image.form = FORM_BILEVEL;
    image.width = 12;
    image.height = 2;
    image.rowBytes = 2;
    // The last four bits of each row are padding and already zero, so the output can be compared
    // with these bytes as they stand.
    image.pixels = {0xAB, 0xC0, 0x12, 0x30};
    const Bytes pbm = kqbmp::PictureFor(image, "page.pbm");
    const std::string header = "P4\n12 2\n";
    ASSERT_EQ(pbm.size(), header.size() + 4);
    EXPECT_EQ(std::string(pbm.begin(), pbm.begin() + 8), header);
    EXPECT_EQ(Bytes(pbm.begin() + 8, pbm.end()), image.pixels);
}

// The first check pins a whole message. The loop asks only that each message holds the code's
// label in brackets and that the label holds the number.
TEST(ResultText, EveryCodeHasItsNameAndNumber) {
    EXPECT_EQ(kqbmp::ReadFailure("a.kq", 3, 2, RC_READ_FAILED),
              "page 3 not found in a.kq (RC_READ_FAILED 105)");
    for (const WORD code :
         {RC_NO_MEMORY, RC_OPEN_FAILED, RC_READ_FAILED, RC_BAD_FORMAT, RC_UNSUPPORTED}) {
        const std::string text = kqbmp::ReadFailure("a.kq", 1, 1, code);
        EXPECT_NE(text.find("(" + kqbmp::CodeLabel(code) + ")"), std::string::npos) << text;
        EXPECT_NE(kqbmp::CodeLabel(code).find(std::to_string(code)), std::string::npos);
    }
}

// ---- run-length data ----

// An indexed picture of `entries` colours whose rows hold the given kind of content.
enum class Content { kMixed, kLongRuns, kPairs, kOneColour, kNoRepeats };

// Each pixel is one byte, whatever depth it is written in later. `entries` should lie between 2
// and 256: some contents use index 1, and an index must fit a byte.
kqbmp::Picture Indexed(uint32_t width, uint32_t height, size_t entries, Content content) {
    kqbmp::Picture picture;
    std::string why;
    EXPECT_TRUE(kqbmp::ShapePicture(kqbmp::PictureKind::kIndexed, width, height, &picture, &why));
    picture.palette = kqbmp::GreyRamp(entries);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The enumerator is the index, so this order must match that of Content. kMixed breaks
            // runs of three with a 1 at every fifth pixel, kLongRuns changes after seven pixels,
            // kPairs after two, kNoRepeats at each one.
            const size_t values[] = {(x * 37 + y * 11) % 5 == 0 ? 1 : (x / 3 + y) % entries,
                                     (x / 7 + y) % entries, (x / 2 + y) % 2, 3 % entries,
                                     (x + y) % entries};
            picture.Row(y)[x] = static_cast<uint8_t>(values[static_cast<int>(content)]);
        }
    }
    return picture;
}

// The run-length data of a plain BMP file that BmpFromPicture wrote.
Bytes StreamOf(const Bytes& bmp) {
    // Offset 46 holds the colour count and 34 the data size. With 16 colours the data starts at 54
    // + 64 = 118. A count of 0, which BMP allows for a full palette, would give a start inside the
    // palette.
    const size_t at = 54 + kqtest::GetLe32(bmp, 46) * 4;
    return Bytes(bmp.begin() + static_cast<std::ptrdiff_t>(at),
                 bmp.begin() + static_cast<std::ptrdiff_t>(at + kqtest::GetLe32(bmp, 34)));
}

// The run-length file is read in two ways, as the format defines it and as the library does,
// because the two treat some lines differently. What the writer produces must come out the same in
// both, and equal to the uncompressed file.
TEST(RunLength, PagesReadBackAsTheirUncompressedTwinsHereAndElsewhere) {
    kqtest::TempFolder folder;
    // Widths 1 and 2 are too short for a literal group, which holds at least 3 pixels; 600 exceeds
    // the 255 pixels of the longest run, so even one colour takes several runs a line.
    const uint32_t widths[] = {1, 2, 3, 5, 7, 8, 13, 600};
    const Content contents[] = {Content::kMixed, Content::kLongRuns, Content::kPairs,
                                Content::kOneColour, Content::kNoRepeats};
    for (const bool depth4 : {false, true}) {
        for (const uint32_t width : widths) {
            for (const Content content : contents) {
                SCOPED_TRACE("depth4 " + std::to_string(depth4) + ", width " +
                             std::to_string(width) + ", content " +
                             std::to_string(static_cast<int>(content)));
                const kqbmp::Picture picture = Indexed(width, 3, depth4 ? 16 : 200, content);
                const Bytes plain = kqbmp::BmpFromPicture(picture, {false, depth4});
                const Bytes rle = kqbmp::BmpFromPicture(picture, {true, depth4});
                // Offset 30 is the compression field. Were the file uncompressed, the checks below
                // would say nothing about run-length data.
                ASSERT_EQ(kqtest::GetLe32(rle, 30), depth4 ? 2u : 1u);
                // Other programs' reading: the lines as the format means them, no delta.
                Bytes meant;
                kqbmp::LineSurvey survey;
                const Bytes stream = StreamOf(rle);
                kqbmp::DecodeAsBmpMeans(stream.data(), stream.size(), depth4 ? 4 : 8, width, 3,
                                        &meant, &survey);
                EXPECT_EQ(meant, picture.pixels);
                EXPECT_EQ(survey.lines, 3u);
                EXPECT_EQ(survey.shiftingLines, 0u);
                EXPECT_EQ(survey.deltas, 0u);
                // The library's reading, in a plain file and in a container.
                Bytes page, container;
                std::string why;
                ASSERT_TRUE(kqbmp::PackPage(rle, false, &page, &why)) << why;
                Bytes direct;
                ASSERT_TRUE(kqbmp::PackPicture(picture, {true, depth4}, false, &direct, &why));
                EXPECT_EQ(direct, page);
                container = page;
                const auto twin = ReadBack(kqtest::NarrowPath(folder.Write("plain.bmp", plain)), 1);
                ExpectSamePage(ReadBack(kqtest::NarrowPath(folder.Write("rle.bmp", rle)), 1), twin);
                ExpectSamePage(ReadBack(kqtest::NarrowPath(folder.Write("rle.kq", container)), 1),
                               twin);
            }
        }
    }
}

// Compares two ways to the same page, through a BMP file and directly. A case may be refused, as
// long as both ways refuse it and give the same reason.
TEST(Pack, PicturesBecomeThePagesTheirBmpFilesWould) {
    struct Case {
        kqbmp::PictureKind kind;
        uint32_t width, height;
        uint16_t dpi;
    };
    // Widths that leave a row's last 24-bit group short, and 199 dpi, whose pixels per metre
    // the packer rounds.
    const Case cases[] = {{kqbmp::PictureKind::kBilevel, 37, 5, 300},
                          {kqbmp::PictureKind::kIndexed, 13, 4, 199},
                          {kqbmp::PictureKind::kRgb, 5, 3, 72},
                          {kqbmp::PictureKind::kRgb, 22000, 1, 72}};  // rows beyond 65535 bytes
    for (const Case& c : cases) {
        kqbmp::Picture picture;
        std::string why;
        ASSERT_TRUE(kqbmp::ShapePicture(c.kind, c.width, c.height, &picture, &why)) << why;
        // The pattern reaches the pad bits too: 37 bilevel pixels leave three bits over in their
        // fifth byte, which both ways must treat alike.
        picture.pixels = Pattern(picture.pixels.size(), c.width);
        if (c.kind == kqbmp::PictureKind::kIndexed) {
            for (uint8_t& index : picture.pixels) index %= 16;
            picture.palette = kqbmp::GreyRamp(16);
        }
        // 199 dpi is 7834.6 pixels per metre, which rounds to 7835; both ways have to arrive at
        // the same figure.
        picture.xDpi = picture.yDpi = c.dpi;
        for (const bool mark1 : {false, true}) {
            for (const bool depth4 : {false, true}) {
                SCOPED_TRACE(std::to_string(c.width) + (mark1 ? " mark1" : "") +
                             (depth4 ? " depth 4" : ""));
                Bytes viaFile, direct;
                std::string fileWhy, directWhy;
                const bool fileOk = kqbmp::PackPage(kqbmp::BmpFromPicture(picture, {false, depth4}),
                                                    mark1, &viaFile, &fileWhy);
                EXPECT_EQ(kqbmp::PackPicture(picture, {false, depth4}, mark1, &direct, &directWhy),
                          fileOk);
                EXPECT_EQ(direct, viaFile);
                EXPECT_EQ(directWhy, fileWhy);
            }
        }
    }
}

// Each stream is checked twice: on its own for the counts, then inside a BMP file for the words
// that PageSurvey gives.
TEST(RunLength, SurveyTellsHowEachKindOfLineReadsHere) {
    struct Case {
        const char* what;
        int bits;
        uint32_t width;
        Bytes stream;
        // Lines whose pixel count moves the rows after them in the library's reading. An RLE4 line
        // that fills the padded row is not one: 5 pixels pad to 4 bytes, which is 8 pixels.
        uint32_t shiftingLines;
        // Pixels held minus the width, for the first such line: 8 - 6 = 2 is a move right, 4 - 6 =
        // -2 a move left.
        int64_t firstShift;
        uint32_t deltas;
        const char* says;  // in the difference text; empty when the page reads alike
    };
    const Case cases[] = {
        {"RLE8 lines of the padded row",
         8,
         6,
         {0, 8, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 8, 7, 0, 0, 0, 1},
         2,
         2,
         0,
         "2 of its 2 lines hold for instance 8 pixels, not its width 6; the library moves the rows "
         "after each 2 pixels right"},
        {"RLE8 short line", 8, 6, {4, 0x11, 0, 0, 6, 0x22, 0, 0, 0, 1}, 1, -2, 0, "2 pixels left"},
        {"RLE8 lines of the width",
         8,
         6,
         {6, 0x11, 0, 0, 0, 3, 1, 2, 3, 0, 3, 4, 0, 0, 0, 1},
         0,
         0,
         0,
         ""},
        {"RLE4 lines of the padded row read alike",
         4,
         5,
         {8, 0x12, 0, 0, 8, 0x34, 0, 0, 0, 1},
         0,
         0,
         0,
         ""},
        {"RLE4 line between width and padded row",
         4,
         5,
         {6, 0x12, 0, 0, 0, 1},
         1,
         1,
         0,
         "1 pixel right"},
        {"a delta",
         8,
         8,
         {2, 0x11, 0, 2, 3, 0, 3, 0x22, 0, 0, 0, 1},
         0,
         0,
         1,
         "it moves with 00 02 1 time, which the library reads as two pixels, not a move"},
    };
    kqtest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kqbmp::LineSurvey survey;
        kqbmp::DecodeAsBmpMeans(c.stream.data(), c.stream.size(), c.bits, c.width, 2, nullptr,
                                &survey);
        EXPECT_EQ(survey.shiftingLines, c.shiftingLines);
        EXPECT_EQ(survey.firstShift, c.firstShift);
        EXPECT_EQ(survey.deltas, c.deltas);
        // The page's findings, as every command gives them.
        kqtest::BmpFile bmp;
        bmp.info.width = static_cast<int32_t>(c.width);
        bmp.info.height = 2;
        bmp.info.bitCount = static_cast<uint16_t>(c.bits);
        bmp.info.compression = c.bits == 8 ? 1 : 2;
        bmp.info.sizeImage = static_cast<uint32_t>(c.stream.size());
        bmp.palette.assign(size_t{1} << c.bits, kqtest::kWhite);
        bmp.pixels = c.stream;
        kqbmp::PageSurvey page;
        std::string why;
        ASSERT_TRUE(page.Take(kqtest::NarrowPath(folder.Write("case.bmp", bmp.Build())), &why));
        std::string text;
        for (const kqbmp::FindingItem& f : page.FindingsOf(1)) text += f.text + "\n";
        // The empty text needs a branch of its own, because find("") succeeds on any findings.
        if (*c.says == '\0') {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        }
    }
}

TEST(RunLength, BmpMeaningPlacesDeltasAndEndsOfLine) {
    // Width 4, 3 rows from the bottom: 2 pixels, a move 1 along and 1 up, 1 pixel (lands on
    // the middle row at x 3), an end of line, a row of 4, then data cut short.
    const Bytes stream = {2, 5, 0, 2, 1, 1, 1, 6, 0, 0, 4, 7, 0, 3, 9};
    Bytes rows;
    kqbmp::LineSurvey survey;
    // The literal group at the end announces three pixels but has one byte left, so decoding has
    // to stop there.
    kqbmp::DecodeAsBmpMeans(stream.data(), stream.size(), 8, 4, 3, &rows, &survey);
    // The top row comes first here, while the stream starts with the bottom one: the 5s are in the
    // last row, the 7s in the first. Pixels that nothing reaches are 0.
    EXPECT_EQ(rows, (Bytes{7, 7, 7, 7, 0, 0, 0, 6, 5, 5, 0, 0}));
    EXPECT_EQ(survey.deltas, 1u);
}

// ---- output names and PNM sources ----

TEST(OutputFormats, ExtensionsInAnyCaseAndOnlyThoseWritten) {
    const bool libraries = kqbmp::HasPngAndTiff();
    struct Case {
        const char* path;
        bool known;
        kqbmp::OutputFormat format;
    };
    // The extension is sought in the last part of the path: the dot in "a.b/" does not count, and
    // "page.png/" has no extension after its slash.
    const Case cases[] = {
        {"out/page.bmp", true, kqbmp::OutputFormat::kBmp},
        {"PAGE.PBM", true, kqbmp::OutputFormat::kPbm},
        {"a.b/page.Png", libraries, kqbmp::OutputFormat::kPng},
        {"page.tif", libraries, kqbmp::OutputFormat::kTiff},
        {"page.TIFF", libraries, kqbmp::OutputFormat::kTiff},
        {"page.jpg", false, kqbmp::OutputFormat::kBmp},
        {"page", false, kqbmp::OutputFormat::kBmp},
        {"page.png/", false, kqbmp::OutputFormat::kBmp},
    };
    for (const Case& c : cases) {
        kqbmp::OutputFormat format = kqbmp::OutputFormat::kBmp;
        EXPECT_EQ(kqbmp::FormatForPath(c.path, &format), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
    EXPECT_EQ(kqbmp::AcceptedExtensions(),
              libraries ? ".bmp, .pbm, .png, .tif or .tiff" : ".bmp or .pbm");
}

TEST(PnmSources, EveryVariantAndItsRefusals) {
    auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    struct Case {
        const char* what;
        Bytes file;
        bool flatten;
        kqbmp::PictureKind kind;
        Bytes pixels;  // the picture's rows; empty for a refusal
        const char* refusal;
    };
    const auto bilevel = kqbmp::PictureKind::kBilevel;
    const auto indexed = kqbmp::PictureKind::kIndexed;
    const auto colour = kqbmp::PictureKind::kRgb;
    // How some values come about: 1011000001 packs to B0 40; a row of 3 pixels keeps the top three
    // bits of FF, E0; with maximum 15 a sample of 5 becomes 5 x 255 / 15 = 85; the 16-bit sample
    // 80 00 is big-endian, 32768 of 65535, and becomes 128.
    const Case cases[] = {
        {"plain PBM, digits without spaces",
         bytes("P1\n# c\n10 2\n1011000001\n0 0 0 0 0 0 0 0 0 1\n"),
         false,
         bilevel,
         {0xB0, 0x40, 0x00, 0x40},
         ""},
        {"binary PBM, pad bits cleared",
         Concat(bytes("P4 3 1\n"), {0xFF}),
         false,
         bilevel,
         {0xE0},
         ""},
        {"binary PGM", Concat(bytes("P5 2 1 255\n"), {7, 200}), false, indexed, {7, 200}, ""},
        {"plain PGM, maximum 3", bytes("P2 2 1 3 3 1"), false, indexed, {3, 1}, ""},
        {"binary PPM, maximum 15 scaled",
         Concat(bytes("P6 1 1 15\n"), {15, 0, 5}),
         false,
         colour,
         {255, 0, 85},
         ""},
        {"plain PPM", bytes("P3 1 1 255 1 2 3"), false, colour, {1, 2, 3}, ""},
        {"16-bit PGM flattened",
         Concat(bytes("P5 1 1 65535\n"), {0x80, 0x00}),
         true,
         indexed,
         {128},
         ""},
        {"16-bit PGM",
         Concat(bytes("P5 1 1 65535\n"), {0x80, 0x00}),
         false,
         indexed,
         {},
         "its samples are 16 bits; --flatten reduces them to 8"},
        {"cut short",
         Concat(bytes("P5 4 4 255\n"), {1, 2, 3}),
         false,
         indexed,
         {},
         "its samples are cut short"},
        {"sample above the maximum", bytes("P2 1 1 3 4"), false, indexed, {}, "above its maximum"},
        {"no height", bytes("P4 3"), false, bilevel, {}, "its header is incomplete"},
        {"zero width", bytes("P4 0 1\n"), false, bilevel, {}, "is outside 1 to 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kqbmp::Picture picture;
        std::string why;
        const bool read = kqbmp::ReadPnm(c.file, kqbmp::SourceChoices{c.flatten}, &picture, &why);
        // Empty `pixels` marks a case that must be refused, so no accepted case may leave them
        // empty.
        EXPECT_EQ(read, !c.pixels.empty()) << why;
        if (!read) {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(picture.kind, c.kind);
        EXPECT_EQ(picture.pixels, c.pixels);
        // PNM files carry no resolution, so the reader has to supply one.
        EXPECT_EQ(picture.xDpi, 72);
    }
}

}  // namespace
