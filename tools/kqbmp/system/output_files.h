// SPDX-License-Identifier: MIT
// Files the tool writes, which appear whole or not at all. A file is written under a temporary
// name that no other process can have (created exclusively beside the output) and renamed into
// place. Over an existing output it keeps what the user set up: a symbolic link stays a link
// (the file it points at is replaced) and the file's permissions stay.
#ifndef KQBMP_OUTPUT_FILES_H
#define KQBMP_OUTPUT_FILES_H

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "system/bytes.h"
#include "system/temporary_files.h"

namespace kqbmp {

// Writes `bytes` as the file `path`; "-" is standard output. False with the system's reason.
bool WriteOutputFile(const std::string& path, const Bytes& bytes, std::string* why);

// The same, given piece by piece, so that no more than a piece need be held: the pieces go to
// the temporary file as they come (created with the first), and Finish puts it in place.
// Standard output, where nothing can be taken back, gets the whole only at Finish. The first
// failure is kept and later pieces are dropped, so that a caller may go on and report it where
// it would have reported a failed whole write. Unfinished, the temporary file is removed.
class StreamedOutput {
  public:
    explicit StreamedOutput(std::string path) : path_(std::move(path)) {}
    ~StreamedOutput();
    StreamedOutput(const StreamedOutput&) = delete;
    StreamedOutput& operator=(const StreamedOutput&) = delete;

    void Append(const Bytes& piece);
    // False with the first failure's reason.
    bool Finish(std::string* why);

  private:
    bool Begin();
    void Fail(int error);

    std::string path_;
    std::filesystem::path target_;
    std::unique_ptr<TemporaryFile> temporary_;  // removed on every end but success
    FILE* out_ = nullptr;
    Bytes held_;       // standard output's pieces
    std::string why_;  // the first failure
    bool failed_ = false;
};

// A new file in `folder` whose name is `stem`, a part no file had, and `suffix`: created
// exclusively (mkstemps; CREATE_NEW on Windows), open for writing, readable by the owner only
// until its permissions are set. Its name in `*name`; null with errno set.
FILE* CreateUniqueFile(const std::filesystem::path& folder, const std::string& stem,
                       const std::string& suffix, std::string* name);

}  // namespace kqbmp

#endif  // KQBMP_OUTPUT_FILES_H
