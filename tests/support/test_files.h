// SPDX-License-Identifier: MIT
// Fixture files on disk: a private temporary folder per test, narrow and wide paths to its
// files, and a way to hold a file open for writing as another program would.
#ifndef KQBITMAPIO_TESTS_TEST_FILES_H
#define KQBITMAPIO_TESTS_TEST_FILES_H

#include <cstdio>
#include <filesystem>
#include <string>

#include "bmp_builder.h"
#include "kqbitmapio.h"

namespace kqtest {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes `bytes` to a file of this folder and returns its path.
    std::filesystem::path Write(const std::filesystem::path& name, const Bytes& bytes) const;

  private:
    std::filesystem::path path_;
};

// A path as the ANSI exports take it, and as the wide ones take it (UTF-16 code units).
std::string NarrowPath(const std::filesystem::path& path);
std::u16string WidePath(const std::filesystem::path& path);
inline LPCWSTR AsWide(const std::u16string& text) {
    return reinterpret_cast<LPCWSTR>(text.c_str());
}

// Holds a file open for writing, sharing it with readers and writers, until destroyed.
class WriterHold {
  public:
    explicit WriterHold(const std::filesystem::path& path);
    ~WriterHold();
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;
    bool IsOpen() const { return stream_ != nullptr; }

  private:
    FILE* stream_ = nullptr;
};

// The whole content of a file.
Bytes ReadFileBytes(const std::filesystem::path& path);

// Folder of the public BMP test images, or empty when it is not there.
std::filesystem::path BmpSuiteFolder();

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_TEST_FILES_H
