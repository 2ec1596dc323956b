// SPDX-License-Identifier: MIT
#include "codecs/tiff_files.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "codecs/tiff_costs.h"
#include "codecs/tiff_layouts.h"
#include "pixels/orientation.h"
#include "pixels/output_plan.h"
#include "pixels/source_acceptance.h"
#include "system/ordered_work.h"

namespace kqbmp {
namespace {

// libtiff reports through process-wide handlers; the tool keeps, for each thread (pages are
// decoded and encoded on several), the last error, or else the first warning that costs pixels,
// for its own sentence. Every error counts. A warning counts while pixels are decoded (a short
// strip, a premature end of a fax line: libtiff fills the rest) and, while a directory is read,
// when libtiff distrusts where the strips or tiles lie and guesses; other warnings (an unknown
// tag, a bad text field, a nonstandard tile width) cost nothing.
thread_local char g_tiffMessage[256];
thread_local bool g_decodingPixels = false;

void OnTiffError(const char*, const char* format, va_list arguments) {
    std::vsnprintf(g_tiffMessage, sizeof g_tiffMessage, format, arguments);
}

// libtiff found a strip or tile table it does not trust ("Bogus", "Wrong" or a count trimmed
// or ignored) and sizes the data by guesswork. A table that is missing is computed from the
// geometry, which is what uncompressed data must be; compressed data then fails to decode.
bool MeansGuessedData(const char* text) {
    const bool aboutTables =
        std::strstr(text, "ByteCounts") != nullptr || std::strstr(text, "Offsets") != nullptr;
    return aboutTables && std::strstr(text, "missing required") == nullptr;
}

void OnTiffWarning(const char*, const char* format, va_list arguments) {
    char text[256];
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if ((g_decodingPixels || MeansGuessedData(text)) && g_tiffMessage[0] == '\0') {
        std::snprintf(g_tiffMessage, sizeof g_tiffMessage, "%s", text);
    }
}

// Starts one read or write on this thread with no message recorded. The handlers are
// installed once, for good: installing and restoring them around each call would let one
// thread restore libtiff's own handlers while another is still reading.
class TiffHandlers {
  public:
    TiffHandlers() {
        static const bool installed = [] {
            TIFFSetErrorHandler(OnTiffError);
            TIFFSetWarningHandler(OnTiffWarning);
            return true;
        }();
        (void)installed;
        g_tiffMessage[0] = '\0';
        g_decodingPixels = false;
    }
    TiffHandlers(const TiffHandlers&) = delete;
    TiffHandlers& operator=(const TiffHandlers&) = delete;
    bool Failed() const { return g_tiffMessage[0] != '\0'; }
    std::string Reason(const char* fallback) const {
        return Failed() ? std::string("libtiff: ") + g_tiffMessage : fallback;
    }
};

// Marks the stretch in which libtiff decodes pixels.
class DecodingPixels {
  public:
    DecodingPixels() { g_decodingPixels = true; }
    ~DecodingPixels() { g_decodingPixels = false; }
    DecodingPixels(const DecodingPixels&) = delete;
    DecodingPixels& operator=(const DecodingPixels&) = delete;
};

// A TIFF file in memory, read from or written to by libtiff's client procedures.
struct TiffMemory {
    Bytes bytes;
    uint64_t at = 0;
    // A file read in place of `bytes`, shared by several readers: in memory, or open.
    const Bytes* file = nullptr;
    const TiffStream* stream = nullptr;

    const Bytes& Read() const { return file != nullptr ? *file : bytes; }
    uint64_t Size() const { return stream != nullptr ? stream->size : Read().size(); }
};

// Up to `count` bytes of the stream's file at `at`, by position: the stream's own place and
// buffer are not used, so readers on several threads can share it.
uint64_t ReadStreamAt(const TiffStream& file, uint64_t at, void* buffer, uint64_t count) {
    uint64_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fileno(file.stream), static_cast<char*>(buffer) + got,
                                static_cast<size_t>(count - got), static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<uint64_t>(n);
    }
    return got;
}

TiffMemory* MemoryOf(thandle_t handle) {
    return static_cast<TiffMemory*>(handle);
}

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t size) {
    TiffMemory* m = MemoryOf(handle);
    const uint64_t left = m->at < m->Size() ? m->Size() - m->at : 0;
    uint64_t count = std::min<uint64_t>(left, static_cast<uint64_t>(size));
    if (m->stream != nullptr) {
        count = ReadStreamAt(*m->stream, m->at, buffer, count);
    } else if (count != 0) {
        std::memcpy(buffer, m->Read().data() + m->at, static_cast<size_t>(count));
    }
    m->at += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteMemory(thandle_t handle, void* buffer, tmsize_t size) {
    TiffMemory* m = MemoryOf(handle);
    const uint64_t end = m->at + static_cast<uint64_t>(size);
    if (end > m->bytes.size()) m->bytes.resize(static_cast<size_t>(end));
    std::memcpy(m->bytes.data() + m->at, buffer, static_cast<size_t>(size));
    m->at = end;
    return size;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
    TiffMemory* m = MemoryOf(handle);
    const uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->Size() : 0;
    m->at = base + offset;  // a negative offset comes as its two's complement
    return m->at;
}

int CloseMemory(thandle_t) {
    return 0;
}
toff_t MemorySize(thandle_t handle) {
    return MemoryOf(handle)->Size();
}
int MapMemory(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapMemory(thandle_t, void*, toff_t) {}

TIFF* OpenMemory(TiffMemory* memory, const char* mode) {
    return TIFFClientOpen("memory", mode, memory, ReadMemory, WriteMemory, SeekMemory, CloseMemory,
                          MemorySize, MapMemory, UnmapMemory);
}

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// ---- reading ----

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t extraSamples = 0;
    bool alpha = false;
};

Layout LayoutOf(TIFF* tiff) {
    Layout l;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric) == 0) {
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }
    uint16_t* types = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &l.extraSamples, &types) != 0) {
        for (uint16_t i = 0; i < l.extraSamples; ++i) {
            l.alpha =
                l.alpha || types[i] == EXTRASAMPLE_ASSOCALPHA || types[i] == EXTRASAMPLE_UNASSALPHA;
        }
    }
    return l;
}

uint16_t Dpi(float value, uint16_t unit, Picture* picture) {
    if (unit == RESUNIT_NONE) return kNoResolutionDpi;
    return StoredDpi(unit == RESUNIT_CENTIMETER ? value * 2.54 : value, picture);
}

void TakeResolution(TIFF* tiff, Picture* picture) {
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const bool hasX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) != 0;
    const bool hasY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) != 0;
    picture->xDpi = hasX ? Dpi(x, unit, picture) : kNoResolutionDpi;
    picture->yDpi = hasY ? Dpi(y, unit, picture) : picture->xDpi;
}

// Sample `i` of a scanline of `bits`-bit samples (16-bit ones come in the machine's order).
uint32_t SampleAt(const uint8_t* line, size_t i, uint16_t bits) {
    if (bits == 8) return line[i];
    if (bits == 16) {
        uint16_t sample;
        std::memcpy(&sample, line + 2 * i, 2);
        return sample;
    }
    const size_t bit = i * bits;
    return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// The Orientation tag; a value outside 1 to 8 is taken as none.
uint16_t OrientationOf(TIFF* tiff) {
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT
               ? orientation
               : ORIENTATION_TOPLEFT;
}

// Layouts read row by row (turned upright after, whatever their orientation).
bool IsPlainLayout(TIFF* tiff, const Layout& l) {
    if (TIFFIsTiled(tiff) || l.planar != PLANARCONFIG_CONTIG || l.extraSamples != 0) return false;
    const bool grey =
        l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK;
    if (l.samples == 1 && grey) {
        return l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16;
    }
    // Samples of 3, 5, 6 or 7 bits cross byte boundaries, which SampleAt does not read.
    if (l.samples == 1 && l.photometric == PHOTOMETRIC_PALETTE) {
        return l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8;
    }
    return l.samples == 3 && l.photometric == PHOTOMETRIC_RGB && (l.bits == 8 || l.bits == 16);
}

std::vector<Rgb> ColourMap(TIFF* tiff, uint16_t bits) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    std::vector<Rgb> palette(size_t{1} << bits);
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0)
        return GreyRamp(palette.size());
    // Entries are 16 bits, written as value * 257 or value * 256: the high byte is the value
    // either way. Some old writers store 8-bit entries; a map whose entries all fit 8 bits is
    // taken as one of those.
    bool eightBitEntries = true;
    for (size_t i = 0; i < palette.size(); ++i) {
        eightBitEntries = eightBitEntries && red[i] <= 255 && green[i] <= 255 && blue[i] <= 255;
    }
    const int shift = eightBitEntries ? 0 : 8;
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] =
            Rgb{static_cast<uint8_t>(red[i] >> shift), static_cast<uint8_t>(green[i] >> shift),
                static_cast<uint8_t>(blue[i] >> shift)};
    }
    return palette;
}

bool ReadPlain(TIFF* tiff, const Layout& l, Picture* picture, std::string* why) {
    const bool grey = l.photometric != PHOTOMETRIC_PALETTE && l.samples == 1;
    const PictureKind kind = l.samples == 3        ? PictureKind::kRgb
                             : grey && l.bits == 1 ? PictureKind::kBilevel
                                                   : PictureKind::kIndexed;
    if (!ShapePicture(kind, l.width, l.height, picture, why)) return false;
    const bool whiteIsZero = l.photometric == PHOTOMETRIC_MINISWHITE;
    if (kind == PictureKind::kIndexed) {
        picture->palette =
            grey ? GreyRamp(l.bits == 16 ? 256 : size_t{1} << l.bits) : ColourMap(tiff, l.bits);
        if (grey && whiteIsZero) std::reverse(picture->palette.begin(), picture->palette.end());
    }
    Bytes line(static_cast<size_t>(TIFFScanlineSize(tiff)));
    const size_t samples = size_t{l.width} * l.samples;
    if (line.size() < (samples * l.bits + 7) / 8) {
        *why = "its rows are shorter than its width";
        return false;
    }
    const DecodingPixels decoding;
    for (uint32_t y = 0; y < l.height; ++y) {
        // A decoder may report a damaged row and still return it, filled in: not a page.
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0 || g_tiffMessage[0] != '\0') return false;
        uint8_t* to = picture->Row(y);
        if (kind == PictureKind::kBilevel) {
            // Min-is-white rows hold black as 1, like the picture; min-is-black ones turn over.
            for (size_t i = 0; i < picture->RowBytes(); ++i) {
                to[i] = whiteIsZero ? line[i] : static_cast<uint8_t>(~line[i]);
            }
            if (l.width % 8 != 0) to[picture->RowBytes() - 1] &= 0xFF00 >> (l.width % 8);
            continue;
        }
        if (l.bits == 8) {  // the samples are the picture's bytes
            std::memcpy(to, line.data(), samples);
            continue;
        }
        for (size_t i = 0; i < samples; ++i) {
            const uint32_t sample = SampleAt(line.data(), i, l.bits);
            to[i] = static_cast<uint8_t>(l.bits == 16 ? EightBits(static_cast<uint16_t>(sample))
                                                      : sample);
        }
    }
    if (kind == PictureKind::kIndexed && l.bits == 1) BilevelFromIndexed(picture);
    return true;
}

// Pixels in libtiff's raster order, each A B G R from the high byte down, rows as stored.
struct Raster {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

bool IsCmyk(TIFF* tiff, const Layout& l) {
    uint16_t inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
    return l.photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && l.samples == 4 &&
           l.bits == 8 && l.planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tiff);
}

// Stored CMYK rows into the raster, converted to RGB as RgbOfInk says.
bool ReadCmyk(TIFF* tiff, Raster* raster) {
    Bytes line(static_cast<size_t>(TIFFScanlineSize(tiff)));
    if (line.size() < size_t{raster->width} * 4) return false;
    for (uint32_t y = 0; y < raster->height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0 || g_tiffMessage[0] != '\0') return false;
        uint32_t* to = raster->pixels.data() + size_t{y} * raster->width;
        for (size_t x = 0; x < raster->width; ++x) {
            const uint8_t* ink = line.data() + 4 * x;
            to[x] = 0xFF000000u | uint32_t{RgbOfInk(ink[2], ink[3])} << 16 |
                    uint32_t{RgbOfInk(ink[1], ink[3])} << 8 | RgbOfInk(ink[0], ink[3]);
        }
    }
    return true;
}

// Whether the page's colours are converted on the way to RGB (not only decoded).
bool IsColourConversion(uint16_t photometric) {
    return photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_CIELAB ||
           photometric == PHOTOMETRIC_ICCLAB || photometric == PHOTOMETRIC_ITULAB;
}

// Every other layout (tiles, separate planes, other orientations and colour spaces, alpha)
// through libtiff's RGBA interface, which gives premultiplied alpha; 8-bit CMYK strips are
// converted here, rounded. The rows and columns stay as stored.
bool ReadThroughRgba(TIFF* tiff, const Layout& l, Picture* picture, std::string* why) {
    // The size is checked before the raster is given room.
    if (!ShapePicture(PictureKind::kRgb, l.width, l.height, picture, why)) return false;
    Raster raster{l.width, l.height, std::vector<uint32_t>(size_t{l.width} * l.height)};
    // Stop at the first damaged strip or tile, and take any error or warning libtiff recorded
    // on the way as failure too: a page with holes in it is not a page. Asked for the page's
    // own orientation, libtiff leaves the rows and columns as stored.
    const DecodingPixels decoding;
    const bool read = IsCmyk(tiff, l)
                          ? ReadCmyk(tiff, &raster)
                          : TIFFReadRGBAImageOriented(tiff, l.width, l.height, raster.pixels.data(),
                                                      OrientationOf(tiff), 1) != 0;
    if (!read || g_tiffMessage[0] != '\0') return false;
    for (size_t i = 0; i < raster.pixels.size(); ++i) {
        const uint32_t p = raster.pixels[i];
        const uint32_t lift = 255 - TIFFGetA(p);
        picture->pixels[3 * i] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetR(p) + lift));
        picture->pixels[3 * i + 1] =
            static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetG(p) + lift));
        picture->pixels[3 * i + 2] =
            static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetB(p) + lift));
    }
    if (IsColourConversion(l.photometric)) {
        picture->notes.push_back(l.photometric == PHOTOMETRIC_SEPARATED
                                     ? kCmykConverted
                                     : "its CIE L*a*b* samples are converted to RGB");
    }
    return true;
}

// The page's refusal, when libtiff's RGBA interface would not take it: for its layout, when
// that is one kqbmp does not read, libtiff's words after it.
bool RgbaCanRead(TIFF* tiff, const Layout& l, std::string* why) {
    char libtiffSays[1024] = "";
    if (TIFFRGBAImageOK(tiff, libtiffSays) != 0) return true;
    const TiffSampleLayout layout{l.bits, l.samples, l.extraSamples, l.photometric};
    *why = IsReadableTiffLayout(layout)
               ? std::string("libtiff: ") + libtiffSays
               : UnreadableTiffLayout(layout) + " (libtiff: " + libtiffSays + ")";
    return false;
}

// A page that libtiff could not read, of a layout outside those kqbmp reads, is refused for
// its layout, libtiff's words after it.
void NameUnreadLayout(const Layout& l, std::string* why) {
    const TiffSampleLayout layout{l.bits, l.samples, l.extraSamples, l.photometric};
    if (!why->empty() || IsReadableTiffLayout(layout)) return;
    *why = UnreadableTiffLayout(layout);
    if (g_tiffMessage[0] != '\0') *why += std::string(" (libtiff: ") + g_tiffMessage + ")";
}

// A grey page that came through the RGBA interface goes back to grey (and a 1-bit one to
// bilevel when it is black and white).
void NarrowGrey(const Layout& l, Picture* picture) {
    const bool grey = l.samples - l.extraSamples == 1 && (l.photometric == PHOTOMETRIC_MINISWHITE ||
                                                          l.photometric == PHOTOMETRIC_MINISBLACK);
    if (!grey || picture->kind != PictureKind::kRgb) return;
    Picture narrow;
    if (!GreyOfRgb(*picture, &narrow)) return;
    if (l.bits == 1) {
        for (uint8_t& level : narrow.pixels) {
            if (level != 0 && level != 255) return;
            level = level == 0 ? 0 : 1;
        }
        narrow.palette = {Rgb{0, 0, 0}, Rgb{255, 255, 255}};
        BilevelFromIndexed(&narrow);
    }
    *picture = std::move(narrow);
}

// Whether the file could hold the samples the page claims, with the pages before it, before
// any room is given.
bool FileCanHoldPage(TIFF* tiff, const Layout& l, TiffFileShares* shares, std::string* why) {
    if (l.width > 0xFFFF || l.height > 0xFFFF) return true;  // ShapePicture refuses the size
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    return shares->Take((uint64_t{l.width} * l.samples * l.bits + 7) / 8, l.height, compression,
                        why);
}

bool ReadPage(TIFF* tiff, const SourceChoices& choices, TiffFileShares* shares, Picture* picture,
              std::string* why) {
    const Layout l = LayoutOf(tiff);
    if (!FileCanHoldPage(tiff, l, shares, why)) return false;
    // A directory that libtiff read with a complaint about its strips holds guessed pixels.
    if (g_tiffMessage[0] != '\0') return false;
    // Samples wider than 16 bits are none that --flatten reduces: libtiff says what it makes of
    // them.
    if (!SourceAccepts(choices, l.alpha, l.bits == 16 ? 16 : 8, why)) return false;
    if (IsPlainLayout(tiff, l)) {
        if (!ReadPlain(tiff, l, picture, why)) return false;
    } else {
        if (!RgbaCanRead(tiff, l, why) || !ReadThroughRgba(tiff, l, picture, why)) {
            NameUnreadLayout(l, why);
            return false;
        }
        NarrowGrey(l, picture);
    }
    TakeResolution(tiff, picture);
    TurnUpright(OrientationOf(tiff), picture);
    return true;
}

// The file's chain of directories, as the page loop will meet them.
struct DirectoryChain {
    size_t directories = 0;  // that can be read
    std::string brokenLink;  // why the directory after the last one cannot be read
};

// Every directory's share of the file, taken before any page is decoded: a file whose
// directories point many pages at the same strips is refused at once, not after decoding the
// pages before the one that finds the file spent. A directory that cannot be read ends the
// chain here and is reported by the page loop, in its place. The file is left at its first
// directory.
bool ShareEveryDirectory(TIFF* tiff, uint64_t fileSize, const TiffHandlers& handlers,
                         DirectoryChain* chain, std::string* why) {
    TiffFileShares shares(fileSize);
    bool fits = true;
    for (size_t page = 1;; ++page) {
        chain->directories = page;
        std::string reason;
        if (!FileCanHoldPage(tiff, LayoutOf(tiff), &shares, &reason)) {
            *why = "page " + std::to_string(page) + ": " + reason;
            fits = false;
            break;
        }
        if (TIFFLastDirectory(tiff) != 0) break;
        g_tiffMessage[0] = '\0';
        if (TIFFReadDirectory(tiff) == 0) {
            chain->brokenLink = handlers.Reason("libtiff cannot read its directory");
            break;
        }
    }
    // The first directory, read again, says again what it said when the file was opened.
    g_tiffMessage[0] = '\0';
    if (fits && TIFFSetDirectory(tiff, 0) == 0) {
        *why = "page 1: libtiff cannot read its directory again";
        return false;
    }
    return fits;
}

// What `steps` makes of a page, on the thread that decoded it; a reason names the page.
bool MakeOf(const TiffPageSteps& steps, size_t page, Picture* picture, Bytes* made,
            std::string* why) {
    if (!steps.make || steps.make(picture, made, why)) return true;
    *why = "page " + std::to_string(page) + ": " + *why;
    return false;
}

// Page after page on this thread, each directory read as the last one is done.
bool ReadInTurn(TIFF* tiff, uint64_t fileSize, const SourceChoices& choices,
                const TiffHandlers& handlers, const TiffPageSteps& steps, std::string* why) {
    TiffFileShares shares(fileSize);
    for (size_t page = 1;; ++page) {
        Picture picture;
        std::string reason;
        if (!ReadPage(tiff, choices, &shares, &picture, &reason)) {
            *why = "page " + std::to_string(page) + ": " +
                   (reason.empty() ? handlers.Reason("libtiff cannot read it") : reason);
            return false;
        }
        Bytes made;
        if (!MakeOf(steps, page, &picture, &made, why) ||
            !steps.take(std::move(picture), std::move(made), why)) {
            return false;
        }
        if (TIFFLastDirectory(tiff) != 0) return true;
        // The page links to another: one that cannot be read is a lost page, not the end.
        if (TIFFReadDirectory(tiff) == 0) {
            *why = "page " + std::to_string(page + 1) + ": " +
                   handlers.Reason("libtiff cannot read its directory");
            return false;
        }
    }
}

// A page decoded on a worker thread, through a reader of its own.
struct DecodedPage {
    bool ok = false;
    Picture picture;
    Bytes made;
    std::string why;
};

// Readers of one file for worker threads, each at its own place in the chain of directories.
// Page i is read by reader i % count: of the pages being decoded at once, never more than
// `count` in a row, no two share a reader, and each reader moves forward only, reading every
// directory on its way as the page loop would.
class TiffReaders {
  public:
    // Each reads the file that `file` reads.
    TiffReaders(const TiffMemory& file, size_t count) : readers_(count), size_(file.Size()) {
        for (Reader& reader : readers_) {
            reader.memory.file = file.file;
            reader.memory.stream = file.stream;
        }
    }

    // Reads page `index` (from 0) into `picture`; false with the reason.
    bool Decode(size_t index, const SourceChoices& choices, Picture* picture, std::string* why) {
        const TiffHandlers handlers;
        Reader& reader = readers_[index % readers_.size()];
        if (!reader.tiff) {
            reader.tiff.reset(OpenMemory(&reader.memory, "rm"));
            reader.directory = 0;
        }
        bool found = reader.tiff != nullptr;
        // What libtiff says of the directories on the way is not the page's.
        while (found && reader.directory < index) {
            g_tiffMessage[0] = '\0';
            found = TIFFReadDirectory(reader.tiff.get()) != 0;
            ++reader.directory;
        }
        const std::string page = "page " + std::to_string(index + 1) + ": ";
        if (!found) {
            *why = page + handlers.Reason("libtiff cannot read its directory");
            reader.tiff.reset();
            return false;
        }
        // The page's share was taken with every other page's before any was decoded.
        TiffFileShares shares(size_);
        std::string reason;
        if (ReadPage(reader.tiff.get(), choices, &shares, picture, &reason)) return true;
        *why = page + (reason.empty() ? handlers.Reason("libtiff cannot read it") : reason);
        return false;
    }

  private:
    struct Reader {
        TiffMemory memory;
        std::unique_ptr<TIFF, TiffClose> tiff;
        size_t directory = 0;
    };
    std::vector<Reader> readers_;
    uint64_t size_;
};

// The pages decoded on `choices.threads` threads and handed on in order, with as many pages
// held as there are threads.
bool ReadOnThreads(const TiffMemory& file, const SourceChoices& choices,
                   const DirectoryChain& chain, const TiffPageSteps& steps, std::string* why) {
    TiffReaders readers(file, choices.threads);
    bool ok = true;
    const std::function<DecodedPage(size_t)> decode = [&](size_t i) {
        DecodedPage page;
        page.ok = readers.Decode(i, choices, &page.picture, &page.why) &&
                  MakeOf(steps, i + 1, &page.picture, &page.made, &page.why);
        return page;
    };
    const std::function<bool(size_t, DecodedPage&)> handOn = [&](size_t, DecodedPage& page) {
        if (!page.ok) *why = page.why;
        ok = page.ok && steps.take(std::move(page.picture), std::move(page.made), why);
        return ok;
    };
    DoInOrder<DecodedPage>(chain.directories, choices.threads, decode, handOn);
    if (ok && !chain.brokenLink.empty()) {
        *why = "page " + std::to_string(chain.directories + 1) + ": " + chain.brokenLink;
        return false;
    }
    return ok;
}

// Every page of the file `memory` reads.
bool ReadPagesOf(TiffMemory* memory, const SourceChoices& choices, const TiffPageSteps& steps,
                 std::string* why) {
    const TiffHandlers handlers;
    std::unique_ptr<TIFF, TiffClose> tiff(OpenMemory(memory, "rm"));
    if (!tiff) {
        *why = handlers.Reason("libtiff cannot open it");
        return false;
    }
    DirectoryChain chain;
    if (!ShareEveryDirectory(tiff.get(), memory->Size(), handlers, &chain, why) ||
        !steps.count(chain.directories, why)) {
        return false;
    }
    if (choices.threads <= 1 || chain.directories <= 1) {
        return ReadInTurn(tiff.get(), memory->Size(), choices, handlers, steps, why);
    }
    tiff.reset();
    return ReadOnThreads(*memory, choices, chain, steps, why);
}

// ---- writing ----

void SetPageFields(TIFF* tiff, const Picture& picture) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(picture.xDpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(picture.yDpi));
}

// The plan in libtiff's words: the fields that describe its rows. A bilevel page is stored
// min-is-white, where a set bit is black as in the picture.
void SetSampleFields(TIFF* tiff, const Picture& picture, const OutputPlan& plan,
                     std::vector<uint16_t>* colourMap) {
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, plan.BitsPerSample());
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, plan.SamplesPerPixel());
    if (plan.layout == OutputLayout::kBilevel) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, picture.height);
        return;
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (plan.layout == OutputLayout::kRgb8) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        return;
    }
    if (plan.layout == OutputLayout::kGrey8) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        return;
    }
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    // A colour map has an entry for every index the depth allows; those past the page's
    // table are black.
    const size_t entries = size_t{1} << plan.BitsPerSample();
    colourMap->assign(3 * entries, 0);
    for (size_t i = 0; i < plan.palette.size(); ++i) {
        (*colourMap)[i] = static_cast<uint16_t>(plan.palette[i].red * 257);
        (*colourMap)[entries + i] = static_cast<uint16_t>(plan.palette[i].green * 257);
        (*colourMap)[2 * entries + i] = static_cast<uint16_t>(plan.palette[i].blue * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, colourMap->data(), colourMap->data() + entries,
                 colourMap->data() + 2 * entries);
}

}  // namespace

bool ReadTiff(const Bytes& file, const SourceChoices& choices, std::vector<Picture>* pages,
              std::string* why) {
    return ReadTiffPages(file, choices, CollectingPages(pages), why);
}

bool ReadTiffPages(const Bytes& file, const SourceChoices& choices, const TiffPageSteps& steps,
                   std::string* why) {
    TiffMemory memory;
    memory.file = &file;
    return ReadPagesOf(&memory, choices, steps, why);
}

bool ReadTiffPages(const TiffStream& file, const SourceChoices& choices, const TiffPageSteps& steps,
                   std::string* why) {
    TiffMemory memory;
    memory.stream = &file;
    return ReadPagesOf(&memory, choices, steps, why);
}

bool WriteTiff(const Picture& picture, Bytes* file, std::string* why) {
    const TiffHandlers handlers;
    TiffMemory memory;
    std::unique_ptr<TIFF, TiffClose> tiff(OpenMemory(&memory, "w"));
    if (!tiff) {
        *why = handlers.Reason("libtiff cannot start a file");
        return false;
    }
    SetPageFields(tiff.get(), picture);
    OutputPlan plan = PlanOutput(picture);
    std::vector<uint16_t> colourMap;
    SetSampleFields(tiff.get(), picture, plan, &colourMap);
    if (plan.layout != OutputLayout::kBilevel) {
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff.get(), 0));
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        if (TIFFWriteScanline(tiff.get(), plan.rows.data() + y * plan.rowBytes, y, 0) < 0) {
            *why = handlers.Reason("libtiff cannot write a row");
            return false;
        }
    }
    tiff.reset();  // closing writes the directory
    if (g_tiffMessage[0] != '\0') {
        *why = handlers.Reason("");
        return false;
    }
    *file = std::move(memory.bytes);
    return true;
}

}  // namespace kqbmp
