// SPDX-License-Identifier: MIT
// Memory that runs out anywhere inside a call: every export of the library and every call of
// the findings' C interface returns (no exception leaves it, the host goes on), with
// RC_NO_MEMORY, or a null survey and ENOMEM, where it fails, and leaves no block, lock or file
// behind. Each call is made once for every allocation it makes, with that allocation failing,
// alone or with every one after it (memory run out), until the call makes no more.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "failing_allocations.h"
#include "kqbitmapio.h"
#include "kqfindings.h"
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

BmpFile Page(int32_t width, int32_t height, uint16_t bitCount) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    if (bitCount <= 8) file.palette.assign(size_t{1} << bitCount, kqtest::Rgbquad{9, 8, 7, 0});
    if (bitCount == 1) file.palette = {kqtest::kBlack, kqtest::kWhite};
    file.pixels.assign(
        size_t{kqtest::SourceStride(static_cast<uint32_t>(width), bitCount)} * height, 0x3C);
    return file;
}

BmpFile RunLengthPage(uint16_t bitCount) {
    BmpFile file = Page(300, 40, bitCount);
    file.info.compression = bitCount == 8 ? 1 : 2;
    // Runs, an end of line each row, an absolute run, then the end of the bitmap.
    file.pixels.clear();
    for (int row = 0; row < 40; ++row) {
        for (const uint8_t byte : {uint8_t{200}, uint8_t{0x12}, uint8_t{0}, uint8_t{4}, uint8_t{1},
                                   uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{0}, uint8_t{0}}) {
            file.pixels.push_back(byte);
        }
    }
    file.pixels.push_back(0);
    file.pixels.push_back(1);
    file.info.sizeImage = static_cast<uint32_t>(file.pixels.size());
    return file;
}

struct PageCase {
    const char* label;
    Bytes file;
    WORD page;
    WORD mode;
};

std::vector<PageCase> Pages() {
    // The width of the review's page: the bilevel row loop's buffers are then some 20 KB each.
    const Bytes wide = Page(65535, 5, 1).Build();
    const Bytes colour = Page(33, 7, 8).Build();
    const Bytes truecolour = Page(21, 5, 24).Build();
    const Bytes rle8 = RunLengthPage(8).Build();
    const Bytes rle4 = RunLengthPage(4).Build();
    const Bytes container = kqtest::Container(std::vector<Bytes>{wide, truecolour, rle8});
    return {
        {"65535-pixel-wide bilevel page", wide, 1, MODE_BILEVEL},
        {"8-bit page", colour, 1, MODE_DIB},
        {"RLE8 page", rle8, 1, MODE_DIB},
        {"RLE4 page", rle4, 1, MODE_DIB},
        {"container, bilevel page 1", container, 1, MODE_BILEVEL},
        {"container, RLE8 page 3 by its depth", container, 3, MODE_BILEVEL},
    };
}

// Runs `call` once for every allocation it makes, that one failing (and with `persistent`
// every one after it), until a run makes no more allocations than were let through; `check`
// sees what each run returned, and whether an allocation failed in it.
template <typename Call, typename Check>
void WithEachAllocationFailing(Call call, Check check) {
    for (const bool persistent : {false, true}) {
        for (long skip = 0;; ++skip) {
            SCOPED_TRACE("allocation " + std::to_string(skip) +
                         (persistent ? " and every later one" : " alone") + " failing");
            kqtest::FailAllocationsAfter(skip, persistent);
            const auto outcome = call();
            const long counted = kqtest::StopFailingAllocations();
            check(outcome, counted > skip);
            if (counted <= skip || ::testing::Test::HasFatalFailure()) break;
            ASSERT_LT(skip, 100000) << "a call that never stops allocating";
        }
    }
}

struct ReadOutcome {
    BOOL ok;
    WORD result;
};

ReadOutcome Read(int exported, const std::string& narrow, const std::u16string& wide,
                 const kqtest::ReadHost& host, const PageCase& c) {
    WORD result = 0x7777;
    BOOL ok = FALSE;
    switch (exported) {
        case 0:
            ok = KqReadImageA(narrow.c_str(), host.Holder(), c.page, nullptr, c.mode, &result);
            break;
        case 1:
            ok =
                KqReadImageW(kqtest::AsWide(wide), host.Holder(), c.page, nullptr, c.mode, &result);
            break;
        case 2:
            ok = ReadImage(narrow.c_str(), host.Holder(), c.page, nullptr, c.mode, &result);
            break;
        default:
            ok = ReadImageW(kqtest::AsWide(wide), host.Holder(), c.page, nullptr, c.mode, &result);
    }
    return {ok, result};
}

size_t NamedBlocks(const ImageDesc& d) {
    return (d.dwBitsSize != 0 ? 1u : 0u) + (d.hDib != nullptr ? 1u : 0u);
}

// A call that fails did so for want of memory, and only where an allocation failed; one that
// succeeds leaves the result alone.
void ExpectNoMemoryOnlyWhereInjected(BOOL ok, WORD result, bool injected) {
    if (!injected) {
        EXPECT_EQ(ok, TRUE) << "result " << result;
    }
    EXPECT_EQ(result, ok ? WORD{0x7777} : WORD{RC_NO_MEMORY});
}

TEST(NoMemory, EveryReadExportReturnsAndLeavesNothingBehind) {
    if (!kqtest::CanFailHeapAllocations()) GTEST_SKIP() << "the allocator is a sanitizer's";
    kqtest::TempFolder folder;
    for (const PageCase& c : Pages()) {
        const std::filesystem::path path = folder.Write("page.bmp", c.file);
        const std::string narrow = kqtest::NarrowPath(path);
        const std::u16string wide = kqtest::WidePath(path);
        for (int exported = 0; exported < 4; ++exported) {
            SCOPED_TRACE(std::string(c.label) + ", read export " + std::to_string(exported));
            kqtest::ReadHost host;
            const size_t blocks = LiveBlocks();
            const size_t files = OpenFiles();
            WithEachAllocationFailing(
                [&] { return Read(exported, narrow, wide, host, c); },
                [&](const ReadOutcome& o, bool injected) {
                    ExpectNoMemoryOnlyWhereInjected(o.ok, o.result, injected);
                    const ImageDesc d = host.Descriptor();
                    EXPECT_EQ(kqtest::LockCount(host.Holder()), 0u);
                    EXPECT_EQ(kqtest::LockCount(host.DescriptorBlock()), 0u);
                    EXPECT_TRUE(!kCountsBlocks || LiveBlocks() == blocks + NamedBlocks(d))
                        << "a block leaked";
                    EXPECT_EQ(OpenFiles(), files) << "a file was left open";
                });
        }
    }
}

#if !defined(_WIN32)
// kqwin32's own failures, which the heap's cannot stand for: a block mapped from the system
// (1 MiB and more), and a lock. Each of a read's first calls of either fails in turn.
TEST(NoMemory, EveryGlobalMemoryFailureOfAReadIsNoMemory) {
    kqtest::TempFolder folder;
    std::vector<PageCase> pages = Pages();
    pages.push_back(
        {"bilevel page of a mapped block", Page(8192, 1100, 1).Build(), 1, MODE_BILEVEL});
    pages.push_back({"8-bit page of a mapped block", Page(1100, 1000, 8).Build(), 1, MODE_DIB});
    for (const PageCase& c : pages) {
        const std::string path = kqtest::NarrowPath(folder.Write("page.bmp", c.file));
        for (const bool lock : {false, true}) {
            for (int skip = 0; skip < 8; ++skip) {
                SCOPED_TRACE(std::string(c.label) + (lock ? ", lock " : ", allocation ") +
                             std::to_string(skip) + " failing");
                kqtest::ReadHost host;
                const size_t blocks = LiveBlocks();
                const size_t files = OpenFiles();
                WORD result = 0x7777;
                (lock ? KqwFailGlobalLockAfter : KqwFailGlobalAllocAfter)(skip);
                const BOOL ok =
                    KqReadImageA(path.c_str(), host.Holder(), c.page, nullptr, c.mode, &result);
                (lock ? KqwFailGlobalLockAfter : KqwFailGlobalAllocAfter)(-1);
                EXPECT_EQ(result, ok ? WORD{0x7777} : WORD{RC_NO_MEMORY});
                EXPECT_EQ(kqtest::LockCount(host.Holder()), 0u);
                EXPECT_EQ(kqtest::LockCount(host.DescriptorBlock()), 0u);
                EXPECT_EQ(LiveBlocks(), blocks + NamedBlocks(host.Descriptor()))
                    << "a block leaked";
                EXPECT_EQ(OpenFiles(), files) << "a file was left open";
            }
        }
    }
}
#endif

TEST(NoMemory, EveryInformationExportReturnsAndLeavesNothingBehind) {
    if (!kqtest::CanFailHeapAllocations()) GTEST_SKIP() << "the allocator is a sanitizer's";
    kqtest::TempFolder folder;
    for (const PageCase& c : Pages()) {
        const std::filesystem::path path = folder.Write("page.bmp", c.file);
        const std::string narrow = kqtest::NarrowPath(path);
        const std::u16string wide = kqtest::WidePath(path);
        for (const bool isWide : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (isWide ? ", GetImageInfW" : ", GetImageInf"));
            const size_t blocks = LiveBlocks();
            const size_t files = OpenFiles();
            WithEachAllocationFailing(
                [&] {
                    ImageInf information{};
                    WORD result = 0x7777;
                    const BOOL ok = isWide
                                        ? GetImageInfW(kqtest::AsWide(wide), &information, &result)
                                        : GetImageInf(narrow.c_str(), &information, &result);
                    return ReadOutcome{ok, result};
                },
                [&](const ReadOutcome& o, bool injected) {
                    ExpectNoMemoryOnlyWhereInjected(o.ok, o.result, injected);
                    EXPECT_TRUE(!kCountsBlocks || LiveBlocks() == blocks) << "a block leaked";
                    EXPECT_EQ(OpenFiles(), files) << "a file was left open";
                });
        }
    }
}

struct SurveyOutcome {
    KqfSurvey* survey;
    int error;
};

// The path is made before the allocations fail: only the call's own are counted.
#if defined(_WIN32)
using SurveyPath = std::wstring;
SurveyPath SurveyPathOf(const std::filesystem::path& path) {
    return path.wstring();
}
SurveyOutcome Survey(const SurveyPath& path, uint16_t page) {
    int error = 0;
    KqfSurvey* survey = KqfSurveyPageW(path.c_str(), page, &error);
    return {survey, error};
}
#else
using SurveyPath = std::string;
SurveyPath SurveyPathOf(const std::filesystem::path& path) {
    return kqtest::NarrowPath(path);
}
SurveyOutcome Survey(const SurveyPath& path, uint16_t page) {
    int error = 0;
    KqfSurvey* survey = KqfSurveyPageA(path.c_str(), page, &error);
    return {survey, error};
}
#endif

// The findings of every page and of one, and their run-length survey: a survey where memory
// lasts, else null with ENOMEM, and the file closed either way.
TEST(NoMemory, EveryFindingsCallReturnsAndClosesItsFile) {
    if (!kqtest::CanFailHeapAllocations()) GTEST_SKIP() << "the allocator is a sanitizer's";
#if defined(_WIN32)
    // The findings build their lists in the standard containers, which throw when memory runs
    // out; mingw-w64's run-time cannot throw then (its emergency exception store takes a lock
    // that allocates, and fails, and throws again, until the stack ends).
    GTEST_SKIP() << "mingw-w64's run-time cannot throw once memory has run out";
#endif
    kqtest::TempFolder folder;
    for (const PageCase& c : Pages()) {
        const SurveyPath path = SurveyPathOf(folder.Write("page.bmp", c.file));
        for (const uint16_t page : {uint16_t{0}, uint16_t{c.page}}) {
            SCOPED_TRACE(std::string(c.label) + ", survey of page " + std::to_string(page));
            const size_t files = OpenFiles();
            WithEachAllocationFailing([&] { return Survey(path, page); },
                                      [&](const SurveyOutcome& o, bool injected) {
                                          if (!injected) {
                                              EXPECT_NE(o.survey, nullptr) << "error " << o.error;
                                          }
                                          if (o.survey == nullptr) {
                                              EXPECT_EQ(o.error, ENOMEM);
                                          }
                                          if (o.survey != nullptr) {
                                              EXPECT_LE(KqfPagesDescribed(o.survey), size_t{3});
                                              KqfFreeSurvey(o.survey);
                                          }
                                          EXPECT_EQ(OpenFiles(), files) << "a file was left open";
                                      });
        }
    }
    const BmpFile rle = RunLengthPage(8);
    std::vector<uint8_t> indices(size_t{300} * 40);
    WithEachAllocationFailing(
        [&] {
            KqfRunLengthSurvey survey{};
            KqfSurveyRunLength(rle.pixels.data(), rle.pixels.size(), 8, 300, 40, indices.data(),
                               &survey);
            KqfDecodeRunLength(rle.pixels.data(), rle.pixels.size(), 8, 300, 40, indices.data());
            return survey.lines;
        },
        [&](uint32_t lines, bool) { EXPECT_EQ(lines, 40u); });
}

}  // namespace
