// What the kqbmp fuzz targets share: the input as a file the tool can open by its name.
// (scripts/fuzz closes their standard output and error: the tool prints what it finds.)
#ifndef KQBITMAPIO_FUZZ_TOOL_INPUT_H
#define KQBITMAPIO_FUZZ_TOOL_INPUT_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kqfuzz {

// A file in memory-backed storage, one per process and name.
inline std::string ScratchPath(const char* name) {
    return "/dev/shm/kqbmp-fuzz-" + std::to_string(getpid()) + "-" + name;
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
