// SPDX-License-Identifier: MIT
// Reads on several threads at once, each into its own descriptor, give exactly what the same
// reads give one at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "read_host.h"
#include "test_files.h"

namespace {

using kqtest::Bytes;

// Reads a fixed list of jobs one at a time to get reference outcomes, then has sixteen threads
// repeat the list and compares every outcome with its reference. The callback receives only a
// percentage and no context pointer, so the reports are gathered per thread: ReadOnce clears the
// list, the read fills it through RecordPercent, and ReadOnce copies it into the Outcome. This
// relies on the callback running on the thread that called the read.
thread_local std::vector<LONG> t_reports;

void WINAPI RecordPercent(LONG percent) {
    t_reports.push_back(percent);
}

Bytes Pattern(size_t count, unsigned seed) {
    Bytes out(count);
    // With seed 1 the first bytes are 0, 8 and 15, from 1, 32 and 63 shifted right by two.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((i * 31 + seed) >> 2);
    return out;
}

kqtest::BmpFile Page(int32_t width, int32_t height, uint16_t bitCount, unsigned seed) {
    kqtest::BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    if (bitCount == 1) file.palette = {kqtest::kBlack, kqtest::kWhite};
    if (bitCount == 8) file.palette.assign(256, kqtest::Rgbquad{1, 2, 3, 4});
    file.pixels = Pattern(
        size_t{kqtest::SourceStride(static_cast<uint32_t>(width), bitCount)} * height, seed);
    return file;
}

struct Job {
    std::string path;
    WORD page;
    WORD mode;
};

struct Outcome {
    BOOL ok;
    WORD result;
    WORD width, height, bitCount, form;
    Bytes pixels;
    std::vector<LONG> reports;

    bool operator==(const Outcome& o) const {
        return ok == o.ok && result == o.result && width == o.width && height == o.height &&
               bitCount == o.bitCount && form == o.form && pixels == o.pixels &&
               reports == o.reports;
    }
};

Outcome ReadOnce(const Job& job) {
    kqtest::ReadHost host;
    // Zeroed so that a field the read leaves alone, such as the result code on success, compares
    // equal between runs.
    Outcome out{};
    // Each thread runs many jobs, and percentages left from the previous one would spoil the
    // comparison.
    t_reports.clear();
    out.ok = KqReadImageA(job.path.c_str(), host.Holder(), job.page, RecordPercent, job.mode,
                          &out.result);
    const ImageDesc d = host.Descriptor();
    out.width = d.wWidth;
    out.height = d.wHeight;
    out.bitCount = d.wBitCount;
    out.form = d.wForm;
    out.pixels = host.Pixels();
    out.reports = t_reports;
    return out;
}

TEST(ReadConcurrency, ThreadsReadingAtOnceGetWhatOneThreadGets) {
    kqtest::TempFolder folder;
    const Bytes bilevel = Page(2000, 300, 1, 1).Build();
    const Bytes grey = Page(700, 90, 8, 2).Build();
    const Bytes colour = Page(333, 70, 24, 3).Build();
    const std::string container = kqtest::NarrowPath(folder.Write(
        "pages.container", kqtest::Container(std::vector<Bytes>{bilevel, grey, colour, bilevel})));
    const std::vector<Job> jobs = {
        {kqtest::NarrowPath(folder.Write("bilevel.bmp", bilevel)), 1, MODE_BILEVEL},
        {kqtest::NarrowPath(folder.Write("grey.bmp", grey)), 1, MODE_DIB},
        {kqtest::NarrowPath(folder.Write("colour.bmp", colour)), 1, MODE_DIB},
        {container, 1, MODE_BILEVEL},
        {container, 2, MODE_BILEVEL},
        {container, 3, MODE_BILEVEL},
        {container, 4, MODE_DIB},
        {container, 5, MODE_DIB},
    };
    std::vector<Outcome> alone;
    for (const Job& job : jobs) alone.push_back(ReadOnce(job));
    // Job 6 asks for the last of the container's four pages and job 7 for a fifth, so the
    // references hold both a success and a failure.
    ASSERT_TRUE(alone[6].ok);
    ASSERT_FALSE(alone[7].ok);

    constexpr int kThreads = 16;
    constexpr int kRounds = 6;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < jobs.size(); ++i) {
                    // Each thread starts at a different place in the list: thread 3 begins with
                    // job 3 and wraps round to job 0 after job 7. With sixteen threads and eight
                    // jobs, two threads share each starting job, so the same file is also read by
                    // both.
                    const size_t j = (i + static_cast<size_t>(t)) % jobs.size();
                    if (!(ReadOnce(jobs[j]) == alone[j])) ++mismatches;
                }
            }
        });
    }
    // The threads use jobs, alone and mismatches by reference, so all must have ended before the
    // total is read and those locals go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
