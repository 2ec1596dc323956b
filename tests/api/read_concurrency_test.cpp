// SPDX-License-Identifier: MIT
// Reads on several threads at once, each into its own descriptor, give exactly what the same
// reads give one at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "read_host.h"
#include "test_files.h"

namespace {

using kqtest::Bytes;

// The callback receives only a percentage, so it has no way to tell which read it belongs to. A
// list per thread keeps the reports of simultaneous reads apart without a lock, and relies on the
// callback running on the thread that called the read.
thread_local std::vector<LONG> t_reports;

void WINAPI RecordPercent(LONG percent) {
    t_reports.push_back(percent);
}

// Byte i is (i * 31 + seed) / 4, cut to 8 bits. Neighbouring seeds share many bytes: seeds 1 and 2
// first differ at i = 2, where 63 gives 15 and 64 gives 16.
Bytes Pattern(size_t count, unsigned seed) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((i * 31 + seed) >> 2);
    return out;
}

// The pattern fills stride times height bytes, so any row padding holds pattern bytes too. A
// 24-bit page gets no palette.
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

// All that one read leaves behind for its caller. Failed reads are compared through it as well, so
// the result code and the descriptor after a failure must also match.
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

// Each call reads into a fresh host, so nothing from an earlier read can pass for this one's
// output.
Outcome ReadOnce(const Job& job) {
    kqtest::ReadHost host;
    // Zeroed first, so that the result has a fixed value to compare even if the read does not set
    // it.
    Outcome out{};
    // A thread makes many reads in turn; without this, the reports of earlier ones would be
    // counted in this outcome.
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
    // The last five jobs ask for pages 1 to 5 of a container of four, so the final one runs past
    // the end.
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
    // These two pin down the reference outcomes: page 4 is read and page 5 is refused. Otherwise
    // reads that all failed alike would still compare equal.
    ASSERT_TRUE(alone[6].ok);
    ASSERT_FALSE(alone[7].ok);

    constexpr int kThreads = 16;
    constexpr int kRounds = 6;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is captured by value because it changes while the threads run. The
        // rest is captured by reference, which holds because the threads are joined before those
        // locals go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < jobs.size(); ++i) {
                    // Starts each thread at a different place in the list: with 8 jobs, thread 3
                    // begins at job 3 and at i = 6 takes job (6 + 3) % 8 = 1.
                    const size_t j = (i + static_cast<size_t>(t)) % jobs.size();
                    if (!(ReadOnce(jobs[j]) == alone[j])) ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Pages of several containers read in scattered orders on many threads, with page counts asked
// in between: the walks the threads learn at once, and take up from one another, give each
// read what a lone read of a file never walked before gives.
TEST(ReadConcurrency, ThreadsReadingPagesOfSettledContainersGetWhatOneThreadGets) {
    kqtest::TempFolder folder;
    constexpr int kFiles = 3;
    constexpr WORD kPages = 40;
    std::vector<Job> jobs;
    std::vector<std::string> shared;
    for (int f = 0; f < kFiles; ++f) {
        std::vector<Bytes> pages;
        for (WORD p = 0; p < kPages; ++p) {
            const unsigned seed = static_cast<unsigned>(f * kPages + p);
            pages.push_back(p % 3 == 1 ? Page(90 + p, 20, 8, seed).Build()
                                       : Page(64 + 8 * p, 12 + f, 1, seed).Build());
        }
        const Bytes container = kqtest::Container(pages);
        // The same bytes go into two files. Only the "alone" copy is read for the reference
        // outcomes, which leaves the shared one unread until the threads start.
        shared.push_back(kqtest::NarrowPath(folder.Write("shared" + std::to_string(f), container)));
        const std::string alone =
            kqtest::NarrowPath(folder.Write("alone" + std::to_string(f), container));
        // Each file adds 41 jobs in page order, the last for a page past the end. The threads work
        // out the file from the job's index, so this layout must stay as it is.
        for (WORD p = 1; p <= kPages + 1; ++p) jobs.push_back({alone, p, MODE_BILEVEL});
    }
    std::vector<Outcome> alone;
    for (const Job& job : jobs) alone.push_back(ReadOnce(job));
    // Settled, the shared files are ones the calls index; none has been walked yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    constexpr int kThreads = 12;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // With 123 jobs, thread 2 takes jobs 2, 7, 12 and so on, in steps of 5.
            for (size_t i = 0; i < jobs.size(); ++i) {
                // Each thread its own stride through the jobs: some walk far at once, some
                // step page by page.
                const size_t j =
                    (i * static_cast<size_t>(2 * t + 1) + static_cast<size_t>(t)) % jobs.size();
                // Job 81 gives 81 / 41 = file 1, and is that file's page 41; job 82 starts file 2.
                const size_t file = j / (kPages + 1);
                // A copy, since the job list is shared by all the threads and only the path is to
                // change.
                Job job = jobs[j];
                job.path = shared[file];
                if (!(ReadOnce(job) == alone[j])) ++mismatches;
                ImageInf info{};
                WORD result = 0;
                if (!GetImageInf(job.path.c_str(), &info, &result) || info.wPageCount != kPages)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
