// kqbmp: shows what BMP files and page containers hold, turns their pages into pictures, and
// packs plain BMP files into a container. It reads pages only through the library's exports.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"

namespace kqbmp {

// Runs the command named by the first argument. The table serves both the usage text and the
// lookup in main, so a command added here appears in both. Its size must match its entries,
// because a missing one would leave a null name for strcmp.
const Command kCommands[4] = {
    {"info",
     "kqbmp info [--pages] [--json] FILE...\n"
     "  the kind of each file, its page count, and page 1 (--pages: every page)",
     RunInfo},
    {"read",
     "kqbmp read FILE [-p PAGE] [--mode dib|bilevel|auto] [-o OUT] [--quiet]\n"
     "  one page; OUT is a .bmp (or .pbm for bilevel rows); without -o, a summary",
     RunRead},
    {"extract",
     "kqbmp extract FILE -o DIR [--pbm] [--quiet]\n"
     "  every page into DIR as page-001.bmp, page-002.bmp, ...",
     RunExtract},
    {"pack",
     "kqbmp pack -o OUT PAGE.bmp... [--mark1]\n"
     "  a page container whose pages read back exactly as the plain files do",
     RunPack},
};

}  // namespace kqbmp

namespace {

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const kqbmp::Command& c : kqbmp::kCommands) std::fprintf(out, "%s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, since argv[1] is null without arguments. Bare kqbmp is a usage
    // error on stderr; asked-for help goes to stdout and succeeds.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? kqbmp::kExitUsage : kqbmp::kExitOk;
    }
    for (const kqbmp::Command& c : kqbmp::kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // Index 2 skips the program and command names.
        kqbmp::Arguments arguments(argc, argv, 2);
        // Help is answered before the command runs, so it needs none of the command's required
        // arguments.
        if (arguments.Flag("--help", "-h")) {
            std::printf("usage: %s\n", c.usage);
            return kqbmp::kExitOk;
        }
        return c.run(arguments);
    }
    kqbmp::Complain(std::string("unknown command ") + argv[1]);
    PrintUsage(stderr);
    return kqbmp::kExitUsage;
}
