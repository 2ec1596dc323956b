// SPDX-License-Identifier: MIT
// kqbmp: shows what BMP files and page containers hold, turns their pages into pictures (BMP,
// PBM, PNG, TIFF), and packs pictures of those kinds and PGM/PPM into a container. It reads pages
// only through the library's exports.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/version_report.h"
#include "system/standard_streams.h"
#include "system/system_names.h"
#include "system/temporary_files.h"

namespace kqbmp {

#if KQBMP_PNG_AND_TIFF
// Turns the command line into a call of one subcommand. The entry point for the platform passes
// the arguments to RunTool, which answers help and version requests itself, or looks the first
// word up in kCommands and runs that entry with the words after it. The macros here adapt the help
// to the build, naming just the formats and codecs it was compiled with. They must stay string
// literals, because the usage texts join them to their neighbours at compile time.
#define KQBMP_OUTPUTS ".bmp, .pbm (bilevel pages), .png, .tif or .tiff"
#define KQBMP_FORMATS "bmp|pbm|png|tiff"
#define KQBMP_SOURCES "BMP, PNG, TIFF (every page), JPEG, PBM, PGM or PPM"
#if defined(_WIN32)
#define KQBMP_CODECS "PNG, TIFF and JPEG go through the Windows Imaging Component (WIC).\n"
#else
#define KQBMP_CODECS "PNG, TIFF and JPEG go through libpng, libtiff and libjpeg-turbo.\n"
#endif
#else
// Without the codecs the help offers only the formats that need no outside library.
#define KQBMP_OUTPUTS ".bmp or .pbm (bilevel pages)"
#define KQBMP_FORMATS "bmp|pbm"
#define KQBMP_SOURCES "BMP, PBM, PGM or PPM"
#define KQBMP_CODECS                                                                             \
    "This kqbmp is built without libpng, libtiff and libjpeg: it neither reads nor writes PNG\n" \
    "and TIFF, nor reads JPEG.\n"
#endif

// The size is repeated in commands.h and must change with it when a command is added. A size
// larger than the number of entries would leave null names and usages, which PrintUsage and the
// lookup in RunTool would then read. The order here is the order in the help.
const Command kCommands[5] = {
    {"info",
     "kqbmp info [--pages] [--json] FILE...\n"
     "  the kind of each file, its page count, and page 1 (--pages: every page, from its\n"
     "  headers); warns on stderr of pages that read here unlike in other programs",
     RunInfo},
    {"check",
     "kqbmp check [--json] FILE...\n"
     "  every page of every file with its findings: where this library's reading differs\n"
     "  from what the file means (how other programs show it); exit 0 when there is none",
     RunCheck},
    {"read",
     "kqbmp read FILE [-p PAGE] [--mode dib|bilevel|auto] [-o OUT] [--quiet]\n"
     "  one page; OUT ends in " KQBMP_OUTPUTS "; without -o, a summary",
     RunRead},
    {"extract",
     "kqbmp extract FILE -o DIR [--format " KQBMP_FORMATS "] [--pbm] [--quiet] [-j N]\n"
     "  every page into DIR as page-001.bmp, page-002.bmp, ... or in the --format asked\n"
     "  (--pbm is --format pbm, which writes bilevel pages as .pbm and the others as .bmp)\n"
     "    -j N         pages read and written on N threads (default: one a core), with the\n"
     "                 same files and messages as on one; no progress bar with more than one",
     RunExtract},
    {"pack",
     "kqbmp pack -o OUT SOURCE... [--mark1] [--rle] [--depth 4] [--flatten] [--normalize] [-j N]\n"
     "  a page container from " KQBMP_SOURCES " files, every page at the\n"
     "  nearest depth the library reads back exactly, its resolution kept (72 dpi if none)\n"
     "    --rle        8- and 4-bit pages run-length encoded (RLE8, RLE4)\n"
     "    --depth 4    grey and palette pages of 16 entries or fewer as 4-bit pages\n"
     "    --flatten    transparency laid over white, 16-bit samples reduced to 8\n"
     "    --normalize  BMP pages that read here unlike elsewhere are stored as other\n"
     "                 programs show them, where that can be done (it says what cannot)\n"
     "    -j N         sources and TIFF pages decoded on N threads (default: one a core), the\n"
     "                 container and messages the same as on one",
     RunPack},
};

}  // namespace kqbmp

namespace {

// The text is put together first and written in one call; the codec line ends in its own newline.
void PrintUsage(FILE* out) {
    std::string text = "usage:\n";
    for (const kqbmp::Command& c : kqbmp::kCommands) text += std::string(c.usage) + "\n";
    text += "kqbmp --version\n  the versions of kqbmp, the library and the codecs\n";
    kqbmp::WriteText(out, text + KQBMP_CODECS);
}

// Text that went to standard output only counts when it arrived (a full disk, a closed pipe).
int PrintedToStandardOutput() {
    // A non-zero result is an errno value, which strerror puts into words; the exit status then
    // fails even though the text was produced.
    const int error = kqbmp::FinishStandardOutput();
    if (error == 0) return kqbmp::kExitOk;
    kqbmp::Complain(std::string("cannot write to standard output: ") + std::strerror(error));
    return kqbmp::kExitFailed;
}

// The tool on its command line, in UTF-8.
int RunTool(const std::vector<std::string>& line) {
    // Set up before any command runs, so that it is in place by the time one makes a temporary
    // file.
    kqbmp::RemoveTemporaryFilesOnSignals();
    // The size is tested first, which keeps line[1] in range. A missing command is a usage error
    // on stderr, while help that was asked for goes to stdout and succeeds if it arrives.
    if (line.size() < 2 || line[1] == "--help" || line[1] == "-h") {
        if (line.size() < 2) {
            PrintUsage(stderr);
            return kqbmp::kExitUsage;
        }
        PrintUsage(stdout);
        return PrintedToStandardOutput();
    }
    if (line[1] == "--version") {
        kqbmp::PrintVersion(stdout);
        return PrintedToStandardOutput();
    }
    for (const kqbmp::Command& c : kqbmp::kCommands) {
        if (line[1] != c.name) continue;
        // Index 2 skips the program's name and the command: for "kqbmp info --json a.bmp" the
        // arguments start at "--json".
        kqbmp::Arguments arguments(line, 2);
        // Checked before the command runs, so "kqbmp pack --help" works without the -o that pack
        // insists on.
        if (arguments.Flag("--help", "-h")) {
            kqbmp::Printf("usage: %s\n", c.usage);
            return PrintedToStandardOutput();
        }
        return kqbmp::RunCommand(c.run, arguments);
    }
    // Reached only when no name in the table equals the word exactly.
    kqbmp::Complain("unknown command " + line[1]);
    PrintUsage(stderr);
    return kqbmp::kExitUsage;
}

}  // namespace

#if defined(_WIN32)
// Windows hands the command line over in UTF-16; the narrow one loses what the code page lacks.
int wmain(int argc, wchar_t** argv) {
    // Converting here lets the rest of the tool work on UTF-8 strings alone.
    return RunTool(kqbmp::Utf8Arguments(argc, argv));
}
#else
// The range stops at argc, leaving out the null pointer that ends argv.
int main(int argc, char** argv) {
    return RunTool(std::vector<std::string>(argv, argv + argc));
}
#endif
