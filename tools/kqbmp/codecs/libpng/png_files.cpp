// SPDX-License-Identifier: MIT
#include "codecs/png_files.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixels/output_plan.h"
#include "pixels/picture_limits.h"
#include "pixels/source_acceptance.h"

namespace kqbmp {
namespace {

// What the handlers leave for the caller: the error once libpng has given up, and the first
// warning while it decoded pixels (data too short or too long for the rows, which libpng
// fills in or drops). Warnings about other chunks cost no pixels.
struct PngStatus {
    std::string message;
    bool decodingPixels = false;
    std::string pixelWarning;
};

void OnPngError(png_structp png, png_const_charp message) {
    static_cast<PngStatus*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) {
    auto* status = static_cast<PngStatus*>(png_get_error_ptr(png));
    if (status->decodingPixels && status->pixelWarning.empty()) status->pixelWarning = message;
}

struct PngInput {
    const Bytes* file;
    size_t at = 0;
};

void ReadPngData(png_structp png, png_bytep out, size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (input->file->size() - input->at < length) png_error(png, "the file is cut short");
    std::memcpy(out, input->file->data() + input->at, length);
    input->at += length;
}

void WritePngData(png_structp png, png_bytep data, size_t length) {
    static_cast<Bytes*>(png_get_io_ptr(png))
        ->insert(static_cast<Bytes*>(png_get_io_ptr(png))->end(), data, data + length);
}

void FlushPng(png_structp) {}

// How the decoded rows turn into the picture.
enum class PngShape { kBilevel, kIndexed, kGrey, kRgb, kGreyAlpha, kRgbAlpha };

struct PngDecoded {
    PngShape shape = PngShape::kRgb;
    png_uint_32 width = 0, height = 0;
    int depth = 0;
    std::vector<Rgb> palette;
    double xDpi = 0, yDpi = 0;  // none without pHYs in metres
    size_t rowBytes = 0;
    Bytes rows;
    std::vector<png_bytep> rowPointers;
    std::string refusal;  // why the picture is not taken, when libpng has no complaint
    uint64_t fileSize = 0;
    // A tRNS chunk read without --flatten: the page is taken when no pixel is transparent by
    // it (the key colour or a palette entry's opacity below 255).
    bool keyed = false;
    png_color_16 key{};
    std::vector<uint8_t> entryOpacity;
};

void TakePalette(png_structp png, png_infop info, bool withTransparency, PngDecoded* d) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (withTransparency) png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
    d->palette.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t a = i < alphaCount ? alpha[i] : 255;
        d->palette[i] = Rgb{OverWhite(entries[i].red, a), OverWhite(entries[i].green, a),
                            OverWhite(entries[i].blue, a)};
    }
}

void KeepKey(png_structp png, png_infop info, PngDecoded* d) {
    png_bytep opacity = nullptr;
    int entries = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &opacity, &entries, &key) == 0) return;
    d->keyed = true;
    if (key != nullptr) d->key = *key;
    if (opacity != nullptr) d->entryOpacity.assign(opacity, opacity + entries);
}

// Whether a pixel of the decoded rows is transparent by the kept tRNS chunk. Rows hold a byte a
// sample (palette and grey rows are unpacked) but for 1-bit grey, which stays packed.
bool AnyKeyedPixel(const PngDecoded& d) {
    if (!d.keyed) return false;
    for (size_t y = 0; y < d.height; ++y) {
        const uint8_t* row = d.rows.data() + y * d.rowBytes;
        for (size_t x = 0; x < d.width; ++x) {
            switch (d.shape) {
                case PngShape::kIndexed:
                    if (row[x] < d.entryOpacity.size() && d.entryOpacity[row[x]] != 255)
                        return true;
                    break;
                case PngShape::kBilevel:
                    if (((row[x / 8] >> (7 - x % 8)) & 1) == d.key.gray) return true;
                    break;
                case PngShape::kGrey:
                    if (row[x] == d.key.gray) return true;
                    break;
                case PngShape::kRgb:
                    if (row[3 * x] == d.key.red && row[3 * x + 1] == d.key.green &&
                        row[3 * x + 2] == d.key.blue) {
                        return true;
                    }
                    break;
                default:
                    break;
            }
        }
    }
    return false;
}

// Chooses the shape and sets libpng's transformations for it; false with a refusal.
bool ChooseShape(png_structp png, png_infop info, const SourceChoices& choices, PngDecoded* d) {
    int type = 0, interlace = 0;
    png_get_IHDR(png, info, &d->width, &d->height, &d->depth, &type, &interlace, nullptr, nullptr);
    if (d->width == 0 || d->height == 0 || d->width > 0xFFFF || d->height > 0xFFFF) {
        d->refusal = "its size " + std::to_string(d->width) + " x " + std::to_string(d->height) +
                     " is outside 1 to 65535";
        return false;
    }
    // A tRNS key or table is weighed once the pixels are decoded: only a pixel that uses it
    // makes the page transparent.
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    if (!SourceAccepts(choices, alpha, static_cast<unsigned>(d->depth), &d->refusal)) {
        return false;
    }
    const bool transparent = alpha || (hasTrns && choices.flatten);
    if (hasTrns && !transparent) KeepKey(png, info, d);
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) != 0 &&
        unit == PNG_RESOLUTION_METER) {
        d->xDpi = DpiOfPixelsPerMetre(xPerMetre);
        d->yDpi = DpiOfPixelsPerMetre(yPerMetre);
    }
    if (d->depth == 16) png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        TakePalette(png, info, transparent, d);
        d->shape = PngShape::kIndexed;
    } else if (transparent) {
        png_set_expand(png);  // a transparent colour becomes an alpha channel, grey 8 bits
        d->shape = (type & PNG_COLOR_MASK_COLOR) != 0 ? PngShape::kRgbAlpha : PngShape::kGreyAlpha;
    } else if (type == PNG_COLOR_TYPE_GRAY && d->depth == 1) {
        d->shape = PngShape::kBilevel;
    } else if (type == PNG_COLOR_TYPE_GRAY) {
        png_set_packing(png);
        d->palette = GreyRamp(d->depth == 16 ? 256 : size_t{1} << d->depth);
        d->shape = PngShape::kGrey;
    } else {
        d->shape = PngShape::kRgb;
    }
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    return true;
}

// Everything libpng may abandon by its error jump happens here; no object with a destructor
// is made in this frame.
bool DecodePng(png_structp png, png_infop info, const SourceChoices& choices, PngDecoded* d) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    // Deflate expands its data at most about 1032 times: rows (each with its filter byte) that
    // the file's size could not hold are refused before they are given room.
    const uint64_t storedRow = (uint64_t{png_get_image_width(png, info)} *
                                    png_get_channels(png, info) * png_get_bit_depth(png, info) +
                                7) /
                               8;
    if (!SourceCanHold(storedRow + 1, png_get_image_height(png, info),
                       d->fileSize * kMostDeflateExpansion + kDeflateSlack, &d->refusal)) {
        return false;
    }
    if (!ChooseShape(png, info, choices, d)) return false;
    png_read_update_info(png, info);
    d->rowBytes = png_get_rowbytes(png, info);
    if (uint64_t{d->rowBytes} * d->height > kMostPictureBytes) {
        d->refusal = "its pixels are more than kqbmp holds at once";
        return false;
    }
    d->rows.assign(d->rowBytes * d->height, 0);
    d->rowPointers.resize(d->height);
    for (size_t y = 0; y < d->height; ++y) d->rowPointers[y] = d->rows.data() + y * d->rowBytes;
    auto* status = static_cast<PngStatus*>(png_get_error_ptr(png));
    status->decodingPixels = true;
    png_read_image(png, d->rowPointers.data());
    status->decodingPixels = false;
    if (!status->pixelWarning.empty()) {
        d->refusal = "libpng: " + status->pixelWarning;
        return false;
    }
    return true;
}

bool PictureFromDecoded(const PngDecoded& d, Picture* picture, std::string* why) {
    const PictureKind kind = d.shape == PngShape::kBilevel ? PictureKind::kBilevel
                             : d.shape == PngShape::kRgb || d.shape == PngShape::kRgbAlpha
                                 ? PictureKind::kRgb
                                 : PictureKind::kIndexed;
    if (!ShapePicture(kind, d.width, d.height, picture, why)) return false;
    picture->xDpi = StoredDpi(d.xDpi, picture);
    picture->yDpi = StoredDpi(d.yDpi, picture);
    picture->palette = d.shape == PngShape::kGreyAlpha ? GreyRamp(256) : d.palette;
    const size_t width = d.width;
    for (size_t y = 0; y < d.height; ++y) {
        const uint8_t* from = d.rows.data() + y * d.rowBytes;
        uint8_t* to = picture->Row(y);
        switch (d.shape) {
            case PngShape::kBilevel:  // grey 0 is black: black becomes the set bit
                for (size_t i = 0; i < picture->RowBytes(); ++i) to[i] = ~from[i];
                if (width % 8 != 0) to[picture->RowBytes() - 1] &= 0xFF00 >> (width % 8);
                break;
            case PngShape::kIndexed:
            case PngShape::kGrey:
            case PngShape::kRgb:
                std::memcpy(to, from, picture->RowBytes());
                break;
            case PngShape::kGreyAlpha:
                for (size_t x = 0; x < width; ++x) to[x] = OverWhite(from[2 * x], from[2 * x + 1]);
                break;
            case PngShape::kRgbAlpha:
                for (size_t x = 0; x < width; ++x) {
                    for (size_t c = 0; c < 3; ++c) {
                        to[3 * x + c] = OverWhite(from[4 * x + c], from[4 * x + 3]);
                    }
                }
                break;
        }
    }
    if (kind == PictureKind::kIndexed) {
        // A palette shorter than the indices it is given: the missing entries show as black.
        CoverIndices(picture);
        if (d.depth == 1) BilevelFromIndexed(picture);
    }
    return true;
}

// The plan in libpng's words.
struct PngOutput {
    int colourType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    OutputPlan plan;
};

PngOutput OutputFor(const Picture& picture) {
    PngOutput out;
    out.plan = PlanOutput(picture);
    switch (out.plan.layout) {
        case OutputLayout::kBilevel:
            out.colourType = PNG_COLOR_TYPE_GRAY;
            // A grey sample of 0 is black; the picture's set bit is.
            for (uint8_t& byte : out.plan.rows) byte = static_cast<uint8_t>(~byte);
            break;
        case OutputLayout::kGrey8:
            out.colourType = PNG_COLOR_TYPE_GRAY;
            break;
        case OutputLayout::kPalette4:
        case OutputLayout::kPalette8:
            out.colourType = PNG_COLOR_TYPE_PALETTE;
            for (const Rgb& entry : out.plan.palette)
                out.palette.push_back({entry.red, entry.green, entry.blue});
            break;
        case OutputLayout::kRgb8:
            break;
    }
    return out;
}

// As DecodePng: the frame that libpng's error jump returns to.
bool EncodePng(png_structp png, png_infop info, const Picture& picture, PngOutput* out,
               std::vector<png_bytep>* rowPointers) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, picture.width, picture.height, out->plan.BitsPerSample(),
                 out->colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!out->palette.empty()) {
        png_set_PLTE(png, info, out->palette.data(), static_cast<int>(out->palette.size()));
    }
    png_set_pHYs(png, info, NearestPixelsPerMetre(picture.xDpi),
                 NearestPixelsPerMetre(picture.yDpi), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, rowPointers->data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool ReadPng(const Bytes& file, const SourceChoices& choices, Picture* picture, std::string* why) {
    PngStatus status;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &status, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *why = "libpng could not start";
        return false;
    }
    PngInput input{&file, 0};
    png_set_read_fn(png, &input, ReadPngData);
    PngDecoded decoded;
    decoded.fileSize = file.size();
    const bool ok = DecodePng(png, info, choices, &decoded);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        *why = !decoded.refusal.empty() ? decoded.refusal : "libpng: " + status.message;
        return false;
    }
    if (AnyKeyedPixel(decoded)) {
        *why = kTransparencyRefusal;
        return false;
    }
    return PictureFromDecoded(decoded, picture, why);
}

bool WritePng(const Picture& picture, Bytes* file, std::string* why) {
    PngStatus status;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &status, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *why = "libpng could not start";
        return false;
    }
    file->clear();
    png_set_write_fn(png, file, WritePngData, FlushPng);
    PngOutput out = OutputFor(picture);
    std::vector<png_bytep> rowPointers(picture.height);
    for (size_t y = 0; y < picture.height; ++y) {
        rowPointers[y] = out.plan.rows.data() + y * out.plan.rowBytes;
    }
    const bool ok = EncodePng(png, info, picture, &out, &rowPointers);
    png_destroy_write_struct(&png, &info);
    if (!ok) *why = "libpng: " + status.message;
    return ok;
}

}  // namespace kqbmp
