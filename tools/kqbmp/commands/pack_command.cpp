// SPDX-License-Identifier: MIT
// kqbmp pack: a page container from BMP, PNG, TIFF and PBM/PGM/PPM files.
#include <string>

#include "commands/commands.h"
#include "container_format.h"
#include "packing/container_packer.h"
#include "packing/source_packing.h"
#include "system/temporary_files.h"

namespace kqbmp {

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
    Bytes container;
    size_t pages = 0;
    for (const std::string& path : sources) {
        const std::string shown = ShownName(path);
        Bytes source;
        std::string why;
        if (!ReadWhole(path, &source, &why)) {
            Complain("cannot read " + shown + ": " + why);
            return kExitFailed;
        }
        PackedSource packed;
        const bool ok = PackSource(path, source, choices, &packed, &why);
        for (const std::string& warning : packed.warnings) {
            Complain("warning: " + shown + ", " + warning);
        }
        if (!ok) {
            Complain("cannot pack " + shown + ": " + why);
            return kExitFailed;
        }
        pages += packed.pages.size();
        if (pages > kq::kMostContainerPages) {
            Complain("cannot pack " + shown + ": its pages bring the count to " +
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
