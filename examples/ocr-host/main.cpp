// SPDX-License-Identifier: MIT
// ocr-host: prints the text of every page of BMP files and page containers. Each page is read
// through kqbitmapio as a host reads it (the information query, then KqReadImageA into the
// host's own descriptor: bilevel rows for a 1-bit page, a packed DIB for the others), turned
// into the picture GNU Ocrad takes and recognised by Ocrad's library.
//   ocr-host [--progress] [--pictures DIR] FILE...
// --progress draws the library's progress of each read on stderr; --pictures writes the picture
// the engine got for each page as DIR/NAME.page-N.pnm.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_picture.h"
#include "host_pages.h"
#include "ocrad_engine.h"
#include "pnm_file.h"

namespace {

using ocrhost::BlockLock;
using ocrhost::EnginePicture;

struct Options {
    bool progress = false;
    std::string pictures;  // the folder for the engine's pictures; empty: none written
    std::vector<const char*> files;
};

const char* ResultName(WORD result) {
    const char* name = KqfResultName(result);
    return name != nullptr ? name : "result";
}

// Whether the file is a page container, as the findings tell its kind.
bool IsContainer(const char* path) {
    int error = 0;
    KqfSurvey* survey = KqfSurveyPageA(path, 1, &error);
    if (survey == nullptr) return false;
    const int kind = KqfFileKind(survey);
    KqfFreeSurvey(survey);
    return kind == KQF_CONTAINER || kind == KQF_CONTAINER_MARK1;
}

// The progress callback carries no context, so the line it draws on stderr is kept here.
struct ProgressLine {
    const char* path = "";
    WORD page = 0;
    WORD pages = 0;
    LONG shown = -1;  // -1: no line open
};
ProgressLine progressLine;

void WINAPI ShowProgress(LONG percent) {
    if (percent == progressLine.shown) return;
    progressLine.shown = percent;
    std::fprintf(stderr, "\r%s page %u of %u: %3ld%%", progressLine.path, progressLine.page,
                 progressLine.pages, static_cast<long>(percent));
}

void EndProgressLine() {
    if (progressLine.shown >= 0) std::fputc('\n', stderr);
    progressLine.shown = -1;
}

bool PictureOfPage(const ImageDesc& page, bool inContainer, EnginePicture* picture,
                   std::string* why) {
    if (page.wForm == FORM_BILEVEL) {
        const BlockLock rows(page.dwBitsSize != 0 ? page.hBits : nullptr);
        return ocrhost::PictureFromBilevel(rows.Bytes(), page.wRowBytes, page.wWidth, page.wHeight,
                                           picture, why);
    }
    const BlockLock dib(page.hDib);
    return ocrhost::PictureFromDib(dib.Bytes(), {page.wHeight, inContainer}, picture, why);
}

std::string PicturePath(const Options& options, const char* path, WORD page) {
    const std::string name = std::filesystem::path(path).filename().string();
    return options.pictures + "/" + name + ".page-" + std::to_string(page) + ".pnm";
}

// Reads, recognises and prints one page; false when any step fails, with the reason on stderr.
bool RecognisePage(const char* path, const ImageInf& info, bool inContainer, WORD page,
                   const Options& options, ocrhost::HostPages* pages,
                   ocrhost::OcradEngine* engine) {
    // Page 1 is read in the form its depth asks for, which the information query told; the
    // library reads every later page by its own depth, whatever mode is passed.
    const WORD mode = KqfAutoReadMode(page, 1, info.wBitCount);
    progressLine = {path, page, info.wPageCount, -1};
    WORD result = 0;
    const bool read =
        pages->Read(path, page, mode, options.progress ? ShowProgress : nullptr, &result);
    EndProgressLine();
    if (!read) {
        std::fprintf(stderr, "ocr-host: %s: page %u not read (%s %u)\n", path, page,
                     ResultName(result), result);
        return false;
    }
    const ImageDesc desc = pages->Descriptor();
    EnginePicture picture;
    std::string text, why;
    if (!PictureOfPage(desc, inContainer, &picture, &why) ||
        (!options.pictures.empty() &&
         !ocrhost::WritePnm(picture, PicturePath(options, path, page), &why)) ||
        !engine->Recognise(picture, &text, &why)) {
        std::fprintf(stderr, "ocr-host: %s: page %u: %s\n", path, page, why.c_str());
        return false;
    }
    // The picture's size: a top-down DIB's descriptor holds its negative height's low 16 bits.
    std::printf("== %s page %u of %u (%s, %u bit, %u x %u, %u dpi)\n%s", path, page,
                info.wPageCount, desc.wForm == FORM_BILEVEL ? "bilevel" : "dib", desc.wBitCount,
                picture.width, picture.height, desc.wXRes, text.c_str());
    std::fflush(stdout);
    return true;
}

bool RecogniseFile(const char* path, const Options& options, ocrhost::OcradEngine* engine) {
    ImageInf info;
    WORD result = 0;
    if (!GetImageInf(path, &info, &result)) {
        std::fprintf(stderr, "ocr-host: %s: refused (%s %u)\n", path, ResultName(result), result);
        return false;
    }
    ocrhost::HostPages pages;
    if (!pages.Ready()) {
        std::fprintf(stderr, "ocr-host: no memory for the host's blocks\n");
        return false;
    }
    const bool inContainer = IsContainer(path);
    bool all = true;
    for (WORD page = 1; page <= info.wPageCount && page != 0; ++page) {
        all = RecognisePage(path, info, inContainer, page, options, &pages, engine) && all;
    }
    return all;
}

int Usage(FILE* out, int status) {
    std::fprintf(out, "usage: ocr-host [--progress] [--pictures DIR] FILE...\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--progress") == 0) {
            options.progress = true;
        } else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
            options.pictures = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return Usage(stdout, 0);
        } else if (argv[i][0] == '-') {
            return Usage(stderr, 2);
        } else {
            options.files.push_back(argv[i]);
        }
    }
    if (options.files.empty()) return Usage(stderr, 2);
    ocrhost::OcradEngine engine;
    if (!engine.Ready()) {
        std::fprintf(stderr, "ocr-host: Ocrad's library does not start\n");
        return 1;
    }
    bool all = true;
    for (const char* path : options.files) all = RecogniseFile(path, options, &engine) && all;
    return all ? 0 : 1;
}
