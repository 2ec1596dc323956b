// SPDX-License-Identifier: MIT
#include "codecs/tiff_layouts.h"

#include <initializer_list>

namespace kqbmp {
namespace {

// PhotometricInterpretation values, as the TIFF format numbers them.
enum Photometric : uint16_t {
    kMinIsWhite = 0,
    kMinIsBlack = 1,
    kRgb = 2,
    kPalette = 3,
    kMask = 4,
    kSeparated = 5,
    kYCbCr = 6,
    kCieLab = 8,
    kIccLab = 9,
    kItuLab = 10,
    kLogL = 32844,
    kLogLuv = 32845,
};

// The wording used in refusal messages only; whether a layout is read is decided in
// IsReadableTiffLayout, so a name here does not make a photometric readable.
std::string NameOf(uint16_t photometric) {
    switch (photometric) {
        case kMinIsWhite:
            return "grey, min-is-white";
        case kMinIsBlack:
            return "grey, min-is-black";
        case kRgb:
            return "RGB";
        case kPalette:
            return "palette";
        case kMask:
            return "transparency mask";
        case kSeparated:
            return "CMYK";
        case kYCbCr:
            return "YCbCr";
        case kCieLab:
        case kIccLab:
        case kItuLab:
            return "CIE L*a*b*";
        case kLogL:
        case kLogLuv:
            return "LogLuv";
    }
    return "photometric interpretation " + std::to_string(photometric);
}

bool OneOf(uint16_t bits, std::initializer_list<uint16_t> allowed) {
    for (const uint16_t each : allowed) {
        if (bits == each) return true;
    }
    return false;
}

// A classic TIFF's numbers, in the byte order its first two bytes name.
class TiffBytes {
  public:
    TiffBytes(const uint8_t* file, size_t size) : file_(file), size_(size) {}
    bool Valid() const {
        // The size test comes first because the reads after it are unchecked. The 42 is read in
        // the order the first two bytes have just set.
        return size_ >= 8 && (file_[0] == 'I' || file_[0] == 'M') && file_[0] == file_[1] &&
               Number(2, 2) == 42;
    }
    // Written as a subtraction so that a huge offset taken from the file cannot wrap round, as `at
    // + bytes` could.
    bool Holds(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
    // Does no bounds check: callers ask Holds first. At most 4 bytes fit the result. With 'M', the
    // bytes 01 02 give 2 from the last byte plus 1 << 8, so 258; with 'I' they give 513.
    uint32_t Number(uint64_t at, size_t bytes) const {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            const size_t from = file_[0] == 'I' ? i : bytes - 1 - i;
            value |= uint32_t{file_[at + from]} << (8 * i);
        }
        return value;
    }

  private:
    const uint8_t* file_;
    size_t size_;
};

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// The first value of a directory entry of SHORT or LONG values (held in the entry, or where it
// points).
bool FirstValue(const TiffBytes& in, uint64_t entry, uint16_t* value) {
    // The caller must have checked that the whole 12-byte entry lies in the file.
    const uint32_t type = in.Number(entry + 2, 2), count = in.Number(entry + 4, 4);
    if ((type != kShort && type != kLong) || count == 0) return false;
    const size_t bytes = type == kShort ? 2 : 4;
    // Values of up to 4 bytes in total sit in the entry itself: two SHORTs (4 bytes) do, three (6
    // bytes) are reached through an offset. The 64-bit product keeps a large count from wrapping
    // to a small one.
    const uint64_t at = uint64_t{count} * bytes <= 4 ? entry + 8 : in.Number(entry + 8, 4);
    if (!in.Holds(at, bytes)) return false;
    *value = static_cast<uint16_t>(in.Number(at, bytes));
    return true;
}

}  // namespace

bool TiffLayoutOfPage(const uint8_t* file, size_t size, size_t page, TiffSampleLayout* layout) {
    const TiffBytes in(file, size);
    if (!in.Valid()) return false;
    uint64_t at = in.Number(4, 4);
    // Each directory takes at least 6 bytes, so a longer chain loops.
    for (size_t n = 1; n < page && n <= size / 6; ++n) {
        // The entry count must be in range before it can be used to find the next directory's
        // offset, which follows the 12-byte entries. A directory at 8 with 10 entries has it at 8
        // + 2 + 120 = 130.
        if (!in.Holds(at, 2) || !in.Holds(at + 2 + 12 * uint64_t{in.Number(at, 2)}, 4))
            return false;
        at = in.Number(at + 2 + 12 * uint64_t{in.Number(at, 2)}, 4);
    }
    // An offset of 0 ends the chain, so the page just after the last one is refused here.
    if (at == 0 || !in.Holds(at, 2)) return false;
    const uint32_t entries = in.Number(at, 2);
    // Covers every entry at once, which the unchecked reads in the loop below rely on.
    if (!in.Holds(at + 2, 12 * uint64_t{entries})) return false;
    *layout = TiffSampleLayout{};
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = at + 2 + 12 * uint64_t{i};
        uint16_t value = 0;
        // A skipped entry, like an absent one, leaves the field at its default from
        // TiffSampleLayout.
        if (!FirstValue(in, entry, &value)) continue;
        switch (in.Number(entry, 2)) {
            case 258:
                layout->bits = value;
                break;
            case 262:
                layout->photometric = value;
                break;
            case 277:
                layout->samples = value;
                break;
            case 338:
                // The number of values matters here, not the first value: the tag has one value
                // for each extra sample.
                layout->extraSamples = static_cast<uint16_t>(in.Number(entry + 4, 4));
                break;
        }
    }
    return true;
}

bool IsReadableTiffLayout(const TiffSampleLayout& l) {
    // RGB with one extra sample has 4 - 1 = 3 colours and passes as RGB. The subtraction is done
    // in int, so more extras than samples gives a negative number that matches no case.
    const int colours = l.samples - l.extraSamples;
    switch (l.photometric) {
        case kMinIsWhite:
        case kMinIsBlack:
            return colours == 1 && OneOf(l.bits, {1, 2, 4, 8, 16});
        case kPalette:
            return colours == 1 && OneOf(l.bits, {1, 2, 4, 8});
        case kRgb:
            return colours == 3 && OneOf(l.bits, {8, 16});
        case kSeparated:
            return colours == 4 && l.bits == 8;
        case kYCbCr:
            return colours == 3 && l.bits == 8;
    }
    return false;
}

// Does not test the layout itself. Its list of what is read repeats the cases of
// IsReadableTiffLayout in words, so the two must change together.
std::string UnreadableTiffLayout(const TiffSampleLayout& l) {
    const std::string bits = std::to_string(l.bits) + (l.bits == 1 ? " bit" : " bits");
    return "its pixels are " + std::to_string(l.samples) +
           (l.samples == 1 ? " sample of " : " samples of ") + bits + " (" + NameOf(l.photometric) +
           "), a layout kqbmp does not read; it reads grey of 1, 2, 4, 8 or 16 bits a sample, "
           "palettes of 1, 2, 4 or 8 bits, RGB of 8 or 16 bits, CMYK and YCbCr of 8 bits";
}

}  // namespace kqbmp
