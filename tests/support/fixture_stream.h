// SPDX-License-Identifier: MIT
// A fixture written to a temporary file and opened for binary reading, for tests of the
// operations that work on an open stream.
#ifndef KQBITMAPIO_TESTS_FIXTURE_STREAM_H
#define KQBITMAPIO_TESTS_FIXTURE_STREAM_H

#include <cstdio>

#include "bmp_builder.h"
#include "test_files.h"

namespace kqtest {

class FixtureStream {
  public:
    explicit FixtureStream(const Bytes& bytes) {
        path_ = folder_.Write("fixture.bin", bytes);
        stream_ = std::fopen(NarrowPath(path_).c_str(), "rb");
    }
    ~FixtureStream() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    FixtureStream(const FixtureStream&) = delete;
    FixtureStream& operator=(const FixtureStream&) = delete;

    FILE* get() const { return stream_; }
    long Position() const { return std::ftell(stream_); }
    // A fresh stream at position 0, as each library call opens one.
    void Reopen() {
        std::fclose(stream_);
        stream_ = std::fopen(NarrowPath(path_).c_str(), "rb");
    }

  private:
    TempFolder folder_;
    std::filesystem::path path_;
    FILE* stream_ = nullptr;
};

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_FIXTURE_STREAM_H
