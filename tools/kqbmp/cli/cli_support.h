// SPDX-License-Identifier: MIT
// What every kqbmp command shares: messages on stderr, outputs that appear whole or not at
// all, the progress bar, and the few option forms the commands take.
#ifndef KQBMP_CLI_SUPPORT_H
#define KQBMP_CLI_SUPPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "pages/page_reading.h"
#include "system/stream_results.h"
#include "system/system_names.h"

namespace kqbmp {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Writes the output file `path` whole or not at all ("-": standard output), as
// WriteOutputFile. False with the system's reason in `*why`.
bool WriteWhole(const std::string& path, const Bytes& bytes, std::string* why);

// False with the system's reason in `*why` ("No such file or directory").
bool ReadWhole(const std::string& path, Bytes* bytes, std::string* why);

// Why the system would not open `path` for reading, or empty when it would.
std::string OpenFailureReason(const std::string& path);

// The library's progress callback drawing a bar on stderr, or null when stderr is not a
// terminal or `quiet` is set.
ReadProgressProc ProgressTarget(bool quiet);

class Arguments;

// Runs a command: its status, or 1 with a sentence when memory runs out or standard output
// does not take all that the command wrote to it.
int RunCommand(int (*run)(Arguments&), Arguments& arguments);

// Arguments after the subcommand: flags, options with a value, and the rest in order.
class Arguments {
  public:
    // The words of the command line (UTF-8) from `first` on.
    Arguments(const std::vector<std::string>& line, size_t first);
    bool Flag(const char* longName, const char* shortName = nullptr);
    // The value after the option, when it is given; false when the option ends the line, and
    // the option as it was written is then MissingValue().
    bool Value(const char* longName, const char* shortName, std::string* value);
    const std::string& MissingValue() const { return missing_; }
    // What remains once every option is taken: the input files, "-" and pipes among them as
    // seekable copies. An unknown option, standard input named twice (it can be read once),
    // or an input that cannot be copied, is reported here.
    bool Rest(std::vector<std::string>* rest);

  private:
    std::vector<std::string> items_;
    std::vector<bool> taken_;
    std::string missing_;
};

// "-p needs a value: a page from 1 to 65535", for the option that `arguments` found without
// one; `accepts` says what it takes.
void ComplainOfMissingValue(const Arguments& arguments, const std::string& accepts);

// The threads a command works with: -j N or --jobs N, from 1 to kMostJobs, or one a core when
// it is not given. False, with the sentence that says what it takes, when its value is
// missing or not such a number.
constexpr size_t kMostJobs = 1024;
bool JobsOption(Arguments& arguments, size_t* jobs);

}  // namespace kqbmp

#endif  // KQBMP_CLI_SUPPORT_H
