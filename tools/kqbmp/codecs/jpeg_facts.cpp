// SPDX-License-Identifier: MIT
#include "codecs/jpeg_facts.h"

#include <cstring>

#include "codecs/jpeg_files.h"

namespace kqbmp {
namespace {

constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint16_t kExifOrientation = 274;
constexpr uint16_t kExifXResolution = 282;
constexpr uint16_t kExifYResolution = 283;
constexpr uint16_t kExifResolutionUnit = 296;
constexpr uint16_t kRational = 5;
constexpr double kCentimetresAnInch = 2.54;

// The EXIF data's TIFF structure: numbers in the byte order it names, each read only where it
// lies inside.
class ExifBytes {
  public:
    ExifBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Valid() const {
        // Eight bytes cover the order mark, the number 42 and the first directory's offset. The
        // size test comes first because the others read the data.
        return size_ >= 8 && (data_[0] == 'I' || data_[0] == 'M') && data_[0] == data_[1] &&
               Number(2, 2) == 42;
    }
    // Subtracting after the first test avoids a sum that could wrap for a huge offset.
    bool Holds(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
    uint32_t Number(uint64_t at, size_t bytes) const {
        // Anything outside reads as 0, so callers must treat 0 as possibly missing. The result has
        // 32 bits: ask for at most 4 bytes.
        if (!Holds(at, bytes)) return 0;
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            // Bytes are gathered lowest first. For 'M', 01 1A takes 1A, then 01 shifted by 8,
            // making 282.
            const size_t from = data_[0] == 'I' ? i : bytes - 1 - i;
            value |= uint32_t{data_[at + from]} << (8 * i);
        }
        return value;
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

// A RATIONAL entry's value, 0 when it is not one or its denominator is 0.
double RationalOf(const ExifBytes& exif, uint64_t entry) {
    // An entry is 12 bytes: tag at 0, type at 2, count at 4, value at 8. A RATIONAL needs 8 bytes,
    // more than the 4-byte value field, so that field holds an offset to it.
    if (exif.Number(entry + 2, 2) != kRational || exif.Number(entry + 4, 4) == 0) return 0;
    const uint64_t at = exif.Number(entry + 8, 4);
    const uint32_t denominator = exif.Number(at + 4, 4);
    return exif.Holds(at, 8) && denominator != 0 ? double(exif.Number(at, 4)) / denominator : 0;
}

// The first directory of the EXIF data: its resolution and orientation.
void ReadExif(const uint8_t* data, size_t size, bool wantResolution, JpegFacts* facts) {
    const ExifBytes exif(data, size);
    if (!exif.Valid()) return;
    const uint64_t at = exif.Number(4, 4);
    const uint32_t entries = exif.Number(at, 2);
    // The whole table must fit before an entry is read. An offset past the end gives 0 entries and
    // is refused here too.
    if (!exif.Holds(at + 2, 12 * uint64_t{entries})) return;
    double x = 0, y = 0;
    uint32_t unit = 2;  // inches, as EXIF's default
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = at + 2 + 12 * uint64_t{i};
        switch (exif.Number(entry, 2)) {
            case kExifOrientation:
                // A 16-bit value sits in the first two bytes of the value field; reading four
                // would be wrong in 'M' order.
                facts->orientation = static_cast<uint16_t>(exif.Number(entry + 8, 2));
                break;
            case kExifXResolution:
                x = RationalOf(exif, entry);
                break;
            case kExifYResolution:
                y = RationalOf(exif, entry);
                break;
            case kExifResolutionUnit:
                unit = exif.Number(entry + 8, 2);
                break;
        }
    }
    // The orientation is already stored by now, so leaving here drops only the resolution.
    if (!wantResolution || (unit != 2 && unit != 3)) return;
    const double scale = unit == 3 ? kCentimetresAnInch : 1;
    facts->xDpi = x * scale;
    // A file that gives only the horizontal resolution is taken to have square pixels.
    facts->yDpi = (y != 0 ? y : x) * scale;
}

// A JFIF header's density: 1 for dots per inch, 2 for dots per centimetre (0 gives only the
// pixels' aspect).
bool ReadJfif(const uint8_t* data, size_t size, JpegFacts* facts) {
    // Twelve bytes reach through both densities: name 5, version 2, unit 1, densities 2 each.
    if (size < 12 || std::memcmp(data, "JFIF\0", 5) != 0) return false;
    const uint8_t unit = data[7];
    if (unit != 1 && unit != 2) return false;
    const double scale = unit == 2 ? kCentimetresAnInch : 1;
    facts->xDpi = ((data[8] << 8) | data[9]) * scale;
    facts->yDpi = ((data[10] << 8) | data[11]) * scale;
    // A horizontal density of 0 counts as none, which lets EXIF data supply the resolution.
    return facts->xDpi > 0;
}

}  // namespace

bool IsJpeg(const uint8_t* file, size_t size) {
    return size >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

JpegFacts JpegFactsOf(const uint8_t* file, size_t size) {
    JpegFacts facts;
    if (!IsJpeg(file, size)) return facts;
    bool jfifResolution = false;
    // Starts after the two-byte start-of-image marker. Each round needs four bytes, the marker and
    // its length.
    for (size_t at = 2; at + 4 <= size && file[at] == 0xFF;) {
        const uint8_t marker = file[at + 1];
        if (marker == 0xFF) {  // fill bytes before a marker
            ++at;
            continue;
        }
        // Coded pixel data follows the scan header, so the walk by segment lengths ends here.
        if (marker == kStartOfScan) break;
        const size_t length = (file[at + 2] << 8) | file[at + 3];
        // The length counts its own two bytes, so less than 2 is malformed. A segment running past
        // the end stops the walk, keeping the facts found so far.
        if (length < 2 || length > size - at - 2) break;
        const uint8_t* data = file + at + 4;
        // The first JFIF header that gives a resolution wins; later ones are not read.
        if (marker == kApp0) jfifResolution = jfifResolution || ReadJfif(data, length - 2, &facts);
        // Eight is the two length bytes plus the six of the Exif name; what remains is the TIFF
        // structure, where its offsets start. EXIF orientation is read even when JFIF has given
        // the resolution.
        if (marker == kApp1 && length >= 8 && std::memcmp(data, "Exif\0\0", 6) == 0)
            ReadExif(data + 6, length - 8, !jfifResolution, &facts);
        // A length of 16 moves on by 18, as the marker's two bytes are not counted in it.
        at += 2 + length;
    }
    return facts;
}

std::string OrientationNotApplied(uint16_t orientation) {
    return "its EXIF orientation is " + std::to_string(orientation) +
           ", which kqbmp does not apply: the page is stored as decoded";
}

void TakeJpegFacts(const Bytes& file, Picture* picture) {
    const JpegFacts facts = JpegFactsOf(file.data(), file.size());
    picture->xDpi = StoredDpi(facts.xDpi, picture);
    picture->yDpi = StoredDpi(facts.yDpi, picture);
    // 1 is upright and 2 to 8 are the turned or mirrored cases; other values have no meaning in
    // EXIF and get no note.
    if (facts.orientation > 1 && facts.orientation <= 8)
        picture->notes.push_back(OrientationNotApplied(facts.orientation));
}

}  // namespace kqbmp
