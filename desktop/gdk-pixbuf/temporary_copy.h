// SPDX-License-Identifier: MIT
// The bytes GdkPixbuf hands over, kept in a temporary file of our own for the library to read:
// created readable by the user alone in the temporary folder, and removed with this object.
#ifndef KQ_PIXBUF_TEMPORARY_COPY_H
#define KQ_PIXBUF_TEMPORARY_COPY_H

#include <glib.h>

#include <cstddef>
#include <string>

namespace kqpixbuf {

class TemporaryCopy {
  public:
    TemporaryCopy() = default;
    ~TemporaryCopy();
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    // Each false with the system's reason in `error`.
    bool Create(GError** error);
    bool Append(const guchar* bytes, size_t count, GError** error);
    bool Finish(GError** error);  // closes the file, ready to be read by its path

    const std::string& path() const { return path_; }
    // Whether the bytes begin as a plain BMP file does ("BM"); a container begins with a mark.
    bool BeginsWithBm() const { return firstCount_ == 2 && first_[0] == 'B' && first_[1] == 'M'; }

  private:
    std::string path_;
    int descriptor_ = -1;
    guchar first_[2] = {};
    size_t firstCount_ = 0;
};

}  // namespace kqpixbuf

#endif  // KQ_PIXBUF_TEMPORARY_COPY_H
