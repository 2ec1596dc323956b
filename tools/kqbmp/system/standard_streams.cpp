// SPDX-License-Identifier: MIT
#include "system/standard_streams.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "system/output_files.h"
#include "system/stream_results.h"
#include "system/system_names.h"
#include "system/temporary_files.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace kqbmp {
namespace {

// Copies of standard input and pipes, removed when the tool ends.
std::vector<std::unique_ptr<TemporaryFile>>& TheCopies() {
    // Built on first use and destroyed at normal process exit, which destroys the guards and so
    // removes the files.
    static std::vector<std::unique_ptr<TemporaryFile>> copies;
    return copies;
}

void BinaryMode(FILE* stream) {
#if defined(_WIN32)
    // In text mode Windows would translate line ends and take Ctrl-Z in the input as its end,
    // which spoils image bytes.
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

// A stream that cannot seek: standard input named "-", or a pipe or device by its name.
bool NeedsCopy(const std::string& name) {
    if (name == "-") return true;
#if defined(_WIN32)
    return false;
#else
    struct stat about;
    // A name that stat cannot find needs no copy, so the failure shows when the caller opens it.
    return stat(name.c_str(), &about) == 0 &&
           (S_ISFIFO(about.st_mode) || S_ISCHR(about.st_mode) || S_ISSOCK(about.st_mode));
#endif
}

// Takes over `out` and closes it on every path, but leaves `in` open for the caller.
bool CopyStream(FILE* in, FILE* out, std::string* why) {
    char chunk[65536];
    size_t got = 0;
    // Cleared so that FailureReason cannot report an error left from before the copy.
    errno = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        if (std::fwrite(chunk, 1, got, out) != got) break;
    }
    const int readError = std::ferror(in) ? FailureReason() : 0;
    const int writeError = std::ferror(out) ? FailureReason() : 0;
    const int closeError = std::fclose(out) != 0 ? FailureReason() : 0;
    // The earliest cause wins: after a failed read, a failing close does not hide the read's
    // reason.
    const int error = readError != 0 ? readError : writeError != 0 ? writeError : closeError;
    if (error != 0) *why = std::strerror(error);
    return error == 0;
}

}  // namespace

// For an ordinary file `*path` is just the name. Otherwise the order is: create the copy, register
// it for removal, open the source, copy.
bool SeekableInput(const std::string& name, std::string* path, std::string* why) {
    *path = name;
    if (!NeedsCopy(name)) return true;
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = ".";
    std::string copy;
    FILE* out = CreateUniqueFile(
        folder, name == "-" ? "kqbmp-standard-input-" : "kqbmp-piped-input-", "", &copy);
    if (out == nullptr) {
        *why = std::string("cannot make a copy to read it from: ") + std::strerror(errno);
        return false;
    }
    // Registered before anything is read, so that a copy cut short by an error is removed as well.
    TheCopies().push_back(
        std::make_unique<TemporaryFile>(copy, name == "-" ? "standard input" : name));
    FILE* in = stdin;
    if (name == "-") {
        BinaryMode(stdin);
    } else {
        in = OpenFile(name, "rb");
        if (in == nullptr) {
            *why = std::strerror(errno);
            // CopyStream, which would have closed it, is not reached here.
            std::fclose(out);
            return false;
        }
    }
    const bool copied = CopyStream(in, out, why);
    if (in != stdin) std::fclose(in);
    *path = copy;
    return copied;
}

// Leaves stdout open and in binary mode; a short write returns before the flush.
int WriteToStandardOutput(const Bytes& bytes) {
    BinaryMode(stdout);
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        return FailureReason();
    }
    return std::fflush(stdout) != 0 ? FailureReason() : 0;
}

int FinishStandardOutput() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // The stream's error flag stays set, so this also catches earlier writes whose results nobody
    // looked at, such as those of WriteText.
    const int error = !flushed || std::ferror(stdout) ? FailureReason() : 0;
    const bool closed = std::fclose(stdout) == 0;
    // The flush's or an earlier write's reason comes before the close's, and the stream is closed
    // either way.
    return error != 0 ? error : closed ? 0 : FailureReason();
}

}  // namespace kqbmp
