// SPDX-License-Identifier: MIT
// kqbmp's temporary files go however the tool ends: a guard on every return and exception, the
// signal handler when a signal skips the destructors (an uncaught exception ends in SIGABRT).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "system/temporary_files.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string MadeFile(const std::string& stem) {
    const fs::path path =
        fs::temp_directory_path() / (stem + "-" + std::to_string(std::random_device{}()));
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) std::fclose(file);
    return path.string();
}

TEST(TemporaryFiles, AGuardRemovesItsFileWhenAnExceptionPassesAndKeepsAReleasedOne) {
    const std::string thrownPast = MadeFile("kqbmp-test-thrown");
    try {
        kqbmp::TemporaryFile guard(thrownPast);
        throw std::runtime_error("packing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(fs::exists(thrownPast));

    const std::string renamed = MadeFile("kqbmp-test-released");
    {
        kqbmp::TemporaryFile guard(renamed, "standard input");
        EXPECT_EQ(kqbmp::ShownName(renamed), "standard input");
        guard.Release();
    }
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_EQ(kqbmp::ShownName(renamed), renamed);
    fs::remove(renamed);
}

#if !defined(_WIN32)
TEST(TemporaryFiles, ASignalThatEndsTheToolRemovesTheFilesStillThere) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT}) {
        const std::string name = MadeFile("kqbmp-test-signal-" + std::to_string(signal));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            kqbmp::RemoveTemporaryFilesOnSignals();
            kqbmp::TemporaryFile guard(name);
            std::raise(signal);
            _exit(0);  // not reached: the signal ends the child with its usual course
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_FALSE(fs::exists(name)) << "signal " << signal;
        fs::remove(name);
    }
}
#endif

}  // namespace
