// SPDX-License-Identifier: MIT
#include "ocrad_engine.h"

#include <ocradlib.h>

namespace ocrhost {
namespace {

OCRAD_Pixmap_Mode ModeOf(PictureKind kind) {
    switch (kind) {
        case PictureKind::kBitmap:
            return OCRAD_bitmap;
        case PictureKind::kGrey:
            return OCRAD_greymap;
        case PictureKind::kColour:
            break;
    }
    return OCRAD_colormap;
}

const char* ErrnoText(OCRAD_Errno error) {
    switch (error) {
        case OCRAD_ok:
            return "no error";
        case OCRAD_bad_argument:
            return "bad argument";
        case OCRAD_mem_error:
            return "out of memory";
        case OCRAD_sequence_error:
            return "calls out of sequence";
        case OCRAD_library_error:
            break;
    }
    return "library error";
}

}  // namespace

OcradEngine::OcradEngine() : engine_(OCRAD_open()) {
    if (engine_ != nullptr && OCRAD_get_errno(engine_) != OCRAD_ok) {
        OCRAD_close(engine_);
        engine_ = nullptr;
    }
}

OcradEngine::~OcradEngine() {
    if (engine_ != nullptr) OCRAD_close(engine_);
}

std::string OcradEngine::Failure(const char* step) const {
    return std::string("Ocrad ") + step + ": " + ErrnoText(OCRAD_get_errno(engine_));
}

bool OcradEngine::Recognise(const EnginePicture& picture, std::string* text, std::string* why) {
    // Ocrad copies the pixmap into its own page image; the picture need not outlive the call.
    const OCRAD_Pixmap pixmap{picture.pixels.data(), static_cast<int>(picture.height),
                              static_cast<int>(picture.width), ModeOf(picture.kind)};
    if (OCRAD_set_image(engine_, &pixmap, false) < 0) {
        *why = Failure("refuses the picture");
        return false;
    }
    // Both settings belong to the page image, and are refused before there is one. The
    // threshold is the ocrad command's: found from the picture, where the library's own
    // default is the middle grey.
    if (OCRAD_set_utf8_format(engine_, true) < 0 || OCRAD_set_threshold(engine_, -1) < 0) {
        *why = Failure("refuses the settings");
        return false;
    }
    if (OCRAD_recognize(engine_, false) < 0) {
        *why = Failure("cannot recognise the page");
        return false;
    }
    text->clear();
    const int blocks = OCRAD_result_blocks(engine_);
    for (int block = 0; block < blocks; ++block) {
        const int lines = OCRAD_result_lines(engine_, block);
        for (int line = 0; line < lines; ++line) {
            // Each line comes with its own newline.
            if (const char* chars = OCRAD_result_line(engine_, block, line)) *text += chars;
        }
        *text += '\n';
    }
    return true;
}

}  // namespace ocrhost
