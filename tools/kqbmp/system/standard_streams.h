// SPDX-License-Identifier: MIT
// Standard input and output as files. The library reads a file by its name and seeks in it,
// so standard input ("-") and any other pipe named as an input is copied to a temporary file
// first, removed when the tool ends. Every write to standard output is checked: output that
// does not arrive whole is a failure.
#ifndef KQBMP_STANDARD_STREAMS_H
#define KQBMP_STANDARD_STREAMS_H

#include <string>

#include "system/bytes.h"

namespace kqbmp {

// The name to open for the input `name`: itself, or for "-" and pipes a seekable copy of what
// they hold. False with the reason.
bool SeekableInput(const std::string& name, std::string* path, std::string* why);

// Writes `bytes` to standard output and flushes it: 0, or the system's reason.
int WriteToStandardOutput(const Bytes& bytes);

// Flushes and closes standard output: 0, or the system's reason for losing some of it.
int FinishStandardOutput();

}  // namespace kqbmp

#endif  // KQBMP_STANDARD_STREAMS_H
