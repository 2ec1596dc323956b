// kqbmp info of any bytes, as a user runs it: plain, --pages and --json. What it costs must
// follow the file, not what its headers promise (scripts/fuzz sets a malloc limit).
#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "tool_input.h"

namespace {

void Run(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    kqbmp::Arguments arguments(static_cast<int>(argv.size()), argv.data(), 2);
    kqbmp::RunInfo(arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = kqfuzz::ScratchPath("file");
    if (!kqfuzz::WriteFile(path, data, size)) return 0;
    Run({"kqbmp", "info", path});
    Run({"kqbmp", "info", "--pages", path});
    Run({"kqbmp", "info", "--pages", "--json", path});
    return 0;
}
