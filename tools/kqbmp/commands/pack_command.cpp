// SPDX-License-Identifier: MIT
// kqbmp pack: a page container from BMP, PNG, TIFF and PBM/PGM/PPM files.
#include <algorithm>
#include <string>

#include "commands/commands.h"
#include "packing/container_packer.h"
#include "packing/source_packing.h"
#include "system/output_files.h"

namespace kqbmp {

int RunPack(Arguments& arguments) {
    PackChoices choices;
    choices.mark1 = arguments.Flag("--mark1");
    choices.bmp.runLength = arguments.Flag("--rle");
    choices.normalize = arguments.Flag("--normalize");
    choices.source.flatten = arguments.Flag("--flatten");
    std::string output, depth = "8";
    std::vector<std::string> sources;
    if (!arguments.Value("--output", "-o", &output) ||
        !arguments.Value("--depth", nullptr, &depth) || !arguments.Rest(&sources) ||
        output.empty() || sources.empty()) {
        Complain("pack takes -o OUT and at least one source file");
        return kExitUsage;
    }
    if (depth != "4" && depth != "8") {
        Complain("--depth takes 4 or 8");
        return kExitUsage;
    }
    choices.bmp.depth4 = depth == "4";
    const std::string tooMany = "a container holds at most " + std::to_string(kMostContainerPages) +
                                " pages; nothing is written";
    if (sources.size() > kMostContainerPages) {
        Complain("cannot pack " + std::to_string(sources.size()) + " sources: " + tooMany);
        return kExitFailed;
    }
    // Each page goes to the output as it is made. A failure to write is kept and reported
    // where a whole write would have failed, once every source is packed; a source that cannot
    // be packed ends the command, and the output, never finished, leaves nothing behind.
    StreamedOutput container(output);
    size_t pages = 0;
    size_t sourcePages = 0;  // the pages the source being packed gives
    bool tooManyPages = false;
    PackedSource packed;
    packed.expect = [&](size_t count, std::string*) {
        sourcePages = count;
        tooManyPages = pages + count > kMostContainerPages;
        return !tooManyPages;
    };
    packed.take = [&](Bytes&& page, std::string*) {
        sourcePages = std::max<size_t>(sourcePages, 1);
        tooManyPages = pages >= kMostContainerPages;
        if (tooManyPages) return false;
        ++pages;
        container.Append(page);
        return true;
    };
    for (const std::string& path : sources) {
        Bytes source;
        std::string why;
        if (!ReadWhole(path, &source, &why)) {
            Complain("cannot read " + path + ": " + why);
            return kExitFailed;
        }
        const size_t pagesBefore = pages;
        sourcePages = 0;
        packed.warnings.clear();
        const bool ok = PackSource(path, source, choices, &packed, &why);
        for (const std::string& warning : packed.warnings) {
            Complain("warning: " + path + ", " + warning);
        }
        if (!ok && tooManyPages) {
            Complain("cannot pack " + path + ": its pages bring the count to " +
                     std::to_string(pagesBefore + sourcePages) + ", and " + tooMany);
            return kExitFailed;
        }
        if (!ok) {
            Complain("cannot pack " + path + ": " + why);
            return kExitFailed;
        }
    }
    std::string why;
    if (!container.Finish(&why)) {
        Complain("cannot write " + output + ": " + why);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace kqbmp
