// SPDX-License-Identifier: MIT
#include "temporary_copy.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <memory>

namespace kqpixbuf {
namespace {

const char kWriting[] = "writing the page container to a temporary file";

void SetSystemError(GError** error, int number, const char* doing) {
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(number), "%s: %s", doing,
                g_strerror(number));
}

}  // namespace

// Finish leaves descriptor_ at -1 and a failed Create leaves path_ empty, so each step runs only
// when there is something to undo.
TemporaryCopy::~TemporaryCopy() {
    if (descriptor_ >= 0) close(descriptor_);
    if (!path_.empty()) g_unlink(path_.c_str());
}

bool TemporaryCopy::Create(GError** error) {
    gchar* name = nullptr;
    descriptor_ = g_file_open_tmp("kqbitmapio-XXXXXX.kq", &name, error);
    if (descriptor_ < 0) return false;
    // Frees the name on the normal return and when the copy into path_ throws.
    const std::unique_ptr<gchar, void (*)(gpointer)> owned(name, g_free);
    try {
        path_ = name;
    } catch (...) {
        g_unlink(name);  // the path is not ours yet to remove with us
        throw;
    }
    return true;
}

bool TemporaryCopy::Append(const guchar* bytes, size_t count, GError** error) {
    // The count carries over between calls: a piece holding only "B" followed by one starting with
    // "M" still fills both bytes.
    for (size_t i = 0; i < count && firstCount_ < sizeof first_; ++i)
        first_[firstCount_++] = bytes[i];
    while (count > 0) {
        // A write may take only part: 4096 of 10000 bytes leaves 5904 for the next turn.
        const ssize_t written = write(descriptor_, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported instead.
            SetSystemError(error, written < 0 ? errno : ENOSPC, kWriting);
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool TemporaryCopy::Finish(GError** error) {
    const int closed = close(descriptor_);
    // Cleared even when close fails, so the destructor cannot close a number that may since belong
    // to another file.
    descriptor_ = -1;
    if (closed == 0) return true;
    SetSystemError(error, errno, kWriting);
    return false;
}

}  // namespace kqpixbuf
