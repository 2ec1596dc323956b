// SPDX-License-Identifier: MIT
#include "codecs/netpbm/pnm_files.h"

#include <cctype>

#include "container_format.h"
#include "pixels/source_acceptance.h"

namespace kqbmp {
namespace {

class PnmCursor {
  public:
    PnmCursor(const Bytes& file, size_t at) : file_(file), at_(at) {}

    // The next decimal number, past white space and comments; false at the end or on a
    // character that is neither.
    bool Number(uint64_t* value) {
        SkipSpace();
        if (at_ >= file_.size() || !std::isdigit(file_[at_])) return false;
        uint64_t n = 0;
        while (at_ < file_.size() && std::isdigit(file_[at_])) {
            n = n * 10 + (file_[at_++] - '0');
            if (n > 0xFFFFFFFFu) return false;
        }
        *value = n;
        return true;
    }

    // A plain PBM's next 0 or 1, which need no space between them.
    bool Bit(uint64_t* value) {
        SkipSpace();
        if (at_ >= file_.size() || (file_[at_] != '0' && file_[at_] != '1')) return false;
        *value = file_[at_++] - '0';
        return true;
    }

    // The binary samples begin after exactly one white-space character.
    bool StartSamples() {
        if (at_ >= file_.size() || !std::isspace(file_[at_])) return false;
        ++at_;
        return true;
    }

    size_t Left() const { return file_.size() - at_; }
    const uint8_t* Here() const { return file_.data() + at_; }
    size_t At() const { return at_; }
    // Past `count` binary bytes, which the caller has checked the file holds.
    void Skip(size_t count) { at_ += count; }

    void SkipSpace() {
        while (at_ < file_.size()) {
            if (file_[at_] == '#') {
                while (at_ < file_.size() && file_[at_] != '\n' && file_[at_] != '\r') ++at_;
            } else if (std::isspace(file_[at_])) {
                ++at_;
            } else {
                break;
            }
        }
    }

  private:
    const Bytes& file_;
    size_t at_;
};

bool IsMagicAt(const Bytes& file, size_t at) {
    return file.size() >= at + 2 && file[at] == 'P' && file[at + 1] >= '1' && file[at + 1] <= '6';
}

// Sample `i` of the binary data, one or two bytes (most significant first).
uint32_t BinarySample(const uint8_t* data, size_t i, bool wide) {
    return wide ? (data[2 * i] << 8) | data[2 * i + 1] : data[i];
}

uint8_t ToEightBits(uint32_t sample, uint32_t maxval) {
    return static_cast<uint8_t>((uint64_t{sample} * 255 + maxval / 2) / maxval);
}

bool ReadBitmap(PnmCursor& in, bool plain, Picture* picture, std::string* why) {
    const size_t rowBytes = picture->RowBytes();
    if (!plain) {
        if (!in.StartSamples() || in.Left() < rowBytes * picture->height) {
            *why = "its rows are cut short";
            return false;
        }
        const uint8_t* data = in.Here();
        picture->pixels.assign(data, data + rowBytes * picture->height);
        in.Skip(rowBytes * picture->height);
        if (picture->width % 8 != 0) {
            for (size_t y = 0; y < picture->height; ++y) {
                picture->Row(y)[rowBytes - 1] &= 0xFF00 >> (picture->width % 8);
            }
        }
        return true;
    }
    for (size_t y = 0; y < picture->height; ++y) {
        for (size_t x = 0; x < picture->width; ++x) {
            uint64_t bit = 0;
            if (!in.Bit(&bit)) {
                *why = "its pixels are cut short or not 0 and 1";
                return false;
            }
            if (bit != 0) picture->Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return true;
}

bool ReadSamples(PnmCursor& in, bool plain, uint32_t maxval, Picture* picture, std::string* why) {
    const size_t count = picture->pixels.size();
    const bool wide = maxval > 255;
    if (!plain && (!in.StartSamples() || in.Left() / (wide ? 2 : 1) < count)) {
        *why = "its samples are cut short";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        uint64_t sample = 0;
        if (plain && !in.Number(&sample)) {
            *why = "its samples are cut short or not numbers";
            return false;
        }
        if (!plain) sample = BinarySample(in.Here(), i, wide);
        if (sample > maxval) {
            *why = "a sample is above its maximum " + std::to_string(maxval);
            return false;
        }
        // Grey samples index a ramp of maxval + 1 entries; wider ones and colour are scaled.
        const bool indexed = picture->kind == PictureKind::kIndexed && !wide;
        picture->pixels[i] = indexed ? static_cast<uint8_t>(sample)
                                     : ToEightBits(static_cast<uint32_t>(sample), maxval);
    }
    if (!plain) in.Skip(count * (wide ? 2 : 1));
    return true;
}

// The image whose magic number is at the cursor; the cursor ends after its samples.
bool ReadImage(const Bytes& file, PnmCursor& in, const SourceChoices& choices, Picture* picture,
               std::string* why) {
    if (!IsMagicAt(file, in.At())) {
        *why = "not a PBM, PGM or PPM file";
        return false;
    }
    const int type = file[in.At() + 1] - '0';
    const bool plain = type <= 3;
    const bool bitmap = type == 1 || type == 4;
    in.Skip(2);
    uint64_t width = 0, height = 0, maxval = 1;
    if (!in.Number(&width) || !in.Number(&height) || (!bitmap && !in.Number(&maxval))) {
        *why = "its header is incomplete";
        return false;
    }
    if (maxval == 0 || maxval > 65535) {
        *why = "its maximum sample " + std::to_string(maxval) + " is outside 1 to 65535";
        return false;
    }
    if (!SourceAccepts(choices, false, maxval > 255 ? 16 : 8, why)) return false;
    const PictureKind kind = bitmap                   ? PictureKind::kBilevel
                             : type == 2 || type == 5 ? PictureKind::kIndexed
                                                      : PictureKind::kRgb;
    // Binary rows are stored whole; a plain sample takes at least one character.
    const uint64_t channels = kind == PictureKind::kRgb ? 3 : 1;
    const uint64_t rowBytes = bitmap  ? (plain ? width : (width + 7) / 8)
                              : plain ? width * channels
                                      : width * channels * (maxval > 255 ? 2 : 1);
    if (!SourceCanHold(rowBytes, height, in.Left(), why)) {
        *why = bitmap
                   ? (plain ? "its pixels are cut short or not 0 and 1" : "its rows are cut short")
                   : (plain ? "its samples are cut short or not numbers"
                            : "its samples are cut short");
        return false;
    }
    if (!ShapePicture(kind, width, height, picture, why)) return false;
    if (kind == PictureKind::kIndexed) picture->palette = GreyRamp(maxval > 255 ? 256 : maxval + 1);
    return bitmap ? ReadBitmap(in, plain, picture, why)
                  : ReadSamples(in, plain, static_cast<uint32_t>(maxval), picture, why);
}

}  // namespace

bool ReadPnm(const Bytes& file, const SourceChoices& choices, Picture* picture, std::string* why) {
    PnmCursor in(file, 0);
    return ReadImage(file, in, choices, picture, why);
}

bool ReadPnmImages(const Bytes& file, const SourceChoices& choices, std::vector<Picture>* pages,
                   std::string* why) {
    pages->clear();
    PnmCursor in(file, 0);
    do {
        Picture picture;
        if (!ReadImage(file, in, choices, &picture, why)) {
            if (!pages->empty()) *why = "page " + std::to_string(pages->size() + 1) + ": " + *why;
            return false;
        }
        pages->push_back(std::move(picture));
        // A container holds so many pages; a file of more tiny images would cost far more to
        // hold as pictures than its size.
        if (pages->size() > kq::kMostContainerPages) {
            *why = "it holds more than " + std::to_string(kq::kMostContainerPages) +
                   " images, the most a container holds";
            return false;
        }
        // Images follow one another, white space (or a plain image's comments) between them;
        // anything else after the last one is not an image and is left.
        in.SkipSpace();
    } while (IsMagicAt(file, in.At()));
    return true;
}

}  // namespace kqbmp
