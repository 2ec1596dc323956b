// SPDX-License-Identifier: MIT
// kqbmp pack: a page container from BMP, PNG, TIFF and PBM/PGM/PPM files.
#include <string>

#include "commands/commands.h"
#include "container_format.h"
#include "packing/container_packer.h"
#include "packing/source_packing.h"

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
    const std::string tooMany = "a container holds at most " +
                                std::to_string(kq::kMostContainerPages) +
                                " pages; nothing is written";
    if (sources.size() > kq::kMostContainerPages) {
        Complain("cannot pack " + std::to_string(sources.size()) + " sources: " + tooMany);
        return kExitFailed;
    }
    Bytes container;
    size_t pages = 0;
    for (const std::string& path : sources) {
        Bytes source;
        std::string why;
        if (!ReadWhole(path, &source, &why)) {
            Complain("cannot read " + path + ": " + why);
            return kExitFailed;
        }
        PackedSource packed;
        const bool ok = PackSource(path, source, choices, &packed, &why);
        for (const std::string& warning : packed.warnings) {
            Complain("warning: " + path + ", " + warning);
        }
        if (!ok) {
            Complain("cannot pack " + path + ": " + why);
            return kExitFailed;
        }
        pages += packed.pages.size();
        if (pages > kq::kMostContainerPages) {
            Complain("cannot pack " + path + ": its pages bring the count to " +
                     std::to_string(pages) + ", and " + tooMany);
            return kExitFailed;
        }
        for (const Bytes& page : packed.pages)
            container.insert(container.end(), page.begin(), page.end());
    }
    std::string why;
    if (!WriteWhole(output, container, &why)) {
        Complain("cannot write " + output + ": " + why);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace kqbmp
