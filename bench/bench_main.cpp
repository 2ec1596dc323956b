// SPDX-License-Identifier: MIT
// kqbitmapio's benchmark: our reads through the exports against the machine's limit and the
// peers a user could pick instead, on the same generated pages, in one run.
//   kq_bench [--smoke] [--markdown FILE] [--tsv FILE] [--only TEXT]
// --only measures only the pages whose row name contains TEXT, such as "1-bit, 300 dpi".
// --tsv writes the rows' figures as tab-separated values too, for the chart.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "kqbitmapio.h"
#if defined(KQ_BENCH_FREEIMAGE)
#include <FreeImage.h>
#endif
#if defined(KQ_BENCH_STB)
#include <stb/stb_image.h>
#endif

namespace {

using kqbench::PageFile;
using kqbench::PageKind;
using Clock = std::chrono::steady_clock;

// The fastest run of each of `runs`, taken in turn, at least 3 rounds and about 0.5 s per run
// in all; -1 for one that fails. Each round takes the runs in a new order (the same from one
// benchmark run to the next), so that no run always follows the one that leaves the caches in
// a state that suits it.
std::vector<double> BestSecondsInTurn(const std::vector<std::function<bool()>>& runs) {
    const double budget = 0.5 * static_cast<double>(runs.size());
    std::vector<double> best(runs.size(), 1e30);
    std::vector<size_t> order(runs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::mt19937 shuffler(12345);
    double spent = 0;
    for (int round = 0; round < 3 || (spent < budget && round < 200); ++round) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const size_t i : order) {
            if (best[i] < 0) continue;
            const auto start = Clock::now();
            if (!runs[i]()) {
                best[i] = -1;
                continue;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            best[i] = std::min(best[i], seconds);
            spent += seconds;
        }
    }
    return best;
}

int g_reports = 0;
void WINAPI CountReport(LONG) {
    ++g_reports;
}

class Host {
  public:
    Host() {
        descriptor_ = GlobalAlloc(GHND, sizeof(ImageDesc));
        holder_ = GlobalAlloc(GHND, sizeof(ImageHolder));
        static_cast<ImageHolder*>(GlobalLock(holder_))->hDesc = descriptor_;
        GlobalUnlock(holder_);
    }
    ~Host() {
        Release();
        GlobalFree(descriptor_);
        GlobalFree(holder_);
    }
    HGLOBAL Holder() const { return holder_; }
    void Release() {
        auto* d = static_cast<ImageDesc*>(GlobalLock(descriptor_));
        if (d->dwBitsSize != 0) GlobalFree(d->hBits);
        if (d->hDib != nullptr) GlobalFree(d->hDib);
        d->dwBitsSize = 0;
        d->hDib = nullptr;
        GlobalUnlock(descriptor_);
    }

  private:
    HGLOBAL descriptor_, holder_;
};

WORD ModeOf(PageKind kind) {
    return kind == PageKind::kBilevel ? MODE_BILEVEL : MODE_DIB;
}

using Run = std::function<bool()>;

// Our reads of a page through a fresh descriptor with a callback that counts reports and with
// a null target, and through a descriptor that keeps its blocks. A fresh read pays its own
// release and allocation, as a host that frees every page does. Each read has a host of its
// own, so that none of them finds its block in the caches more often than the others.
std::vector<Run> OurReads(const PageFile& f) {
    const auto read = [f](const std::shared_ptr<Host>& host, ReadProgressProc target, bool fresh) {
        if (fresh) host->Release();
        WORD result = 0;
        return KqReadImageA(f.path.c_str(), host->Holder(), f.page, target, ModeOf(f.kind),
                            &result) != FALSE;
    };
    struct Variant {
        ReadProgressProc target;
        bool fresh;
    };
    std::vector<Run> runs;
    for (const Variant v :
         {Variant{CountReport, true}, Variant{nullptr, true}, Variant{CountReport, false}}) {
        const auto host = std::make_shared<Host>();
        runs.push_back([read, host, v] { return read(host, v.target, v.fresh); });
    }
    return runs;
}

bool ReadAt(const std::string& path, uint64_t offset, uint8_t* into, uint64_t count) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const ssize_t got = pread(fd, into, count, static_cast<off_t>(offset));
    close(fd);
    return got == static_cast<ssize_t>(count);
}

enum class Memory { kFresh, kFreshHuge, kReused };

// Fresh anonymous memory, in 4 KiB pages or (aligned, advised) in 2 MiB pages.
class Mapping {
  public:
    Mapping(uint64_t bytes, bool huge) {
        const uint64_t align = huge ? (uint64_t{2} << 20) : 0;
        length_ = bytes + align;
        base_ = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        const uintptr_t start = reinterpret_cast<uintptr_t>(base_);
        data_ = reinterpret_cast<uint8_t*>(align ? (start + align - 1) / align * align : start);
        if (huge) madvise(data_, bytes, MADV_HUGEPAGE);
    }
    ~Mapping() { munmap(base_, length_); }
    uint8_t* Data() const { return data_; }

  private:
    void* base_;
    uint64_t length_;
    uint8_t* data_;
};

// The physical limit: one read of the stored pixel bytes into a block; for run-length pages,
// also writing the expanded size into a block of its own.
Run Limit(const PageFile& f, Memory memory) {
    const bool runLength = f.kind == PageKind::kRle4 || f.kind == PageKind::kRle8;
    const bool huge = memory == Memory::kFreshHuge;
    const auto stored = std::make_shared<Mapping>(f.storedBytes, huge);
    const auto area = std::make_shared<Mapping>(runLength ? f.pixelBytes : 1, huge);
    return [=] {
        std::optional<Mapping> freshStored, freshArea;
        uint8_t* s = stored->Data();
        uint8_t* a = area->Data();
        if (memory != Memory::kReused) {
            s = freshStored.emplace(f.storedBytes, huge).Data();
            if (runLength) a = freshArea.emplace(f.pixelBytes, huge).Data();
        }
        bool ok = ReadAt(f.path, f.pixelOffset, s, f.storedBytes);
        if (runLength) {
            std::memset(a, s[0], f.pixelBytes);
            ok = ok && a[f.pixelBytes - 1] == s[0];
        }
        return ok;
    };
}

#if defined(KQ_BENCH_FREEIMAGE)
Run FreeImageLoad(const PageFile& f) {
    return [f] {
        FIBITMAP* bitmap = FreeImage_Load(FIF_BMP, f.path.c_str(), 0);
        if (bitmap == nullptr) return false;
        FreeImage_Unload(bitmap);
        return true;
    };
}
#endif

#if defined(KQ_BENCH_STB)
Run StbLoad(const PageFile& f) {
    return [f] {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load(f.path.c_str(), &w, &h, &n, 0);
        if (pixels == nullptr) return false;
        stbi_image_free(pixels);
        return true;
    };
}
#endif

// Peak resident memory of one fresh read beyond what the process held before it and beyond
// the blocks it holds (the block it hands back; for a run-length page also the compressed block
// it expands), measured in a process of its own (this program, run with --peak); and how much
// of that is library code that the read ran for the first time in the process (clean pages of
// the libraries' files, shared and never held by a read).
struct Peak {
    long extraKiB = -1;
    long codeKiB = -1;
};

Peak PeakExtra(const PageFile& f) {
    const bool runLength = f.kind == PageKind::kRle4 || f.kind == PageKind::kRle8;
    const uint64_t blocks = f.pixelBytes + (runLength ? f.storedBytes : 0);
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak '" + f.path +
                                "' " + std::to_string(f.page) + " " +
                                std::to_string(ModeOf(f.kind)) + " " + std::to_string(blocks);
    FILE* child = popen(command.c_str(), "r");
    Peak peak;
    if (child == nullptr || std::fscanf(child, "%ld %ld", &peak.extraKiB, &peak.codeKiB) != 2) {
        peak = Peak{};
    }
    if (child != nullptr) pclose(child);
    return peak;
}

// A field of /proc/self/status, in KiB.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
    }
    return 0;
}

int MeasurePeak(char** argv) {
    Host host;
    const WORD page = static_cast<WORD>(std::atoi(argv[3]));
    const WORD mode = static_cast<WORD>(std::atoi(argv[4]));
    WORD result = 0;
    // A first read that is refused before any block is allocated brings the library's code in
    // (page 1 in the other mode; in the containers, page 1 is a small 1-bit page); the
    // high-water mark then starts again from here.
    const WORD refusedMode = page > 1 || mode != MODE_DIB ? MODE_DIB : MODE_BILEVEL;
    KqReadImageA(argv[2], host.Holder(), 1, nullptr, refusedMode, &result);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmHWM:");
    const long codeBefore = StatusKiB("RssFile:");
    KqReadImageA(argv[2], host.Holder(), page, nullptr, mode, &result);
    const long block = static_cast<long>(std::atoll(argv[5]) / 1024);
    std::printf("%ld %ld\n", StatusKiB("VmHWM:") - before - block,
                StatusKiB("RssFile:") - codeBefore);
    return 0;
}

// A row of the table. Every ratio is measured as a pair, the two runs taken in turn in one
// loop, so that a burst of load on the machine slows both alike, and so that no third run
// (a peer's allocations, a limit that streams a large block through the caches) changes the
// conditions of one side. Ratios are "n/a" (negative) where a run failed.
struct Row {
    std::string name;
    double megabytes;
    double oursSeconds;
    double overLimit, overHugeLimit, overReusedLimit;  // ours ÷ each limit
    double nullTarget, keptBlocks;                     // each of ours ÷ our read
    std::optional<double> overFreeImage, freeImageOverReused, overStb;
    int reports;
    Peak peak;
};

std::string Ratio(double ratio) {
    if (ratio <= 0) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

std::string Speed(double megabytes, double seconds) {
    if (seconds <= 0) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", megabytes / seconds);
    return text;
}

std::string RowName(const PageFile& f) {
    return std::string(kqbench::KindName(f.kind)) + ", " + std::to_string(f.dpi) + " dpi, " +
           f.layout;
}

// `a` ÷ `b`, the two taken in turn; the fastest `a` goes to `aSeconds` when asked for.
double RatioInTurn(const Run& a, const Run& b, double* aSeconds = nullptr) {
    const std::vector<double> best = BestSecondsInTurn({a, b});
    if (aSeconds != nullptr) *aSeconds = best[0];
    return best[0] > 0 && best[1] > 0 ? best[0] / best[1] : -1;
}

int CountReports(const PageFile& f) {
    g_reports = 0;
    Host host;
    WORD result = 0;
    KqReadImageA(f.path.c_str(), host.Holder(), f.page, CountReport, ModeOf(f.kind), &result);
    return g_reports;
}

Row Measure(const PageFile& f) {
    Row row{};
    row.name = RowName(f);
    row.megabytes = static_cast<double>(f.pixelBytes) / 1e6;
    row.reports = CountReports(f);
    const std::vector<Run> ours = OurReads(f);
    const Run& read = ours[0];
    row.overLimit = RatioInTurn(read, Limit(f, Memory::kFresh), &row.oursSeconds);
    row.overHugeLimit = RatioInTurn(read, Limit(f, Memory::kFreshHuge));
    row.overReusedLimit = RatioInTurn(read, Limit(f, Memory::kReused));
    row.nullTarget = RatioInTurn(ours[1], read);
    row.keptBlocks = RatioInTurn(ours[2], read);
    if (f.layout == "plain") {
#if defined(KQ_BENCH_FREEIMAGE)
        const double overFreeImage = RatioInTurn(read, FreeImageLoad(f));
        row.overFreeImage = overFreeImage;
        // FreeImage ÷ limit = (ours ÷ limit) ÷ (ours ÷ FreeImage), each from its own pair.
        row.freeImageOverReused =
            overFreeImage > 0 && row.overReusedLimit > 0 ? row.overReusedLimit / overFreeImage : -1;
#endif
#if defined(KQ_BENCH_STB)
        row.overStb = RatioInTurn(read, StbLoad(f));
#endif
    }
    row.peak = PeakExtra(f);
    return row;
}

std::string Table(const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "| Page | MB | ours MB/s | ours ÷ limit | ours ÷ huge-page limit | ours ÷ reused limit"
           " | null callback ÷ callback | kept blocks ÷ fresh | ours ÷ FreeImage"
           " | FreeImage ÷ reused limit | ours ÷ stb_image | reports"
           " | peak beyond its blocks (KiB) | of it, library code (KiB) |\n"
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    const auto optional = [](const std::optional<double>& ratio) {
        return ratio ? Ratio(*ratio) : std::string();
    };
    for (const Row& r : rows) {
        char mb[16];
        std::snprintf(mb, sizeof mb, "%.1f", r.megabytes);
        out << "| " << r.name << " | " << mb << " | " << Speed(r.megabytes, r.oursSeconds) << " | "
            << Ratio(r.overLimit) << " | " << Ratio(r.overHugeLimit) << " | "
            << Ratio(r.overReusedLimit) << " | " << Ratio(r.nullTarget) << " | "
            << Ratio(r.keptBlocks) << " | " << optional(r.overFreeImage) << " | "
            << optional(r.freeImageOverReused) << " | " << optional(r.overStb) << " | " << r.reports
            << " | " << r.peak.extraKiB << " | " << r.peak.codeKiB << " |\n";
    }
    return out.str();
}

// The rows as tab-separated values, a header line first; a ratio that was not measured is
// empty, one whose run failed is -1.
std::string Values(const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "page\tmegabytes\tours_ms\tover_limit\tover_huge_limit\tover_reused_limit"
           "\tover_freeimage\tfreeimage_over_reused\tover_stb\treports\tpeak_extra_kib"
           "\tpeak_code_kib\n";
    const auto optional = [](const std::optional<double>& ratio) {
        return ratio ? std::to_string(*ratio) : std::string();
    };
    for (const Row& r : rows) {
        out << r.name << '\t' << r.megabytes << '\t' << r.oursSeconds * 1e3 << '\t' << r.overLimit
            << '\t' << r.overHugeLimit << '\t' << r.overReusedLimit << '\t'
            << optional(r.overFreeImage) << '\t' << optional(r.freeImageOverReused) << '\t'
            << optional(r.overStb) << '\t' << r.reports << '\t' << r.peak.extraKiB << '\t'
            << r.peak.codeKiB << '\n';
    }
    return out.str();
}

// The information query on a container of many pages against reading 25 bytes per page with
// a seek.
std::string ManyPages(const std::string& folder, int count) {
    const std::string path = kqbench::WriteManyPageContainer(folder, count);
    const uint64_t pageBytes = std::filesystem::file_size(path) / static_cast<uint64_t>(count);
    const std::vector<double> best = BestSecondsInTurn({
        [&] {
            ImageInf info{};
            WORD result = 0;
            return GetImageInf(path.c_str(), &info, &result) && info.wPageCount == count;
        },
        [&] {
            const int fd = open(path.c_str(), O_RDONLY);
            uint8_t bytes[25];
            bool ok = fd >= 0;
            for (int i = 0; ok && i < count; ++i) {
                ok = pread(fd, bytes, sizeof bytes, static_cast<off_t>(i * pageBytes)) == 25;
            }
            if (fd >= 0) close(fd);
            return ok;
        },
    });
    const double ours = best[0], limit = best[1];
    char line[200];
    std::snprintf(line, sizeof line,
                  "GetImageInf on %d pages: %.2f ms; 25 bytes per page with a seek: %.2f ms; "
                  "ratio %.2f\n",
                  count, ours * 1e3, limit * 1e3, ours / limit);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--peak") == 0) return MeasurePeak(argv);
    bool smoke = false;
    std::string markdown, values, only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
        if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) markdown = argv[++i];
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        if (std::strcmp(argv[i], "--tsv") == 0 && i + 1 < argc) values = argv[++i];
    }
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("kq-bench-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    std::vector<Row> rows;
    const std::vector<int> resolutions = smoke ? std::vector<int>{30} : std::vector<int>{300, 600};
    for (const int dpi : resolutions) {
        for (const PageKind kind : {PageKind::kBilevel, PageKind::kGrey8, PageKind::kRle8,
                                    PageKind::kRle4, PageKind::kColour24}) {
            for (const PageFile& f : kqbench::WritePageFiles(folder, kind, dpi)) {
                if (RowName(f).find(only) == std::string::npos) continue;
                rows.push_back(Measure(f));
                std::fprintf(stderr, "measured %s\n", rows.back().name.c_str());
            }
        }
    }
    const std::string report = Table(rows) + "\n" + ManyPages(folder, smoke ? 100 : 10000);
    std::filesystem::remove_all(folder);
    std::printf("%s", report.c_str());
    if (!markdown.empty()) std::ofstream(markdown) << report;
    if (!values.empty()) std::ofstream(values) << Values(rows);
    return 0;
}
