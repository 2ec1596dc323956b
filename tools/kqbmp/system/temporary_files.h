// SPDX-License-Identifier: MIT
// The temporary files kqbmp makes: copies of standard input and pipes, outputs before they are
// renamed into place, and the repaired copies of --normalize. Each belongs to a guard that
// removes it when its owner is done, on every return and every exception; a signal that ends
// the tool (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT from an uncaught exception) skips every
// destructor, so the files still there are also kept in a table that the signal's handler
// clears before the signal takes its usual course.
#ifndef KQBMP_TEMPORARY_FILES_H
#define KQBMP_TEMPORARY_FILES_H

#include <string>

namespace kqbmp {

// Installs the signal handlers that remove the temporary files still there. Once, at start.
void RemoveTemporaryFilesOnSignals();

// The name a temporary copy stands for in messages ("standard input", or the pipe's own name);
// any other name as it is.
std::string ShownName(const std::string& name);

class TemporaryFile {
  public:
    // Takes charge of the file `name`, which the caller has just created; `shownAs`, when not
    // empty, is what messages call it (ShownName).
    explicit TemporaryFile(std::string name, std::string shownAs = "");
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Name() const { return name_; }
    // The file has been renamed into place or is otherwise no longer a temporary one: it is
    // left alone from now on.
    void Release();

  private:
    std::string name_;
    int slot_ = -1;
    bool released_ = false;
};

}  // namespace kqbmp

#endif  // KQBMP_TEMPORARY_FILES_H
