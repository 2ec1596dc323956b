// SPDX-License-Identifier: MIT
// A fuzz target's code without libFuzzer: every file named, and every file of a folder named,
// handed once to LLVMFuzzerTestOneInput, as libFuzzer replays a corpus. A target stops the
// process on what it finds (std::abort, a sanitizer's report), so a replay that ends has
// found nothing. libFuzzer's -timeout=S and -malloc_limit_mb=M hold here too: an input that
// takes longer than S seconds, or asks for more than M MiB at once, fails. Its other flags
// are taken and left alone, so that a target's one set of limits serves both.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

size_t allocationLimit = 0;  // bytes, 0 for none

std::vector<fs::path> InputsOf(const fs::path& name) {
    if (!fs::is_directory(name)) return {name};
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(name)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void ReportTimeout(int) {
    static const char message[] = "timeout: the input above ran past -timeout\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

bool Replay(const fs::path& file, unsigned timeoutSeconds) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    // Named before it runs: a target that stops the process leaves its input's name last.
    std::printf("%s\n", file.c_str());
    std::fflush(stdout);
    alarm(timeoutSeconds);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    alarm(0);
    return true;
}

// The value of "-NAME=VALUE" in argument, if it is that flag.
bool FlagValue(const char* argument, const char* name, unsigned long* value) {
    const std::string prefix = std::string("-") + name + "=";
    if (std::strncmp(argument, prefix.c_str(), prefix.size()) != 0) return false;
    *value = std::strtoul(argument + prefix.size(), nullptr, 10);
    return true;
}

}  // namespace

#ifndef KQ_REPLAY_SANITIZED
// The limit on one allocation, where no sanitizer's allocator keeps it (its own
// max_allocation_size_mb, which the replay's test sets). It sees the allocations of C++ code in
// this program; the shared libraries carry a C++ run-time of their own.
void* operator new(size_t size) {
    if (allocationLimit != 0 && size > allocationLimit) {
        std::fprintf(stderr, "out-of-memory (malloc(%zu)): past -malloc_limit_mb\n", size);
        std::abort();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}
#endif

int main(int argc, char** argv) {
    unsigned long timeoutSeconds = 0;
    unsigned long limitMegabytes = 0;
    std::vector<const char*> names;
    for (int i = 1; i < argc; ++i) {
        if (FlagValue(argv[i], "timeout", &timeoutSeconds) ||
            FlagValue(argv[i], "malloc_limit_mb", &limitMegabytes) || argv[i][0] == '-') {
            continue;
        }
        names.push_back(argv[i]);
    }
    if (names.empty()) {
        std::fprintf(stderr, "usage: %s [-timeout=S] [-malloc_limit_mb=M] FILE|FOLDER...\n",
                     argv[0]);
        return 2;
    }
    allocationLimit = static_cast<size_t>(limitMegabytes) << 20;
    signal(SIGALRM, ReportTimeout);
    size_t replayed = 0;
    for (const char* name : names) {
        for (const fs::path& file : InputsOf(name)) {
            if (!Replay(file, static_cast<unsigned>(timeoutSeconds))) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return replayed == 0 ? 1 : 0;
}
