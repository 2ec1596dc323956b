// What every kqbmp command shares: messages on stderr, outputs that appear whole or not at
// all, the progress bar, and the few option forms the commands take.
#ifndef KQBMP_CLI_SUPPORT_H
#define KQBMP_CLI_SUPPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "page_reading.h"

namespace kqbmp {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// "kqbmp: <message>" on stderr.
void Complain(const std::string& message);

// Writes `bytes` to `out` and closes it: 0, or the system's reason for the failure (EIO when
// the stream gives none).
int WriteAndClose(FILE* out, const Bytes& bytes);

// Writes to a temporary file beside `path` and renames it into place, so that a failure
// leaves nothing half-written at `path`. False with the system's reason in `*why`.
bool WriteWhole(const std::string& path, const Bytes& bytes, std::string* why);

// False with the system's reason in `*why` ("No such file or directory").
bool ReadWhole(const std::string& path, Bytes* bytes, std::string* why);

// Why the system would not open `path` for reading, or empty when it would.
std::string OpenFailureReason(const std::string& path);

// The library's progress callback drawing a bar on stderr, or null when stderr is not a
// terminal or `quiet` is set.
ReadProgressProc ProgressTarget(bool quiet);

// Arguments after the subcommand: flags, options with a value, and the rest in order.
class Arguments {
  public:
    // The words of the command line (UTF-8) from `first` on.
    Arguments(const std::vector<std::string>& line, size_t first);
    bool Flag(const char* longName, const char* shortName = nullptr);
    // The value after the option, when it is given; false when the option ends the line.
    bool Value(const char* longName, const char* shortName, std::string* value);
    // What remains once every option is taken; an unknown option is reported here.
    bool Rest(std::vector<std::string>* rest);

  private:
    std::vector<std::string> items_;
    std::vector<bool> taken_;
};

}  // namespace kqbmp

#endif  // KQBMP_CLI_SUPPORT_H
