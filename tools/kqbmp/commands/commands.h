// SPDX-License-Identifier: MIT
// The kqbmp subcommands. Each takes the arguments after its name and returns the exit status.
#ifndef KQBMP_COMMANDS_H
#define KQBMP_COMMANDS_H

#include "cli/cli_support.h"

namespace kqbmp {

struct Command {
    const char* name;
    const char* usage;  // printed by --help and after a usage error
    int (*run)(Arguments& arguments);
};

int RunInfo(Arguments& arguments);
int RunRead(Arguments& arguments);
int RunExtract(Arguments& arguments);
int RunPack(Arguments& arguments);
int RunCheck(Arguments& arguments);

extern const Command kCommands[5];

}  // namespace kqbmp

#endif  // KQBMP_COMMANDS_H
