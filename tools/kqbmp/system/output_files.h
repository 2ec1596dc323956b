// SPDX-License-Identifier: MIT
// Files the tool writes, which appear whole or not at all. A file is written under a temporary
// name that no other process can have (created exclusively beside the output) and renamed into
// place. Over an existing output it keeps what the user set up: a symbolic link stays a link
// (the file it points at is replaced) and the file's permissions stay.
#ifndef KQBMP_OUTPUT_FILES_H
#define KQBMP_OUTPUT_FILES_H

#include <cstdio>
#include <filesystem>
#include <string>

#include "system/bytes.h"

namespace kqbmp {

// Writes `bytes` as the file `path`; "-" is standard output. False with the system's reason.
bool WriteOutputFile(const std::string& path, const Bytes& bytes, std::string* why);

// A new file in `folder` whose name is `stem`, a part no file had, and `suffix`: created
// exclusively (mkstemps; CREATE_NEW on Windows), open for writing, readable by the owner only
// until its permissions are set. Its name in `*name`; null with errno set.
FILE* CreateUniqueFile(const std::filesystem::path& folder, const std::string& stem,
                       const std::string& suffix, std::string* name);

}  // namespace kqbmp

#endif  // KQBMP_OUTPUT_FILES_H
