// SPDX-License-Identifier: MIT
// A container that changes between one call and the next: each call reads the file as it is
// then, whatever an earlier call learnt of where its pages were.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "read_host.h"
#include "test_files.h"

namespace {

using kqtest::Bytes;
namespace fs = std::filesystem;

// A 1-bit page whose width sets its length, its rows filled with `fill`.
Bytes BilevelOf(int32_t width, uint8_t fill) {
    kqtest::BmpFile file;
    file.info.width = width;
    file.info.height = 3;
    file.info.bitCount = 1;
    file.palette = {kqtest::kBlack, kqtest::kWhite};
    file.pixels = Bytes(size_t{3} * kqtest::SourceStride(static_cast<uint32_t>(width), 1), fill);
    return file.Build();
}

struct Outcome {
    BOOL ok;
    WORD result, width;
    Bytes pixels;
    bool operator==(const Outcome& o) const {
        return ok == o.ok && result == o.result && width == o.width && pixels == o.pixels;
    }
};

Outcome ReadOf(const fs::path& path, WORD page) {
    kqtest::ReadHost host;
    Outcome out{};
    out.ok = KqReadImageA(kqtest::NarrowPath(path).c_str(), host.Holder(), page, nullptr,
                          MODE_BILEVEL, &out.result);
    out.width = host.Descriptor().wWidth;
    out.pixels = host.Pixels();
    return out;
}

WORD PageCountOf(const fs::path& path) {
    ImageInf info{};
    WORD result = 0;
    return GetImageInf(kqtest::NarrowPath(path).c_str(), &info, &result) ? info.wPageCount : 0;
}

void Overwrite(const fs::path& path, const Bytes& bytes) {
    FILE* stream = std::fopen(kqtest::NarrowPath(path).c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    std::fclose(stream);
}

enum class Change { kRewrittenInPlace, kRewrittenTimeKept, kShortened, kReplaced };

struct Case {
    const char* name;
    Change change;
    std::vector<Bytes> after;  // the pages the file holds once changed
};

void Apply(const Case& c, const fs::path& path, const kqtest::TempFolder& folder) {
    const Bytes after = kqtest::Container(c.after);
    const auto written = fs::last_write_time(path);
    switch (c.change) {
        case Change::kRewrittenInPlace:
            Overwrite(path, after);
            break;
        case Change::kRewrittenTimeKept:
            Overwrite(path, after);
            fs::last_write_time(path, written);
            break;
        case Change::kShortened:
            fs::resize_file(path, after.size());
            break;
        case Change::kReplaced: {
            fs::rename(folder.Write(std::string(c.name) + ".new", after), path);
            break;
        }
    }
}

void ExpectReadsOfNewBytes(const Case& c, const fs::path& path, const fs::path& expected) {
    EXPECT_EQ(PageCountOf(path), PageCountOf(expected)) << c.name;
    for (WORD page = 5; page >= 1; --page) {
        EXPECT_TRUE(ReadOf(path, page) == ReadOf(expected, page)) << c.name << " page " << page;
    }
}

// Each file is written, left to settle so that the calls may index it, read page by page (the
// walk is learnt) and changed. Its reads must then be those of a file that always held the new
// bytes: at once, while the change is too recent to rely on the file's state, and once the
// changed file has settled too, when only its state tells it from the file that was learnt.
TEST(ContainerChange, ReadsAfterAChangeSeeTheNewFile) {
    const Bytes narrow = BilevelOf(16, 0x11), wide = BilevelOf(200, 0x22),
                other = BilevelOf(16, 0x33), last = BilevelOf(40, 0x44);
    // The same length, with the pages moved: page 2 and after begin elsewhere.
    const std::vector<Bytes> before = {narrow, wide, other, last};
    std::vector<Case> cases = {
        {"in-place", Change::kRewrittenInPlace, {wide, narrow, last, other}},
        {"shortened", Change::kShortened, {narrow, wide}},
        {"replaced", Change::kReplaced, {last, other, narrow}},
    };
#if !defined(_WIN32)
    // Windows' handle information has no change time: a writer that puts the last-write time
    // back is seen by the change time only.
    cases.push_back({"time-kept", Change::kRewrittenTimeKept, {wide, narrow, last, other}});
#endif
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); };
    kqtest::TempFolder folder;
    for (const Case& c : cases) folder.Write(c.name, kqtest::Container(before));
    settle();
    std::vector<fs::path> expected;
    for (const Case& c : cases) {
        const fs::path path = folder.Path() / c.name;
        for (WORD page = 1; page <= 5; ++page) ASSERT_TRUE(ReadOf(path, page).ok == (page <= 4));
        ASSERT_EQ(PageCountOf(path), 4);
        Apply(c, path, folder);
        expected.push_back(
            folder.Write(std::string(c.name) + ".expected", kqtest::Container(c.after)));
        ExpectReadsOfNewBytes(c, path, expected.back());
    }
    settle();
    for (size_t i = 0; i < cases.size(); ++i) {
        ExpectReadsOfNewBytes(cases[i], folder.Path() / cases[i].name, expected[i]);
    }
}

}  // namespace
