// SPDX-License-Identifier: MIT
// The findings' "refused" against the library's own answer: every page a survey describes is
// read through the exports, and a read fails exactly where the survey has a refusal, with the
// result code the survey gave. Over the public BMP suite and over generated pages that reach
// each step of both readers, plain and in containers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "kqfindings.h"
#include "read_host.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using kqtest::BmpFile;
using kqtest::Bytes;

// result is zero after a successful read, so it compares directly with the refusal code in the
// survey's page facts.
struct Answer {
    bool read;
    WORD result;
};

// The reader follows the form the survey gives the page: FORM_DIB is read in MODE_DIB and any
// other form in MODE_BILEVEL. Asking for the wrong mode would test a mode mismatch instead of the
// page.
Answer ReadThroughExports(const fs::path& path, const KqfPageFacts& page) {
    kqtest::ReadHost host;
    WORD result = 0;
    const WORD mode = page.form == FORM_DIB ? MODE_DIB : MODE_BILEVEL;
    const BOOL read = ReadImage(kqtest::NarrowPath(path).c_str(), host.Holder(), page.page, nullptr,
                                mode, &result);
    // What the export leaves in result after success is dropped, so only a failed read carries a
    // code.
    return Answer{read != FALSE, read != FALSE ? WORD{0} : result};
}

bool SaysRefused(const KqfSurvey* survey, uint16_t page) {
    for (size_t i = 0; i < KqfFindingCount(survey); ++i) {
        const KqfFinding* f = KqfFindingAt(survey, i);
        if (f->page == page && std::string(f->code) == "refused") return true;
    }
    return false;
}

// Every page the survey of `path` describes, read; returns the pages read and refused.
void ExpectAgreement(const fs::path& path, int* read, int* refused) {
    // The counts are added to, not reset, so a caller can total them over many files. The function
    // returns void because the ASSERT macros leave by a plain return, which also means that a
    // failed one ends this file only, not the caller's loop.
    SCOPED_TRACE(path.string());
    int error = 0;
    KqfSurvey* survey = KqfSurveyFileA(kqtest::NarrowPath(path).c_str(), &error);
    ASSERT_NE(survey, nullptr) << error;
    for (size_t i = 0; i < KqfPagesDescribed(survey); ++i) {
        const KqfPageFacts& page = *KqfPageAt(survey, i);
        SCOPED_TRACE("page " + std::to_string(page.page));
        const Answer answer = ReadThroughExports(path, page);
        // The survey states a refusal twice, as a code in the page facts and as a finding, and the
        // read is held to both.
        EXPECT_EQ(answer.result, page.refusal);
        EXPECT_EQ(!answer.read, SaysRefused(survey, page.page));
        ++(answer.read ? *read : *refused);
    }
    // The page facts point into the survey, so it is freed after the last page. The checks in the
    // loop are EXPECT, which lets a disagreement still reach this call.
    KqfFreeSurvey(survey);
}

// Builds a page whose palette and pixels match its header. Callers that want a mismatch change the
// header fields afterwards, which leaves the data as it was.
BmpFile Page(int32_t width, int32_t height, uint16_t bits) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bits;
    if (bits == 1) file.palette = {kqtest::kBlack, kqtest::kWhite};
    if (bits == 4 || bits == 8) file.palette.assign(size_t{1} << bits, kqtest::kWhite);
    // The height is widened before it is negated, since the lowest 32-bit value has no positive
    // counterpart. A negative width counts as no columns rather than turning into a huge unsigned
    // number.
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -int64_t{height} : height);
    const uint32_t columns = static_cast<uint32_t>(width < 0 ? 0 : width);
    file.pixels.assign(size_t{kqtest::SourceStride(columns, bits)} * rows, 0x5A);
    return file;
}

BmpFile RunLengthPage(uint16_t bits, uint32_t clrUsed, int32_t height) {
    BmpFile file = Page(8, height, bits);
    file.info.compression = bits == 8 ? 1 : 2;
    file.info.clrUsed = clrUsed;
    file.palette.assign(clrUsed != 0 ? clrUsed : size_t{1} << bits, kqtest::kWhite);
    // One row of 8 pixels in either coding: 08 01 is a run of eight, 00 00 ends the line and 00 01
    // ends the bitmap. As RLE8 the run repeats index 1; as RLE4 it alternates indices 0 and 1.
    file.pixels = {0x08, 0x01, 0x00, 0x00, 0x00, 0x01};
    file.info.sizeImage = static_cast<uint32_t>(file.pixels.size());
    return file;
}

// Pages that reach each verdict of the readers, taken or refused.
std::vector<std::pair<std::string, Bytes>> GeneratedPages() {
    std::vector<std::pair<std::string, Bytes>> pages;
    const auto add = [&](const std::string& name, const BmpFile& file) {
        pages.emplace_back(name, file.Build());
    };
    for (const uint16_t bits : {0, 1, 2, 4, 8, 16, 24, 32}) {
        add("depth " + std::to_string(bits), Page(9, 3, bits));
    }
    // Only the header's count varies here. The palette keeps its two entries, so 256 claims far
    // more than the file holds.
    BmpFile colours = Page(16, 2, 1);
    for (const uint32_t used : {0u, 1u, 2u, 3u, 256u}) {
        colours.info.clrUsed = used;
        add("1-bit, biClrUsed " + std::to_string(used), colours);
    }
    // 65535 is the widest value that fits 16 bits and 65536 the first that does not.
    for (const int32_t width : {-1, 0, 65535, 65536}) {
        add("8-bit, width " + std::to_string(width), Page(width, 1, 8));
    }
    for (const int32_t height : {-65536, -65535, -2, 0, 65536}) {
        // The height is set after the page is built, so the file keeps the pixels of a single row
        // however many rows the header claims.
        BmpFile file = Page(4, 1, 24);
        file.info.height = height;
        add("24-bit, height " + std::to_string(height), file);
    }
    add("24-bit rows of 65536 bytes", Page(21846, 1, 24));
    BmpFile table = Page(4, 2, 8);
    table.info.clrUsed = 70000;
    add("8-bit, biClrUsed 70000", table);
    BmpFile huge = Page(65535, 2, 24);
    huge.info.compression = 1;
    // The header claims 256 bytes less than 4 GiB, while the file holds only two rows of pixels.
    huge.info.sizeImage = 0xFFFFFF00u;
    add("a DIB of 4 GiB", huge);
    add("RLE8", RunLengthPage(8, 0, 1));
    add("RLE4", RunLengthPage(4, 0, 1));
    add("RLE8 upside down", RunLengthPage(8, 0, -1));
    // At 4 bytes an entry, 16383 entries take 65532 bytes and 16384 take 65536, the first size
    // past 16 bits.
    add("RLE8 with a table of 16383", RunLengthPage(8, 16383, 1));
    add("RLE8 with a table of 16384", RunLengthPage(8, 16384, 1));
    BmpFile longHeader = Page(16, 2, 1);
    longHeader.info.size = 124;
    add("1-bit, 124-byte header", longHeader);
    // Files cut at every step the readers take: headers, palette, colour table, pixels.
    const Bytes bilevel = Page(16, 2, 1).Build();
    const Bytes grey = Page(4, 2, 8).Build();
    // The headers end at 54 and the two palette entries at 62, so the cuts fall inside the
    // headers, right after them, after one entry, one byte before the palette's end and at its
    // end, with no pixels.
    for (const size_t cut : {size_t{53}, size_t{54}, size_t{58}, size_t{61}, size_t{62}}) {
        pages.emplace_back("1-bit cut at " + std::to_string(cut), kqtest::Prefix(bilevel, cut));
    }
    // Here 256 entries follow the headers, ending at 54 + 1024 = 1078. The last cut leaves one
    // byte of pixels.
    for (const size_t cut : {size_t{54}, size_t{1000}, size_t{1077}, size_t{1078}, size_t{1079}}) {
        pages.emplace_back("8-bit cut at " + std::to_string(cut), kqtest::Prefix(grey, cut));
    }
    return pages;
}

// A container page: the mark, then the BMP file with 14 bytes of gap before a colour table.
Bytes ContainerBmp(const Bytes& plain, uint16_t bits) {
    if (plain.size() < 54 || bits == 1) return plain;
    Bytes out(plain.begin(), plain.begin() + 54);
    out.insert(out.end(), 14, 0);
    out.insert(out.end(), plain.begin() + 54, plain.end());
    // Offset 2 holds bfSize, which now counts the gap too. A page that was cut gets the length it
    // really has.
    kqtest::PutLe32(out, 2, static_cast<uint32_t>(out.size()));
    return out;
}

TEST(VerdictAgreement, TheBmpSuite) {
    const fs::path root = kqtest::BmpSuiteFolder();
    if (root.empty()) GTEST_SKIP() << "KQ_BMPSUITE does not name the BMP suite folder";
    int read = 0, refused = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".bmp") {
            ExpectAgreement(entry.path(), &read, &refused);
        }
    }
    // The suite holds pages of both kinds.
    EXPECT_GT(read, 40) << refused;
    // Without these floors, a folder with no BMP files in it would pass, as nothing would be
    // compared.
    EXPECT_GT(refused, 30) << read;
}

TEST(VerdictAgreement, GeneratedPagesPlainAndInAContainer) {
    kqtest::TempFolder folder;
    int read = 0, refused = 0;
    std::vector<Bytes> container;
    for (const auto& [name, bytes] : GeneratedPages()) {
        SCOPED_TRACE(name);
        ExpectAgreement(folder.Write("page.bmp", bytes), &read, &refused);
        // Byte 28 is the low byte of biBitCount, enough for depths up to 32; the field ends at
        // byte 30, hence the size check.
        const uint16_t bits = bytes.size() >= 30 ? bytes[28] : 0;
        container.push_back(ContainerBmp(bytes, bits));
    }
    // Every page but the last is whole, as the walk needs it; the last may be cut anywhere.
    ExpectAgreement(folder.Write("pages.kq", kqtest::Container(container)), &read, &refused);
    // The totals cover both passes, each page as a plain file and then the container.
    EXPECT_GT(read, 20) << refused;
    EXPECT_GT(refused, 30) << read;
}

TEST(VerdictAgreement, TheInformationQueryRefusesWhereTheSurveyDoes) {
    kqtest::TempFolder folder;
    const Bytes page = Page(16, 2, 1).Build();
    Bytes notBm = page;
    notBm[0] = 'X';
    Bytes pastReach = page;
    // A bfSize of 0xFFFFFFF0 puts the end of the page far beyond the end of the file.
    kqtest::PutLe32(pastReach, 2, 0xFFFFFFF0u);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"a mark alone", kqtest::PageMark()},
        {"a mark and 10 bytes", kqtest::Concat(kqtest::PageMark(), kqtest::Prefix(page, 10))},
        {"a mark and headers cut", kqtest::Concat(kqtest::PageMark(), kqtest::Prefix(page, 30))},
        {"a mark and no BM", kqtest::Concat(kqtest::PageMark(), notBm)},
        {"a page the walk cannot pass", kqtest::Concat(kqtest::PageMark(), pastReach)},
        {"neither", Bytes(40, 'x')},
        {"13 bytes", kqtest::Prefix(page, 13)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = kqtest::NarrowPath(folder.Write("file.kq", bytes));
        ImageInf info{};
        WORD result = 0;
        const BOOL queried = GetImageInf(path.c_str(), &info, &result);
        int error = 0;
        KqfSurvey* survey = KqfSurveyFileA(path.c_str(), &error);
        // A file that opens gets a survey even if nothing in it can be read, so the refusal is
        // asked of the survey and not taken from a null pointer.
        ASSERT_NE(survey, nullptr);
        EXPECT_EQ(KqfFileRefusal(survey), queried ? 0 : result);
        // The page count is compared only after a successful query, as info is not relied on after
        // a failed one.
        if (queried) {
            EXPECT_EQ(KqfPageCount(survey), info.wPageCount);
        }
        KqfFreeSurvey(survey);
    }
}

}  // namespace
