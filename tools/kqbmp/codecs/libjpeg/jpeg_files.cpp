// SPDX-License-Identifier: MIT
#include "codecs/jpeg_files.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "pixels/picture_limits.h"

namespace kqbmp {
namespace {

// libjpeg reports through the error manager: an error jumps back to the decoding frame; the
// first warning (corrupt data, which libjpeg fills in) is kept and refuses the page.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
    bool warned;
};

void OnJpegError(j_common_ptr jpeg) {
    auto* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    (*jpeg->err->format_message)(jpeg, errors->message);
    std::longjmp(errors->back, 1);
}

void OnJpegMessage(j_common_ptr jpeg, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    if (level >= 0 || errors->warned) return;  // trace messages cost nothing
    (*jpeg->err->format_message)(jpeg, errors->message);
    errors->warned = true;
}

// What is decoded, in the frame that libjpeg's error jump returns to.
struct JpegDecoded {
    JDIMENSION width = 0, height = 0;
    int components = 0;
    bool inverted = false;  // Adobe's CMYK stores each ink inverted
    Bytes rows;
    std::string refusal;
};

// Everything libjpeg may abandon by its error jump happens here; no object with a destructor
// is made in this frame, and the rows' room is given before the jump can come back.
bool Decode(jpeg_decompress_struct* jpeg, JpegErrors* errors, const Bytes& file, JpegDecoded* d) {
    if (setjmp(errors->back)) return false;
    jpeg_mem_src(jpeg, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(jpeg, TRUE);
    const bool cmyk = jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK;
    jpeg->out_color_space = jpeg->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE
                            : cmyk                                  ? JCS_CMYK
                                                                    : JCS_RGB;
    jpeg_calc_output_dimensions(jpeg);
    d->width = jpeg->output_width;
    d->height = jpeg->output_height;
    d->components = jpeg->output_components;
    d->inverted = cmyk && jpeg->saw_Adobe_marker;
    if (!SourceCanHold(uint64_t{d->width} * d->components, d->height,
                       file.size() * kMostJpegExpansion + kJpegSlack, &d->refusal)) {
        return false;
    }
    if (d->width == 0 || d->height == 0 || d->width > 0xFFFF || d->height > 0xFFFF) {
        d->refusal = "its size " + std::to_string(d->width) + " x " + std::to_string(d->height) +
                     " is outside 1 to 65535";
        return false;
    }
    // The rows are held before the picture is shaped: the cap every picture has comes first.
    if (uint64_t{d->width} * d->components * d->height > kMostPictureBytes) {
        d->refusal = "its pixels are more than kqbmp holds at once";
        return false;
    }
    d->rows.resize(size_t{d->width} * d->components * d->height);
    jpeg_start_decompress(jpeg);
    while (jpeg->output_scanline < jpeg->output_height) {
        JSAMPROW row = d->rows.data() + size_t{jpeg->output_scanline} * d->width * d->components;
        jpeg_read_scanlines(jpeg, &row, 1);
        if (errors->warned) return false;
    }
    jpeg_finish_decompress(jpeg);
    return !errors->warned;
}

bool PictureOf(const JpegDecoded& d, Picture* picture, std::string* why) {
    const PictureKind kind = d.components == 1 ? PictureKind::kIndexed : PictureKind::kRgb;
    if (!ShapePicture(kind, d.width, d.height, picture, why)) return false;
    if (d.components != 4) {
        std::memcpy(picture->pixels.data(), d.rows.data(), picture->pixels.size());
        if (kind == PictureKind::kIndexed) picture->palette = GreyRamp(256);
        return true;
    }
    for (size_t i = 0; i < size_t{d.width} * d.height; ++i) {
        uint8_t ink[4];
        for (size_t c = 0; c < 4; ++c) {
            const uint8_t stored = d.rows[4 * i + c];
            ink[c] = d.inverted ? static_cast<uint8_t>(255 - stored) : stored;
        }
        for (size_t c = 0; c < 3; ++c) picture->pixels[3 * i + c] = RgbOfInk(ink[c], ink[3]);
    }
    picture->notes.push_back(kCmykConverted);
    return true;
}

}  // namespace

bool ReadJpeg(const Bytes& file, Picture* picture, std::string* why) {
    jpeg_decompress_struct jpeg{};
    JpegErrors errors{};
    jpeg.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    jpeg_create_decompress(&jpeg);
    JpegDecoded decoded;
    const bool ok = Decode(&jpeg, &errors, file, &decoded);
    jpeg_destroy_decompress(&jpeg);
    if (!ok) {
        *why =
            !decoded.refusal.empty() ? decoded.refusal : std::string("libjpeg: ") + errors.message;
        return false;
    }
    if (!PictureOf(decoded, picture, why)) return false;
    TakeJpegFacts(file, picture);
    return true;
}

}  // namespace kqbmp
