// SPDX-License-Identifier: MIT
#include "cli/cli_support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "system/ordered_work.h"
#include "system/output_files.h"
#include "system/standard_streams.h"
#include "system/system_names.h"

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
    // Rounds down: 37 percent gives 14 marks and 26 spaces. The precision cuts the string of marks
    // to length, the field width pads the empty string after it, and the carriage return lets each
    // call draw over the last.
    const int filled = static_cast<int>(percent) * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3ld%%", filled, "########################################",
                 kWidth - filled, "", static_cast<long>(percent));
    if (percent >= 100) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

bool WriteWhole(const std::string& path, const Bytes& bytes, std::string* why) {
    return WriteOutputFile(path, bytes, why);
}

bool ReadWhole(const std::string& path, Bytes* bytes, std::string* why) {
    std::error_code ignored;
    // Asked first because some systems open a directory for reading without complaint and fail
    // only at the first read.
    if (std::filesystem::is_directory(SystemPath(path), ignored)) {
        *why = std::strerror(EISDIR);
        return false;
    }
    FILE* in = OpenFile(path, "rb");
    if (in == nullptr) {
        *why = std::strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    // The reason is fetched before fclose, which may change errno. After a read error the bytes
    // read so far stay in the buffer, so callers must go by the return value.
    const int error = std::ferror(in) ? FailureReason() : 0;
    std::fclose(in);
    if (error != 0) *why = std::strerror(error);
    return error == 0;
}

std::string OpenFailureReason(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(SystemPath(path), ignored)) return std::strerror(EISDIR);
    FILE* in = OpenFile(path, "rb");
    if (in == nullptr) return std::strerror(errno);
    std::fclose(in);
    return "";
}

int RunCommand(int (*run)(Arguments&), Arguments& arguments) {
    // Stays failed unless the command returns, so both handlers below need only print their
    // sentence.
    int status = kExitFailed;
    try {
        status = run(arguments);
    } catch (const std::bad_alloc&) {
        Complain("there is not enough memory for it");
    } catch (const std::length_error&) {
        // Containers throw this when asked for more elements than they could ever hold.
        Complain("there is not enough memory for it");
    }
    // A command that failed has said why; standard output may have failed with it.
    const int error = FinishStandardOutput();
    // An output error turns only a success into a failure; any other status is passed on
    // unchanged.
    if (error == 0 || status != kExitOk) return status;
    Complain(std::string("cannot write to standard output: ") + std::strerror(error));
    return kExitFailed;
}

void ComplainOfMissingValue(const Arguments& arguments, const std::string& accepts) {
    Complain(arguments.MissingValue() + " needs a value: " + accepts);
}

ReadProgressProc ProgressTarget(bool quiet) {
    // The test is on stderr, where the bar is drawn, so redirecting standard output does not hide
    // it.
    if (quiet || !KQBMP_ISATTY(KQBMP_FILENO(stderr))) return nullptr;
    return DrawProgressBar;
}

Arguments::Arguments(const std::vector<std::string>& line, size_t first) {
    for (size_t i = first; i < line.size(); ++i) items_.push_back(line[i]);
    taken_.assign(items_.size(), false);
}

// Takes every occurrence, so a repeated flag is not left over for Rest to report as unknown.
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

// The last occurrence wins: "-p 1 -p 2" gives 2. When the option is absent the result is true and
// the value is left as the caller set it, so a default can be put there beforehand.
bool Arguments::Value(const char* longName, const char* shortName, std::string* value) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (taken_[i]) continue;
        if (items_[i] != longName && (shortName == nullptr || items_[i] != shortName)) continue;
        taken_[i] = true;
        if (i + 1 >= items_.size()) {
            missing_ = items_[i];
            return false;
        }
        // Marking the value as taken makes the loop skip it, even if it looks like an option, and
        // keeps it out of the input files.
        taken_[i + 1] = true;
        *value = items_[i + 1];
    }
    return true;
}

// Must be called after the command's Flag and Value calls: whatever they have not taken counts
// here as an input or an unknown option. On failure the inputs already accepted remain in the
// list.
bool Arguments::Rest(std::vector<std::string>* rest) {
    bool standardInput = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (taken_[i]) continue;
        // A lone "-" has length 1 and passes as standard input.
        if (items_[i].size() > 1 && items_[i][0] == '-') {
            Complain("unknown option " + items_[i]);
            return false;
        }
        if (items_[i] == "-" && standardInput) {
            Complain("standard input (\"-\") is given twice; it can be read only once");
            return false;
        }
        standardInput = standardInput || items_[i] == "-";
        std::string path, why;
        // The list receives the path this call gives back, which need not be the word typed.
        if (!SeekableInput(items_[i], &path, &why)) {
            Complain("cannot read " +
                     (items_[i] == "-" ? std::string("standard input") : items_[i]) + ": " + why);
            return false;
        }
        rest->push_back(path);
    }
    return true;
}

namespace {

bool ParseJobs(Arguments& arguments, size_t* jobs) {
    std::string text;
    if (!arguments.Value("--jobs", "-j", &text)) return false;
    // Reached when the option is absent, and also when its value is an empty string.
    if (text.empty()) {
        *jobs = MachineCores();
        return true;
    }
    // At most four digits and no sign, so stoul can neither throw nor overflow: "1024" passes,
    // "1025" fails the range check below, and "00008" is refused for its length.
    if (text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::stoul(text);
    if (value == 0 || value > kMostJobs) return false;
    *jobs = value;
    return true;
}

}  // namespace

// A missing value and an unusable one get the same sentence, so callers need not use
// ComplainOfMissingValue here.
bool JobsOption(Arguments& arguments, size_t* jobs) {
    if (ParseJobs(arguments, jobs)) return true;
    Complain("-j takes a number of threads from 1 to " + std::to_string(kMostJobs));
    return false;
}

}  // namespace kqbmp
