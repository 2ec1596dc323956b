// SPDX-License-Identifier: MIT
// Run-length expansion of DIB blocks: RLE8 and RLE4, from one movable block to another.
#include "rle_expansion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bmp_builder.h"
#include "rle4_nibbles.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace {

using kqtest::Bytes;
using kqtest::InfoHeader;

// A pixel byte the decoder does not reach: it must be 0, never what the allocator held. New
// blocks that are not zero-filled come filled with kFillByte where the platform layer can set
// it, so that a byte left alone shows.
constexpr int kUnwritten = -1;
constexpr uint8_t kFillByte = 0xCD;

// The compression field follows from the depth: 8 gives 1 (BI_RLE8), anything else gives 2
// (BI_RLE4). clrUsed and clrImportant keep the defaults of InfoHeader, so a test that needs a
// shorter colour table sets them afterwards.
InfoHeader RleHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t sizeImage) {
    InfoHeader info;
    info.width = width;
    info.height = height;
    info.bitCount = bitCount;
    info.compression = bitCount == 8 ? 1 : 2;
    info.sizeImage = sizeImage;
    return info;
}

// The block the colour reader hands over: header, `entries` colour entries (reserved byte
// 0x55), the encoded data and one zero byte.
HGLOBAL InputBlock(const InfoHeader& info, size_t entries, const Bytes& stream) {
    Bytes bytes = kqtest::InfoHeaderBytes(info);
    // Entry i holds i, i + 1, i + 2 and 0x55, each cut to a byte, so entry 255 is FF 00 01 55.
    // ExpectTable works out the same values from the index alone, so the two must change together.
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t n = static_cast<uint8_t>(i);
        bytes.insert(bytes.end(),
                     {n, static_cast<uint8_t>(n + 1), static_cast<uint8_t>(n + 2), uint8_t{0x55}});
    }
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    // This byte is not part of the stream's length, so a case with kWhole does not count it in
    // biSizeImage. Only a decoder that reads to the end of the block gets as far as this byte.
    bytes.push_back(0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    // The lock count must be back to 0 here, because the tests later take GlobalFlags(input) == 0
    // to mean that the expander left the input unlocked.
    GlobalUnlock(block);
    return block;
}

// By the time a test sees this, `handle` has been freed. It is good only for comparing with
// nullptr; the content is in `bytes`, which stays empty after a failure.
struct Expanded {
    HGLOBAL handle = nullptr;
    Bytes bytes;  // the whole new block
    bool inputReleased = false;
};

using Expander = HGLOBAL (*)(HGLOBAL);

// Runs one expansion and settles who frees what. On success the expander has consumed the input,
// and the new block is copied and freed here. On null the input still belongs to the caller, so it
// is freed here instead.
Expanded Expand(Expander expand, const InfoHeader& info, size_t entries, const Bytes& stream) {
    HGLOBAL input = InputBlock(info, entries, stream);
#if !defined(_WIN32)
    // Set only after InputBlock has made its own block and put back right after the call, so that
    // the fill touches just what the expander allocates.
    KqwFillUninitialisedBlocksWith(kFillByte);
#endif
    Expanded out;
    out.handle = expand(input);
#if !defined(_WIN32)
    KqwFillUninitialisedBlocksWith(-1);
#endif
    // The new block may be given the handle value the input had. GlobalFlags would then describe a
    // live block, so equal handles count as released too. This has to be read before either block
    // is freed below.
    out.inputReleased = GlobalFlags(input) == GMEM_INVALID_HANDLE || input == out.handle;
    if (out.handle == nullptr) {
        EXPECT_EQ(GlobalFlags(input), 0u) << "input released or left locked after a failure";
        GlobalFree(input);
        return out;
    }
    EXPECT_EQ(GlobalFlags(out.handle) & GMEM_LOCKCOUNT, 0u) << "result left locked";
    const auto* data = static_cast<const uint8_t*>(GlobalLock(out.handle));
    out.bytes.assign(data, data + GlobalSize(out.handle));
    GlobalUnlock(out.handle);
    GlobalFree(out.handle);
    return out;
}

// The pixel area of an expanded block, checked against `expected` (kUnwritten: a byte the
// decoder does not reach, which is 0).
void ExpectArea(const Expanded& out, size_t areaStart, const std::vector<int>& expected,
                const std::string& label) {
    // The area must end exactly where the block ends. The assertion also keeps the loop inside
    // `bytes`, though it returns only from this helper and the calling test goes on.
    ASSERT_EQ(out.bytes.size(), areaStart + expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint8_t got = out.bytes[areaStart + i];
        // An expected 0 and kUnwritten both demand a 0 in the block; they differ in the message,
        // which tells a wrongly decoded byte from one that was never cleared.
        if (expected[i] != kUnwritten) {
            EXPECT_EQ(got, expected[i]) << label << " byte " << i;
        } else {
            EXPECT_EQ(got, 0) << label << " byte " << i << " not reached holds the allocator's";
        }
    }
}

// Reads a little-endian value: 28 04 00 00 gives 0x428, or 1064. The top byte is widened before
// its shift because, as a plain int, 0x80 or more shifted by 24 would not fit. There is no bounds
// check, so the caller must know that offset + 4 bytes exist.
uint32_t Field32(const Bytes& block, size_t offset) {
    return static_cast<uint32_t>(block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 |
                                 static_cast<uint32_t>(block[offset + 3]) << 24);
}

// The new header describes uncompressed pixels: compression goes to 0 and the image size becomes
// that of the area, whatever encoded length the input gave. Size, sign, depth and the two colour
// counts must come through unchanged.
void ExpectHeader(const Expanded& out, const InfoHeader& in, uint32_t areaBytes) {
    ASSERT_GE(out.bytes.size(), 40u);
    EXPECT_EQ(Field32(out.bytes, 0), 40u);
    EXPECT_EQ(static_cast<int32_t>(Field32(out.bytes, 4)), in.width);
    EXPECT_EQ(static_cast<int32_t>(Field32(out.bytes, 8)), in.height);
    EXPECT_EQ(out.bytes[12] | out.bytes[13] << 8, 1);                 // planes
    EXPECT_EQ(out.bytes[14] | out.bytes[15] << 8, int{in.bitCount});  // bit count
    EXPECT_EQ(Field32(out.bytes, 16), 0u);                            // BI_RGB
    EXPECT_EQ(Field32(out.bytes, 20), areaBytes);
    EXPECT_EQ(Field32(out.bytes, 32), in.clrUsed);
    EXPECT_EQ(Field32(out.bytes, 36), in.clrImportant);
}

// Colour entries copied with their reserved byte cleared.
void ExpectTable(const Expanded& out, size_t entries) {
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t n = static_cast<uint8_t>(i);
        const size_t at = 40 + 4 * i;
        ASSERT_LT(at + 3, out.bytes.size());
        EXPECT_EQ(out.bytes[at], n);
        EXPECT_EQ(out.bytes[at + 1], static_cast<uint8_t>(n + 1));
        EXPECT_EQ(out.bytes[at + 3], 0) << "entry " << i;
    }
}

// Six pixels pad to a row of 8 bytes, so the area takes 24 bytes and starts at 40 + 256 * 4 =
// 1064, which makes 1088 in all. The 24 in the input header is the stream's length and only
// happens to match. Row 0 is three 11, three 22 and two fill bytes from the end of line. In row 1
// the 00 after A3 is skipped as alignment. The last row meets the end of bitmap after six pixels,
// so its two fill bytes are not reached.
TEST(Rle8Expansion, DecodesTheSixByThreeExample) {
    const Bytes stream{0x03, 0x11, 0x03, 0x22, 0x00, 0x00, 0x00, 0x03, 0xA1, 0xA2, 0xA3, 0x00,
                       0x03, 0x33, 0x00, 0x00, 0x00, 0x02, 0x05, 0x06, 0x04, 0x44, 0x00, 0x01};
    const InfoHeader info = RleHeader(6, 3, 8, 24);
    const Expanded out = Expand(kq::ExpandRle8, info, 256, stream);
    ASSERT_NE(out.handle, nullptr);
    EXPECT_TRUE(out.inputReleased);
    EXPECT_EQ(out.bytes.size(), 1088u);
    ExpectHeader(out, info, 24);
    ExpectTable(out, 256);
    ExpectArea(out, 1064, {0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0x33,
                           0x33, 0x33, 0x00, 0x00, 0x05, 0x06, 0x44, 0x44, 0x44, 0x44, -1,   -1},
               "example");
}

struct StreamCase {
    const char* label;
    int32_t width;
    int32_t height;
    Bytes stream;
    uint32_t sizeImage;  // 0xFFFFFFFF: the stream's length
    // Held as int so that kUnwritten (-1) can stand beside byte values 0 to 255.
    std::vector<int> area;
};

// Each case gets blocks of its own. A null result ends the whole table of cases, while a wrong
// byte is reported under the case's label and the next case still runs.
void RunCases(Expander expand, uint16_t bitCount, const std::vector<StreamCase>& cases) {
    for (const StreamCase& c : cases) {
        const uint32_t sizeImage =
            c.sizeImage == 0xFFFFFFFFu ? static_cast<uint32_t>(c.stream.size()) : c.sizeImage;
        const InfoHeader info = RleHeader(c.width, c.height, bitCount, sizeImage);
        // With clrUsed left alone the table is full for the depth, so the pixels start at 40 +
        // 1024 = 1064 for 8 bits and 40 + 64 = 104 for 4 bits.
        const size_t entries = bitCount == 8 ? 256 : 16;
        const Expanded out = Expand(expand, info, entries, c.stream);
        ASSERT_NE(out.handle, nullptr) << c.label;
        EXPECT_TRUE(out.inputReleased) << c.label;
        ExpectArea(out, 40 + 4 * entries, c.area, c.label);
    }
}

// Must stay equal to the value RunCases tests for, which means no case can use 0xFFFFFFFF as a
// real biSizeImage.
constexpr uint32_t kWhole = 0xFFFFFFFFu;
constexpr int U = kUnwritten;

// An end of line writes a fixed fill, row bytes less width, at the current position; it does not
// seek to a row start. With width 6 the row is 8 bytes and the fill 2, so 02 11 00 00 03 22 gives
// 11 11 00 00 22 22 22, and the second line begins at byte 4 instead of byte 8.
TEST(Rle8Expansion, FollowsTheStoredFilesRules) {
    // Two kinds of cut behave differently. A run too long for the area writes what fits: 00 06
    // with six data bytes leaves 1 2 3 4 in a 4-byte area. An absolute run whose data is not all
    // there writes nothing: after 01 07, the code 00 04 with only two bytes behind it leaves just
    // the 07.
    RunCases(
        kq::ExpandRle8, 8,
        {
            {"odd absolute run skips one byte, even none",
             8,
             1,
             {0, 3, 1, 2, 3, 0xFF, 0, 4, 4, 5, 6, 7, 1, 9},
             kWhole,
             {1, 2, 3, 4, 5, 6, 7, 9}},
            {"00 02 is an absolute run of two", 4, 1, {0, 2, 5, 6, 2, 7}, kWhole, {5, 6, 7, 7}},
            {"end of line without fill keeps rows whole",
             4,
             5,
             {4, 0x11, 0, 0, 4, 0x22, 0, 0, 4, 0x33, 0, 0, 4, 0x44, 0, 0, 2, 0xAA, 2, 0xBB, 0, 1},
             kWhole,
             {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33,
              0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0xAA, 0xAA, 0xBB, 0xBB}},
            {"short row shifts the next one: fill does not move to a row",
             6,
             2,
             {2, 0x11, 0, 0, 3, 0x22, 0, 1},
             kWhole,
             {0x11, 0x11, 0, 0, 0x22, 0x22, 0x22, U, U, U, U, U, U, U, U, U}},
            {"stops after biSizeImage bytes",
             4,
             2,
             {4, 0x11, 0, 0, 1, 0x22, 4, 0x33},
             6,
             {0x11, 0x11, 0x11, 0x11, 0x22, U, U, U}},
            {"end of bitmap in row 1 of 3",
             4,
             3,
             {4, 0x11, 0, 0, 2, 0x22, 0, 1, 4, 0x33},
             kWhole,
             {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, U, U, U, U, U, U}},
            {"biSizeImage 0 decodes nothing", 4, 1, {4, 0x11}, 0, {U, U, U, U}},
            {"top bit set: the data up to the block's end",
             4,
             1,
             {4, 0x11},
             0x80000000u,
             {0x11, 0x11, 0x11, 0x11}},
            {"run cut at the end of the area",
             4,
             1,
             {0xFF, 0x11, 4, 0x22},
             kWhole,
             {0x11, 0x11, 0x11, 0x11}},
            {"fill cut at the end of the area",
             6,
             1,
             {6, 0x11, 0, 0, 0, 0},
             kWhole,
             {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0, 0}},
            {"absolute run cut at the end of the area",
             4,
             1,
             {0, 6, 1, 2, 3, 4, 5, 6},
             kWhole,
             {1, 2, 3, 4}},
            {"absolute run past the end of the data",
             4,
             1,
             {1, 7, 0, 4, 1, 2},
             kWhole,
             {7, U, U, U}},
            {"a lone last byte", 4, 1, {2, 0x11, 5}, kWhole, {0x11, 0x11, U, U}},
        });
}

// Twenty entries take 80 bytes, so the pixels start at 120 instead of 1064. Both colour counts
// must also survive into the new header.
TEST(Rle8Expansion, ColourTableFollowsBiClrUsed) {
    InfoHeader info = RleHeader(4, 1, 8, 2);
    info.clrUsed = 20;
    info.clrImportant = 7;
    const Expanded out = Expand(kq::ExpandRle8, info, 20, {4, 0x5A});
    ASSERT_NE(out.handle, nullptr);
    ExpectHeader(out, info, 4);
    ExpectTable(out, 20);
    ExpectArea(out, 40 + 80, {0x5A, 0x5A, 0x5A, 0x5A}, "clrUsed 20");
}

// Six 4-bit pixels take 3 bytes, padded to a row of 4, so the block is 40 + 64 + 8 = 112 bytes. 06
// 12 gives 12 12 12 and the end of line adds two zero pixels. The absolute run 34 56 78 has three
// data bytes, so the 00 after it is alignment, and the next 00 00 is the end of line.
TEST(Rle4Expansion, DecodesTheSixByTwoExample) {
    const Bytes stream{0x06, 0x12, 0x00, 0x00, 0x00, 0x06, 0x34,
                       0x56, 0x78, 0x00, 0x00, 0x00, 0x00, 0x01};
    const InfoHeader info = RleHeader(6, 2, 4, 14);
    const Expanded out = Expand(kq::ExpandRle4, info, 16, stream);
    ASSERT_NE(out.handle, nullptr);
    EXPECT_TRUE(out.inputReleased);
    EXPECT_EQ(out.bytes.size(), 112u);
    ExpectHeader(out, info, 8);
    ExpectTable(out, 16);
    ExpectArea(out, 104, {0x12, 0x12, 0x12, 0x00, 0x34, 0x56, 0x78, 0x00}, "example");
}

// Pixels are packed without regard to where a code starts. 03 12 gives 1 2 1 and 03 34 gives 3 4
// 3, which join as 12 13 43. With width 5 the end of line adds three zero pixels: 1 2 1 2 1
// becomes 12 12 10 00. On the second row the end of bitmap comes while a high half is still
// waiting, and that half is not stored.
TEST(Rle4Expansion, FollowsTheStoredFilesRules) {
    // Padding is added only while the line is shorter than the padded row. Width 6 has 8 pixels in
    // a row, so 08 12 followed by an end of line adds nothing. A biSizeImage with the top bit set
    // gives an untouched area here, while the RLE8 decoder reads to the end of the block.
    RunCases(
        kq::ExpandRle4, 4,
        {
            {"encoded runs alternate nibbles; end of line pads",
             6,
             1,
             {3, 0x12, 3, 0x34, 0, 0},
             kWhole,
             {0x12, 0x13, 0x43, 0x00}},
            {"odd absolute runs join mid-byte",
             6,
             1,
             {0, 3, 0x12, 0x30, 0, 3, 0x45, 0x60},
             kWhole,
             {0x12, 0x34, 0x56, U}},
            {"padding after an odd run skipped when 0",
             8,
             1,
             {0, 5, 0x12, 0x34, 0x50, 0, 3, 0x88},
             kWhole,
             {0x12, 0x34, 0x58, 0x88}},
            {"padding after an odd run read as a code when not 0",
             8,
             1,
             {0, 5, 0x12, 0x34, 0x50, 3, 0x88},
             kWhole,
             {0x12, 0x34, 0x58, 0x88}},
            {"padding after an even run skipped whatever it is",
             8,
             1,
             {0, 6, 0x34, 0x56, 0x78, 0x99, 2, 0x11},
             kWhole,
             {0x34, 0x56, 0x78, 0x11}},
            {"00 02 is an absolute run of two",
             8,
             1,
             {0, 2, 0x05, 0x01, 2, 0x22},
             kWhole,
             {0x05, 0x22, U, U}},
            {"width 5: end of line completes the pending half",
             5,
             2,
             {5, 0x12, 0, 0, 5, 0x34, 0, 1},
             kWhole,
             {0x12, 0x12, 0x10, 0x00, 0x34, 0x34, U, U}},
            {"no pad pixels: the next line follows directly",
             8,
             1,
             {4, 0x11, 0, 0, 4, 0x22},
             kWhole,
             {0x11, 0x11, 0x22, 0x22}},
            {"a full padded line gets no padding",
             6,
             1,
             {8, 0x12, 0, 0},
             kWhole,
             {0x12, 0x12, 0x12, 0x12}},
            {"end of line before any pixel", 6, 1, {0, 0, 2, 0x33}, kWhole, {0x00, 0x33, U, U}},
            {"stops after the last byte without end of bitmap",
             8,
             1,
             {2, 0x12, 2, 0x34},
             kWhole,
             {0x12, 0x34, U, U}},
            {"biSizeImage 0 decodes nothing", 8, 1, {2, 0x12}, 0, {U, U, U, U}},
            {"top bit set decodes nothing", 8, 1, {2, 0x12}, 0x80000000u, {U, U, U, U}},
            {"run cut at the end of the area",
             2,
             1,
             {0xFF, 0x12, 2, 0x34},
             kWhole,
             {0x12, 0x12, 0x12, 0x12}},
            {"absolute run cut at the end of the area",
             2,
             1,
             {0, 12, 1, 2, 3, 4, 5, 6, 0, 1},
             kWhole,
             {1, 2, 3, 4}},
            {"absolute run past the end of the data",
             8,
             1,
             {2, 0x77, 0, 4, 0x12},
             kWhole,
             {0x77, U, U, U}},
            {"colour byte past the end of the data", 8, 1, {2, 0x77, 4}, kWhole, {0x77, U, U, U}},
        });
}

// Two entries put the pixels at 40 + 8 = 48. The run 04 1F alternates 1 and F, giving 1F 1F, and
// the other two bytes of the 4-byte row are not reached.
TEST(Rle4Expansion, ColourTableFollowsBiClrUsed) {
    InfoHeader info = RleHeader(4, 1, 4, 2);
    info.clrUsed = 2;
    const Expanded out = Expand(kq::ExpandRle4, info, 2, {4, 0x1F});
    ASSERT_NE(out.handle, nullptr);
    ExpectHeader(out, info, 4);
    ExpectTable(out, 2);
    ExpectArea(out, 48, {0x1F, 0x1F, U, U}, "clrUsed 2");
}

TEST(Rle4Nibbles, ReturnsTheSourcePositionAfterTheRun) {
    const uint8_t data[] = {0x12, 0x34, 0x56};
    uint8_t out[4] = {};
    kq::NibbleWriter writer{out, 0, sizeof out};
    kq::NibbleHalf selector = kq::NibbleHalf::kHigh;
    // Five pixels use 12, 34 and the high half of 56. The position returned is therefore still the
    // third byte, with the selector on its low half, and the writer is also halfway through
    // out[2], which holds the 5.
    EXPECT_EQ(kq::PutRle4Nibbles(data, 5, kq::Rle4Run::kAbsolute, &selector, &writer), data + 2);
    EXPECT_EQ(selector, kq::NibbleHalf::kLow);
    EXPECT_EQ(writer.next, kq::NibbleHalf::kLow);
    selector = kq::NibbleHalf::kHigh;
    // An encoded run repeats one byte, so the source position does not move. 0x56 gives 5 6 5: the
    // first 5 completes out[2] as 55, and the rest makes out[3] 65.
    EXPECT_EQ(kq::PutRle4Nibbles(data + 2, 3, kq::Rle4Run::kEncoded, &selector, &writer), data + 2);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(out[2], 0x55);
    EXPECT_EQ(out[3], 0x65);
    // Eight pixels fill the four bytes exactly. `full` stays false, so it does not by itself tell
    // that the last byte is taken.
    EXPECT_FALSE(writer.full);
}

// Headers the expansion refuses: nothing allocated, the input kept, unlocked.
TEST(RleExpansion, RefusesSizesOutsideTheSigned32BitRange) {
    struct Case {
        const char* label;
        int32_t width;
        int32_t height;
        uint32_t clrUsed;
    };
    for (Expander expand : {kq::ExpandRle8, kq::ExpandRle4}) {
        // 65536 by 65536 at 8 bits is 2^32 bytes, and 0x7FFFFFFF pixels of 8 bits need more than
        // 32 bits for the row alone. The 16384 entries make a table of 65536 bytes; the input
        // really holds them, so that refusal is not for a short block.
        for (const Case& c : {Case{"negative height", 4, -2, 0}, Case{"negative width", -4, 2, 0},
                              Case{"area above 2 GiB", 65536, 65536, 0},
                              Case{"row bits past 32 bits", 0x7FFFFFFF, 1, 0},
                              Case{"16384 colour entries", 4, 1, 16384}}) {
            InfoHeader info = RleHeader(c.width, c.height, 8, 2);
            info.clrUsed = c.clrUsed;
            HGLOBAL input = InputBlock(info, c.clrUsed == 0 ? 256 : c.clrUsed, {4, 0x11});
#if !defined(_WIN32)
            // Counted after the input exists, so an equal count after the call means that the
            // input is still there and nothing new was left behind.
            const size_t live = KqwLiveGlobalBlocks();
#endif
            EXPECT_EQ(expand(input), nullptr) << c.label;
            EXPECT_EQ(GlobalFlags(input), 0u) << c.label;
#if !defined(_WIN32)
            EXPECT_EQ(KqwLiveGlobalBlocks(), live) << c.label;
#endif
            GlobalFree(input);
        }
    }
}

// The block holds 40 + 64 + 1 = 105 bytes, while a full table alone would end at 1064. Without the
// refusal the expander would copy colours from beyond the block.
TEST(RleExpansion, AnInputTooShortForItsColourTableIsRefused) {
    InfoHeader info = RleHeader(4, 1, 8, 0);
    HGLOBAL input = InputBlock(info, 16, {});  // header promises 256 entries
    EXPECT_EQ(kq::ExpandRle8(input), nullptr);
    EXPECT_EQ(GlobalFlags(input), 0u);
    GlobalFree(input);
}

#if !defined(_WIN32)
TEST(RleExpansion, AllocationAndLockFailuresKeepTheInputAndLeakNothing) {
    for (Expander expand : {kq::ExpandRle8, kq::ExpandRle4}) {
        // The number handed to the failure hooks is how many calls still succeed first. The hooks
        // are set after InputBlock, which allocates and locks for itself and would otherwise use
        // them up.
        for (int failure = 0; failure < 3; ++failure) {
            HGLOBAL input = InputBlock(RleHeader(4, 1, 8, 2), 256, {4, 0x11});
            const size_t live = KqwLiveGlobalBlocks();
            if (failure == 0) KqwFailGlobalLockAfter(0);   // the input's lock
            if (failure == 1) KqwFailGlobalAllocAfter(0);  // the new block
            if (failure == 2) KqwFailGlobalLockAfter(1);   // the new block's lock
            EXPECT_EQ(expand(input), nullptr) << failure;
            // Both hooks are switched back before the checks, whichever was set, so that no
            // failure is carried into the next round or another test. In the last case the new
            // block already exists, and the live count shows whether it was freed.
            KqwFailGlobalLockAfter(-1);
            KqwFailGlobalAllocAfter(-1);
            EXPECT_EQ(GlobalFlags(input), 0u) << failure;
            EXPECT_EQ(KqwLiveGlobalBlocks(), live) << failure;
            GlobalFree(input);
        }
    }
}
#endif

}  // namespace

namespace {

// Pixel-by-pixel decoders written straight from the rules, to hold the bulk decoders to them
// on long random streams (where their unchecked paths run). Both stop where the bulk ones do:
// at a run the pixel area cannot hold, or a code whose bytes are not all there.
struct Reference {
    Bytes area;
    // Tells a stored 0 from a byte never reached, which `area` alone cannot do as it starts out
    // all zero.
    std::vector<bool> written;
    size_t at = 0;

    explicit Reference(size_t bytes) : area(bytes, 0), written(bytes, false) {}
    // Returns false only when a byte finds no room, and stores nothing then. A run that ends
    // exactly at the end of the area succeeds, and the next byte put is the one that stops
    // decoding.
    bool Put(uint8_t value) {
        if (at == area.size()) return false;
        area[at] = value;
        written[at++] = true;
        return true;
    }
};

Reference ReferenceRle8(const Bytes& s, size_t areaBytes, size_t fill) {
    Reference r(areaBytes);
    // A code needs two bytes, so a lone last byte ends the loop. After the step of 2, `i` is at
    // most s.size(), so the subtraction for absolute runs cannot wrap.
    for (size_t i = 0; i + 1 < s.size();) {
        const uint8_t a = s[i], b = s[i + 1];
        i += 2;
        if (a != 0) {
            for (int k = 0; k < a; ++k) {
                if (!r.Put(b)) return r;
            }
        } else if (b == 0) {
            for (size_t k = 0; k < fill; ++k) {
                if (!r.Put(0)) return r;
            }
        } else if (b == 1) {
            return r;
        } else {
            if (s.size() - i < b) return r;
            for (int k = 0; k < b; ++k) {
                if (!r.Put(s[i + k])) return r;
            }
            // A run of 3 moves on by 4. If the alignment byte is missing at the end of the data,
            // `i` lands past the end and the loop test stops there.
            i += b + (b & 1);
        }
    }
    return r;
}

Reference ReferenceRle4(const Bytes& s, size_t areaBytes, size_t rowPixels, size_t pad) {
    Reference r(areaBytes);
    int pending = -1;  // the high half waiting for its low half
    // Pixels since the last end of line, counted from the codes and not from the place in the
    // area, so it may exceed rowPixels.
    size_t line = 0;
    // A high half is only remembered; the byte is stored once its low half arrives. A full area is
    // thus noticed at the low half, and a half still pending when decoding stops is dropped.
    auto nibble = [&](uint8_t v) {
        if (pending < 0) {
            pending = v;
            return true;
        }
        const bool stored = r.Put(static_cast<uint8_t>(pending << 4 | v));
        pending = -1;
        return stored;
    };
    for (size_t i = 0; i + 1 < s.size();) {
        const uint8_t a = s[i], b = s[i + 1];
        i += 2;
        if (a != 0) {
            for (int k = 0; k < a; ++k) {
                if (!nibble(k % 2 ? b & 15 : b >> 4)) return r;
            }
            line += a;
        } else if (b == 0) {
            // rowPixels includes the padding: for width 6 it is 8 and `pad` is 2. A line of 7
            // pixels still gets both zero pixels, a line of 8 gets none.
            if (line < rowPixels) {
                for (size_t k = 0; k < pad; ++k) {
                    if (!nibble(0)) return r;
                }
            }
            line = 0;
        } else if (b == 1) {
            return r;
        } else {
            const size_t bytes = (b + 1u) / 2u;
            if (s.size() - i < bytes) return r;
            for (int k = 0; k < b; ++k) {
                if (!nibble(k % 2 ? s[i + k / 2] & 15 : s[i + k / 2] >> 4)) return r;
            }
            i += bytes;
            line += b;
            // Six pixels take 3 data bytes, so the next byte is skipped whatever it holds. Five
            // pixels also take 3, but the next byte is skipped only if it is 0. Three pixels take
            // 2 bytes and nothing is skipped.
            if (bytes % 2 && (b % 2 == 0 || (i < s.size() && s[i] == 0))) ++i;
        }
    }
    return r;
}

// Random codes laid out as each depth aligns them, so the stream stays in step: RLE8 skips a
// byte after an odd absolute run; RLE4 after one of an odd number of data bytes, always for an
// even count and only a 0 for an odd one (where a missing 0 lets the next code follow).
Bytes RandomStream(std::mt19937* random, size_t codes, uint16_t bits) {
    Bytes s;
    auto pick = [random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(*random);
    };
    for (size_t c = 0; c < codes; ++c) {
        // Half of the codes are encoded runs, four in ten absolute runs and one in ten ends of
        // line. No end of bitmap is put in, so streams run until the area or the data ends.
        const int kind = pick(0, 9);
        if (kind < 5) {
            s.insert(s.end(),
                     {static_cast<uint8_t>(pick(1, 255)), static_cast<uint8_t>(pick(0, 255))});
        } else if (kind < 9) {
            // Starts at 2 because 00 00 and 00 01 are the end of line and the end of bitmap.
            const int n = pick(2, 255);
            const int dataBytes = bits == 8 ? n : (n + 1) / 2;
            s.insert(s.end(), {0, static_cast<uint8_t>(n)});
            for (int k = 0; k < dataBytes; ++k) s.push_back(static_cast<uint8_t>(pick(0, 255)));
            const bool padded = bits == 8 ? n % 2 != 0 : dataBytes % 2 != 0;
            if (padded && (bits == 8 || n % 2 == 0))
                s.push_back(static_cast<uint8_t>(pick(0, 255)));
            // For a count such as 5, with 3 data bytes, the 0 is written about half the time, so
            // that both outcomes of the decoder's look at the next byte occur.
            if (padded && bits == 4 && n % 2 != 0 && pick(0, 1) == 0) s.push_back(0);
        } else {
            s.insert(s.end(), {0, 0});
        }
    }
    return s;
}

TEST(RleExpansion, LongRandomStreamsDecodeAsThePixelByPixelRules) {
    // The fixed seed makes a failing round repeatable. One engine serves all rounds, so an added
    // or removed draw changes every stream after it.
    std::mt19937 random(20261222);
    for (int round = 0; round < 40; ++round) {
        const int32_t width = std::uniform_int_distribution<int>(1, 300)(random);
        // Low images hold at most 300 * 40 = 12000 bytes at 8 bits, far less than 400 codes
        // usually produce, so they fill up. Taller ones can run out of data first.
        const int32_t height = std::uniform_int_distribution<int>(1, round % 2 ? 400 : 40)(random);
        for (const uint16_t bits : {uint16_t{8}, uint16_t{4}}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(bits) + " bits");
            const Bytes stream = RandomStream(&random, 400, bits);
            // Rows are rounded up to 4 bytes: width 5 gives 8 bytes at 8 bits and 4 bytes at 4
            // bits.
            const size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
            const size_t area = rowBytes * size_t(height);
            const Reference want =
                bits == 8 ? ReferenceRle8(stream, area, rowBytes - size_t(width))
                          : ReferenceRle4(stream, area, rowBytes * 2, rowBytes * 2 - size_t(width));
            const size_t entries = bits == 8 ? 256 : 16;
            const Expanded got =
                Expand(bits == 8 ? kq::ExpandRle8 : kq::ExpandRle4,
                       RleHeader(width, height, bits, static_cast<uint32_t>(stream.size())),
                       entries, stream);
            // A refused expansion shows up here too, since its `bytes` are empty.
            ASSERT_EQ(got.bytes.size(), 40 + 4 * entries + area);
            std::vector<int> expected(area);
            for (size_t i = 0; i < area; ++i)
                expected[i] = want.written[i] ? want.area[i] : kUnwritten;
            ExpectArea(got, 40 + 4 * entries, expected, "random stream");
        }
    }
}

// Text-like RLE8 data: mostly runs and absolute runs of a few bytes, a few long ones, ends of
// line, and an end of bitmap somewhere or the data cut short, so that decoding stops at every
// kind of place while the unchecked path is running: no byte past the stop may be written.
Bytes TextLikeRle8Stream(std::mt19937* random, size_t codes) {
    Bytes s;
    auto pick = [random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(*random);
    };
    // May equal `codes`, which the loop never reaches; such a stream has no end of bitmap.
    const size_t endAt = static_cast<size_t>(pick(0, static_cast<int>(codes)));
    for (size_t c = 0; c < codes; ++c) {
        // The codes go on after the end of bitmap, so a decoder that runs past it finds more
        // pixels to write.
        if (c == endAt) s.insert(s.end(), {0, 1});
        const int kind = pick(0, 19);
        if (kind < 14) {
            const int n = kind < 12 ? pick(1, 16) : pick(17, 255);
            // Colours and absolute data are never 0 in this stream, so a pixel written past the
            // stop cannot pass for an untouched byte.
            s.insert(s.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(pick(1, 255))});
        } else if (kind < 18) {
            const int n = kind < 17 ? pick(2, 16) : pick(17, 255);
            s.insert(s.end(), {0, static_cast<uint8_t>(n)});
            for (int k = 0; k < n + n % 2; ++k) s.push_back(static_cast<uint8_t>(pick(1, 255)));
        } else {
            s.insert(s.end(), {0, 0});
        }
    }
    return s;
}

// Seeds its own engine, so each way of storing is tried on the same sixty streams and images.
void DecodeTextLikeStreams(Expander expand) {
    std::mt19937 random(20261224);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int32_t width = std::uniform_int_distribution<int>(200, 203)(random);  // fill 0..3
        const int32_t height = std::uniform_int_distribution<int>(20, 60)(random);
        Bytes stream = TextLikeRle8Stream(&random, 1500);
        if (round % 3 == 0) {  // cut anywhere, even inside a code
            // The length may come out as 0, which leaves the whole area unreached, or fall between
            // a count and its data.
            stream.resize(std::uniform_int_distribution<size_t>(0, stream.size())(random));
        }
        const size_t rowBytes = (size_t(width) + 3) / 4 * 4;
        const size_t area = rowBytes * size_t(height);
        const Reference want = ReferenceRle8(stream, area, rowBytes - size_t(width));
        const Expanded got = Expand(
            expand, RleHeader(width, height, 8, static_cast<uint32_t>(stream.size())), 256, stream);
        ASSERT_EQ(got.bytes.size(), 40 + 4 * 256 + area);
        std::vector<int> expected(area);
        for (size_t i = 0; i < area; ++i) expected[i] = want.written[i] ? want.area[i] : kUnwritten;
        ExpectArea(got, 40 + 4 * 256, expected, "text-like stream");
    }
}

// Both ways of storing runs: word stores, and masked stores where the processor has them.
TEST(Rle8Expansion, TextLikeStreamsStopWhereTheyEnd) {
    {
        SCOPED_TRACE("word stores");
        DecodeTextLikeStreams(
            [](HGLOBAL in) { return kq::ExpandRle8With(in, kq::Rle8Stores::kWords); });
    }
    // Where the processor lacks masked stores this half is left out, and the test rests on the
    // word stores alone.
    if (kq::HasRle8MaskedStores()) {
        SCOPED_TRACE("masked stores");
        DecodeTextLikeStreams(
            [](HGLOBAL in) { return kq::ExpandRle8With(in, kq::Rle8Stores::kMasked); });
    }
}

}  // namespace
