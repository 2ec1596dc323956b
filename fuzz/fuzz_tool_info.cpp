// SPDX-License-Identifier: MIT
// kqbmp info and check of any bytes, as a user runs them: info plain, --pages and --json, and
// check. What they cost must follow the file, not what its headers promise (scripts/fuzz sets
// a malloc limit).
#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tool_input.h"

namespace {

void Run(int (*command)(kqbmp::Arguments&), const std::vector<std::string>& words) {
    kqbmp::Arguments arguments(words, 2);
    command(arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = kqfuzz::ScratchPath("file");
    if (!kqfuzz::WriteFile(path, data, size)) return 0;
    Run(kqbmp::RunInfo, {"kqbmp", "info", path});
    Run(kqbmp::RunInfo, {"kqbmp", "info", "--pages", path});
    Run(kqbmp::RunInfo, {"kqbmp", "info", "--pages", "--json", path});
    Run(kqbmp::RunCheck, {"kqbmp", "check", "--json", path});
    return 0;
}
