// SPDX-License-Identifier: MIT
// kqbmp pack: a page container from BMP, PNG, TIFF and PBM/PGM/PPM files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "commands/commands.h"
#include "container_format.h"
#include "packing/container_packer.h"
#include "packing/source_packing.h"
#include "system/ordered_work.h"
#include "system/output_files.h"
#include "system/system_names.h"
#include "system/temporary_files.h"

namespace kqbmp {
namespace {

// A source read and packed, unless it is a TIFF file: a TIFF's pages are packed as they are
// decoded from the file, on the threads, once its turn comes, so that a file of many pages is
// never held whole, as bytes or as pages.
struct SourceWork {
    bool read = false;
    Bytes bytes;
    bool packLater = false;  // a TIFF file
    bool packed = false;
    std::string why;
    PackedSource pages;
};

// The pages written so far, and whether a source brought them past what a container holds.
struct PageTally {
    size_t pages = 0;
    size_t sourcePages = 0;  // the pages the source being packed gives
    bool tooMany = false;

    bool Expect(size_t count) {
        sourcePages = count;
        tooMany = pages + count > kq::kMostContainerPages;
        return !tooMany;
    }
};

// Whether the file begins as a TIFF file does; false too when it cannot be read, which reading
// it whole then reports.
bool BeginsAsTiff(const std::string& path) {
    FILE* in = OpenFile(path, "rb");
    if (in == nullptr) return false;
    Bytes first(8);
    first.resize(std::fread(first.data(), 1, first.size(), in));
    std::fclose(in);
    return SniffSource(first) == SourceFormat::kTiff;
}

SourceWork ReadAndPack(const std::string& path, const PackChoices& choices) {
    SourceWork work;
    work.packLater = BeginsAsTiff(path);
    if (work.packLater) {
        work.read = true;
        return work;
    }
    work.read = ReadWhole(path, &work.bytes, &work.why);
    if (!work.read) return work;
    work.packed = PackSource(path, work.bytes, choices, &work.pages, &work.why);
    work.bytes.clear();
    work.bytes.shrink_to_fit();
    return work;
}

}  // namespace

int RunPack(Arguments& arguments) {
    PackChoices choices;
    choices.mark1 = arguments.Flag("--mark1");
    choices.bmp.runLength = arguments.Flag("--rle");
    choices.normalize = arguments.Flag("--normalize");
    choices.source.flatten = arguments.Flag("--flatten");
    std::string output, depth = "8";
    if (!arguments.Value("--output", "-o", &output)) {
        ComplainOfMissingValue(arguments, "the container to write");
        return kExitUsage;
    }
    if (!arguments.Value("--depth", nullptr, &depth)) {
        ComplainOfMissingValue(arguments, "4 or 8");
        return kExitUsage;
    }
    size_t jobs = 1;
    if (!JobsOption(arguments, &jobs)) return kExitUsage;
    std::vector<std::string> sources;
    if (!arguments.Rest(&sources)) return kExitUsage;
    if (output.empty() || sources.empty()) {
        Complain(output.empty() ? "pack needs -o OUT, the container to write"
                                : "pack needs at least one source file");
        return kExitUsage;
    }
    if (depth != "4" && depth != "8") {
        Complain("--depth takes 4 or 8, not " + depth);
        return kExitUsage;
    }
    choices.bmp.depth4 = depth == "4";
    const std::string tooMany = "a container holds at most " +
                                std::to_string(kq::kMostContainerPages) +
                                " pages; nothing is written";
    if (sources.size() > kq::kMostContainerPages) {
        Complain("cannot pack " + std::to_string(sources.size()) + " sources: " + tooMany);
        return kExitFailed;
    }
    // Each page goes to the output as it is made. A failure to write is kept and reported
    // where a whole write would have failed, once every source is packed; a source that cannot
    // be packed ends the command, and the output, never finished, leaves nothing behind.
    StreamedOutput container(output);
    PageTally tally;
    PackChoices tiffChoices = choices;
    tiffChoices.source.threads = jobs;
    const auto packTiff = [&](const std::string& path, SourceWork* work) {
        work->pages.expect = [&tally](size_t count, std::string*) { return tally.Expect(count); };
        work->pages.take = [&](Bytes&& page, std::string*) {
            ++tally.pages;
            container.Append(page);
            return true;
        };
        FILE* stream = OpenFile(path, "rb");
        if (stream == nullptr) {
            work->read = false;
            work->why = std::strerror(errno);
            return;
        }
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(SystemPath(path), error);
        work->packed = !error && PackTiffFile(stream, size, tiffChoices, &work->pages, &work->why);
        if (error) work->why = error.message();
        std::fclose(stream);
    };
    int status = kExitOk;
    const std::function<SourceWork(size_t)> work = [&](size_t i) {
        return ReadAndPack(sources[i], choices);
    };
    const std::function<bool(size_t, SourceWork&)> finish = [&](size_t i, SourceWork& done) {
        const std::string& path = sources[i];
        status = kExitFailed;
        if (!done.read) {
            Complain("cannot read " + ShownName(path) + ": " + done.why);
            return false;
        }
        const size_t pagesBefore = tally.pages;
        tally.tooMany = false;
        if (done.packLater) packTiff(path, &done);
        if (!done.read) {
            Complain("cannot read " + ShownName(path) + ": " + done.why);
            return false;
        }
        for (const std::string& warning : done.pages.warnings) {
            Complain("warning: " + ShownName(path) + ", " + warning);
        }
        if (done.packed && !done.packLater) done.packed = tally.Expect(done.pages.pages.size());
        if (!done.packed && tally.tooMany) {
            Complain("cannot pack " + ShownName(path) + ": its pages bring the count to " +
                     std::to_string(pagesBefore + tally.sourcePages) + ", and " + tooMany);
            return false;
        }
        if (!done.packed) {
            Complain("cannot pack " + ShownName(path) + ": " + done.why);
            return false;
        }
        for (const Bytes& page : done.pages.pages) container.Append(page);
        tally.pages += done.pages.pages.size();
        status = kExitOk;
        return true;
    };
    DoInOrder<SourceWork>(sources.size(), jobs, work, finish);
    if (status != kExitOk) return status;
    std::string why;
    if (!container.Finish(&why)) {
        Complain("cannot write " + output + ": " + why);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace kqbmp
