// SPDX-License-Identifier: MIT
#include "test_files.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#if defined(_WIN32)
#include <process.h>
#include <share.h>
#else
#include <unistd.h>
#endif

namespace kqtest {
namespace fs = std::filesystem;

namespace {
std::atomic<int> gFolderSerial{0};

long ProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}
}  // namespace

// Test programs run side by side, so a folder's name carries the process id; the serial keeps
// the folders of one process apart. A folder that is there already (left by an earlier
// process of the same id) is never shared: the next serial is taken instead.
TempFolder::TempFolder() {
    const fs::path base = fs::temp_directory_path();
    const std::string prefix = "kqbitmapio-test-" + std::to_string(ProcessId()) + "-";
    do {
        path_ = base / (prefix + std::to_string(gFolderSerial.fetch_add(1)));
    } while (!fs::create_directory(path_));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path TempFolder::Write(const fs::path& name, const Bytes& bytes) const {
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + file.string());
    return file;
}

std::string NarrowPath(const fs::path& path) {
    return path.string();
}

std::u16string WidePath(const fs::path& path) {
    return path.u16string();
}

WriterHold::WriterHold(const fs::path& path) {
#if defined(_WIN32)
    stream_ = _wfsopen(path.wstring().c_str(), L"r+b", _SH_DENYNO);
#else
    fopen_s(&stream_, path.string().c_str(), "r+b");
#endif
}

WriterHold::~WriterHold() {
    if (stream_ != nullptr) std::fclose(stream_);
}

fs::path BmpSuiteFolder() {
    const char* configured = std::getenv("KQ_BMPSUITE");
    if (configured == nullptr || *configured == 0) return {};
    std::string folder = configured;
#if defined(_WIN32)
    // A Linux path handed to a test under wine: drive Z: is the root of the host's file system.
    if (folder.front() == '/') folder = "Z:" + folder;
#endif
    return fs::exists(folder) ? fs::path(folder) : fs::path();
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kqtest
