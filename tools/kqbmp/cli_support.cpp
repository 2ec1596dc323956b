/*
 * Handles the command line, whole-file reading and writing, and terminal feedback for the tool's
 * commands. Arguments keeps the words beside a parallel list of taken marks: Flag and Value mark
 * what they recognise, and Rest returns what is unmarked. Rest therefore has to be called last, or
 * it would report known options as unknown. File functions signal failure by returning false and
 * leave the message to the caller.
 */
#include "cli_support.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#define KQBMP_ISATTY(fd) _isatty(fd)
#define KQBMP_FILENO(stream) _fileno(stream)
#else
#include <unistd.h>
#define KQBMP_ISATTY(fd) isatty(fd)
#define KQBMP_FILENO(stream) fileno(stream)
#endif

namespace kqbmp {
namespace {

void WINAPI DrawProgressBar(LONG percent) {
    constexpr int kWidth = 40;
    // 50 percent fills 50 * 40 / 100 = 20 cells; the padding below fills the other 20, so each
    // redraw covers the last one.
    const int filled = static_cast<int>(percent) * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3ld%%", filled, "########################################",
                 kWidth - filled, "", static_cast<long>(percent));
    // Ends the redrawn line, so that later messages start on their own.
    if (percent >= 100) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void Complain(const std::string& message) {
    std::fprintf(stderr, "kqbmp: %s\n", message.c_str());
}

bool WriteWhole(const std::string& path, const Bytes& bytes) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temporary = target;
    // Appends to the whole name (page.bmp.part), which keeps the file in the target's folder.
    temporary += ".part";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the buffer, so a full disk may only show here; the state is tested
            // afterwards.
            out.close();
            written = !out.fail();
        }
    }
    std::error_code error;
    if (written) fs::rename(temporary, target, error);
    if (!written || error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, Bytes* bytes) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

ReadProgressProc ProgressTarget(bool quiet) {
    if (quiet || !KQBMP_ISATTY(KQBMP_FILENO(stderr))) return nullptr;
    return DrawProgressBar;
}

Arguments::Arguments(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) items_.emplace_back(argv[i]);
    taken_.assign(items_.size(), false);
}

// Takes every occurrence, so a repeated flag does not reach Rest.
bool Arguments::Flag(const char* longName, const char* shortName) {
    bool found = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (taken_[i]) continue;
        if (items_[i] == longName || (shortName != nullptr && items_[i] == shortName)) {
            taken_[i] = true;
            found = true;
        }
    }
    return found;
}

// An absent option also returns true and leaves *value alone, so a caller's default stands. When
// repeated, the last value wins.
bool Arguments::Value(const char* longName, const char* shortName, std::string* value) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (taken_[i]) continue;
        if (items_[i] != longName && (shortName == nullptr || items_[i] != shortName)) continue;
        taken_[i] = true;
        if (i + 1 >= items_.size()) return false;
        taken_[i + 1] = true;
        *value = items_[i + 1];
    }
    return true;
}

bool Arguments::Rest(std::vector<std::string>* rest) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (taken_[i]) continue;
        // A lone "-" has size 1 and passes as an ordinary word.
        if (items_[i].size() > 1 && items_[i][0] == '-') {
            Complain("unknown option " + items_[i]);
            return false;
        }
        rest->push_back(items_[i]);
    }
    return true;
}

}  // namespace kqbmp
