#include "test_files.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#if defined(_WIN32)
#include <share.h>
#endif

namespace kqtest {
namespace fs = std::filesystem;

namespace {
std::atomic<int> gFolderSerial{0};
}

TempFolder::TempFolder() {
    const std::string name = "kqbitmapio-test-" + std::to_string(std::rand()) + "-" +
                             std::to_string(gFolderSerial.fetch_add(1));
    path_ = fs::temp_directory_path() / name;
    fs::create_directories(path_);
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
