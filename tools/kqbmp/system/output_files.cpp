// SPDX-License-Identifier: MIT
#include "system/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "system/standard_streams.h"
#include "system/stream_results.h"
#include "system/system_names.h"
#include "system/temporary_files.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kqbmp {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
// The kernel's rule for links in sticky, world-writable folders such as /tmp (Linux's
// fs.protected_symlinks): such a link is followed only for its own owner or the folder's.
// Anyone may plant a link there, and following a stranger's would let them choose which file
// the caller overwrites.
bool MayFollow(const fs::path& link, std::string* why) {
    struct stat linkFacts;
    struct stat folderFacts;
    const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(".");
    if (lstat(link.c_str(), &linkFacts) != 0 || stat(folder.c_str(), &folderFacts) != 0) {
        return true;  // the write that follows reports what is wrong
    }
    const bool guarded = (folderFacts.st_mode & S_ISVTX) != 0 && (folderFacts.st_mode & S_IWOTH);
    if (!guarded || linkFacts.st_uid == geteuid() || linkFacts.st_uid == folderFacts.st_uid) {
        return true;
    }
    *why =
        "it is a symbolic link in a sticky, world-writable folder, owned by neither you nor "
        "the folder's owner, which the system does not follow";
    return false;
}
#endif

// The file that writing `path` must replace: a symbolic link is followed to its last target
// (which need not exist yet), so that the link itself stays.
bool FileBehind(const fs::path& path, fs::path* behind, std::string* why) {
    fs::path at = path;
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, error)); ++hops) {
#if !defined(_WIN32)
        if (!MayFollow(at, why)) return false;
#endif
        const fs::path target = fs::read_symlink(at, error);
        if (error) break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    *behind = at;
    (void)why;
    return true;
}

// The temporary name's stem: the output's own name, cut so that the stem, the unique part and
// ".part" fit where the output's name fits (255 bytes on the usual file systems), at a
// character's start.
std::string TemporaryStem(const std::string& fileName) {
    constexpr size_t kLongestStem = 200;
    size_t length = std::min(fileName.size(), kLongestStem);
    while (length > 0 && length < fileName.size() &&
           (static_cast<unsigned char>(fileName[length]) & 0xC0) == 0x80) {
        --length;
    }
    return fileName.substr(0, length) + ".";
}

#if !defined(_WIN32)
// The process's umask, read once: reading it means setting it, and with -j several threads
// write outputs at once, so two readings could leave it 0 for good.
mode_t CreationMask() {
    static const mode_t mask = [] {
        const mode_t read = umask(0);
        umask(read);
        return read;
    }();
    return mask;
}
#endif

// The permissions of the file a new one replaces, or those of a new file under the umask.
bool TakePermissions(FILE* out, const fs::path& target) {
#if defined(_WIN32)
    (void)out;
    (void)target;
    return true;
#else
    struct stat existing;
    mode_t mode = 0;
    if (stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        mode = 0666 & ~CreationMask();
    }
    return fchmod(fileno(out), mode) == 0;
#endif
}

bool ReplaceWith(const std::string& temporary, const fs::path& target, std::string* why) {
#if defined(_WIN32)
    if (MoveFileExW(SystemPath(temporary).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    *why = std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
    return false;
#else
    if (std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    *why = std::strerror(errno);
    return false;
#endif
}

}  // namespace

FILE* CreateUniqueFile(const fs::path& folder, const std::string& stem, const std::string& suffix,
                       std::string* name) {
#if defined(_WIN32)
    // CREATE_NEW fails for a name that exists: a name another process made is never shared.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const fs::path path = folder / SystemPath(stem + std::to_string(GetCurrentProcessId()) +
                                                  "-" + std::to_string(GetTickCount()) + "-" +
                                                  std::to_string(attempt) + suffix);
        *name = NameOf(path);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
            return nullptr;
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
        FILE* out = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
        if (out == nullptr) {
            descriptor >= 0 ? _close(descriptor) : CloseHandle(file);
            DeleteFileW(path.c_str());
        }
        return out;
    }
    errno = EEXIST;
    return nullptr;
#else
    std::string pattern = (folder / (stem + "XXXXXX" + suffix)).string();
    // O_CREAT | O_EXCL, mode 600
    const int descriptor = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (descriptor < 0) return nullptr;
    *name = pattern;
    FILE* out = fdopen(descriptor, "wb");
    if (out == nullptr) {
        const int error = errno;
        close(descriptor);
        unlink(name->c_str());
        errno = error;
    }
    return out;
#endif
}

bool WriteOutputFile(const std::string& path, const Bytes& bytes, std::string* why) {
    StreamedOutput output(path);
    output.Append(bytes);
    return output.Finish(why);
}

// The temporary file goes with its guard, after the stream is closed.
StreamedOutput::~StreamedOutput() {
    if (out_ != nullptr) std::fclose(out_);
}

void StreamedOutput::Fail(int error) {
    if (failed_) return;
    failed_ = true;
    why_ = std::strerror(error);
}

bool StreamedOutput::Begin() {
    if (failed_ || out_ != nullptr || path_ == "-") return !failed_;
    std::string refusal;
    if (!FileBehind(SystemPath(path_), &target_, &refusal)) {
        failed_ = true;
        why_ = refusal;
        return false;
    }
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    std::string temporary;
    out_ = CreateUniqueFile(folder, TemporaryStem(NameOf(target_.filename())), ".part", &temporary);
    if (out_ == nullptr) {
        Fail(errno);
        return false;
    }
    temporary_ = std::make_unique<TemporaryFile>(temporary);
    if (!TakePermissions(out_, target_)) Fail(errno);
    return !failed_;
}

void StreamedOutput::Append(const Bytes& piece) {
    if (!Begin()) return;
    if (path_ == "-") {
        held_.insert(held_.end(), piece.begin(), piece.end());
        return;
    }
    errno = 0;
    if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), out_) != piece.size()) {
        Fail(errno != 0 ? errno : EIO);
    }
}

bool StreamedOutput::Finish(std::string* why) {
    if (Begin() && path_ == "-") {
        const int error = WriteToStandardOutput(held_);
        if (error != 0) Fail(error);
    } else if (!failed_) {
        FILE* out = out_;
        out_ = nullptr;
        // A full disk often shows only when the buffer goes out, at the flush or the close.
        const int error = WriteAndClose(out, Bytes());
        if (error != 0) Fail(error);
        if (!failed_ && ReplaceWith(temporary_->Name(), target_, &why_)) {
            temporary_->Release();
            return true;
        }
        failed_ = true;
    }
    *why = why_;
    return !failed_;
}

}  // namespace kqbmp
