// SPDX-License-Identifier: MIT
// kqbmp --version: what this kqbmp is and what it was built with.
#ifndef KQBMP_VERSION_REPORT_H
#define KQBMP_VERSION_REPORT_H

#include <cstdio>

namespace kqbmp {

// The tool's and the library's version, and the picture formats with the codec libraries
// that read and write them, as loaded at run time.
void PrintVersion(FILE* out);

}  // namespace kqbmp

#endif  // KQBMP_VERSION_REPORT_H
