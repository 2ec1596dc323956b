// SPDX-License-Identifier: MIT
// What the kqbmp fuzz targets share: the input as a file the tool can open by its name.
// (scripts/fuzz closes their standard output and error: the tool prints what it finds.)
#ifndef KQBITMAPIO_FUZZ_TOOL_INPUT_H
#define KQBITMAPIO_FUZZ_TOOL_INPUT_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kqfuzz {

// The scratch files made so far, removed when the process exits: -fork starts a process for
// every job, and each would leave its files behind in memory.
inline std::vector<std::string>& ScratchFiles() {
    static std::vector<std::string> files;
    return files;
}

inline void RemoveScratchFiles() {
    for (const std::string& file : ScratchFiles()) std::remove(file.c_str());
}

// A file in memory-backed storage, one per process and name.
inline std::string ScratchPath(const char* name) {
    if (ScratchFiles().empty()) std::atexit(RemoveScratchFiles);
    ScratchFiles().push_back("/dev/shm/kqbmp-fuzz-" + std::to_string(getpid()) + "-" + name);
    return ScratchFiles().back();
}

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFile(path, bytes.data(), bytes.size());
}

}  // namespace kqfuzz

#endif  // KQBITMAPIO_FUZZ_TOOL_INPUT_H
