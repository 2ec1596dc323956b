// kqbmp pack: a page container from plain BMP files.
#include <string>

#include "commands.h"
#include "container_packer.h"

namespace kqbmp {

// Packs each source in command-line order and joins the pages in memory. The output is written
// once, after every source has packed, so a source that fails leaves any existing output file as
// it was.
int RunPack(Arguments& arguments) {
    const bool mark1 = arguments.Flag("--mark1");
    std::string output;
    std::vector<std::string> sources;
    if (!arguments.Value("--output", "-o", &output) || !arguments.Rest(&sources) ||
        output.empty() || sources.empty()) {
        Complain("pack takes -o OUT and at least one PAGE.bmp");
        return kExitUsage;
    }
    Bytes container;
    for (const std::string& path : sources) {
        Bytes source, page;
        std::string why;
        if (!ReadWhole(path, &source)) {
            Complain("cannot read " + path);
            return kExitFailed;
        }
        if (!PackPage(source, mark1, &page, &why)) {
            Complain("cannot pack " + path + ": " + why);
            return kExitFailed;
        }
        // Each page brings its own mark, so the container is simply the pages laid end to end.
        container.insert(container.end(), page.begin(), page.end());
    }
    if (!WriteWhole(output, container)) {
        Complain("cannot write " + output);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace kqbmp
