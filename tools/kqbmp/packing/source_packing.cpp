// SPDX-License-Identifier: MIT
#include "packing/source_packing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/cli_support.h"
#include "cli/result_text.h"
#include "codecs/netpbm/pnm_files.h"
#include "packing/bmp_sources.h"
#include "packing/container_packer.h"
#include "packing/run_length.h"
#include "pages/little_endian.h"
#include "pages/page_survey.h"
#include "pages/run_length_pages.h"
#include "system/output_files.h"
#include "system/system_names.h"
#if KQBMP_PNG_AND_TIFF
#include "codecs/png_files.h"
#include "codecs/tiff_files.h"
#endif

namespace kqbmp {
namespace {

bool StartsWith(const Bytes& file, const char* prefix, size_t length) {
    return file.size() >= length && std::memcmp(file.data(), prefix, length) == 0;
}

bool PicturesOf(const Bytes& file, SourceFormat format, const SourceChoices& choices,
                std::vector<Picture>* pictures, std::string* why) {
    if (format == SourceFormat::kPnm) {
        pictures->resize(1);
        return ReadPnm(file, choices, &pictures->front(), why);
    }
#if KQBMP_PNG_AND_TIFF
    if (format == SourceFormat::kPng) {
        pictures->resize(1);
        return ReadPng(file, choices, &pictures->front(), why);
    }
    return ReadTiff(file, choices, pictures, why);
#else
    *why = std::string("it is a ") + (format == SourceFormat::kPng ? "PNG" : "TIFF") +
           " file, and this kqbmp is built without libpng and libtiff";
    return false;
#endif
}

// The page as the library reads it, as a picture.
bool LibraryPicture(const std::string& path, Picture* picture, std::string* why) {
    PageImage image;
    WORD result = 0;
    if (!ReadPage(path, 1, ReadMode::kAuto, nullptr, &image, &result)) {
        *why = ReadFailure(path, 1, 1, result);
        return false;
    }
    return PictureFromPage(image, picture, why);
}

bool AddPage(const Bytes& bmp, const PackChoices& choices, PackedSource* packed, std::string* why) {
    Bytes page;
    return PackPage(bmp, choices.mark1, &page, why) && packed->Add(std::move(page), why);
}

bool AddParts(const BmpParts& parts, const PackChoices& choices, PackedSource* packed,
              std::string* why) {
    Bytes page;
    return PackParts(parts, choices.mark1, &page, why) && packed->Add(std::move(page), why);
}

// A picture becomes a page straight away, never a BMP file that is parsed back.
bool AddPicture(const Picture& picture, const PackChoices& choices, PackedSource* packed,
                std::string* why) {
    Bytes page;
    return PackPicture(picture, choices.bmp, choices.mark1, &page, why) &&
           packed->Add(std::move(page), why);
}

bool PackBmp(const std::string& path, const Bytes& file, const PackChoices& choices,
             PackedSource* packed, std::string* why);

// The page of a source whose bytes a repair has changed (its pixel data moved to where the
// library reads it, or its rows turned), packed from a copy of those bytes: the library reads
// the copy, and the rest of --normalize works on that reading. The copy lies among the
// temporary files and goes when the page is made; the source's own warnings have been given.
bool PackRepairedCopy(const std::string& path, const Bytes& repaired, const PackChoices& choices,
                      PackedSource* packed, std::string* why) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = ".";
    std::string copy;
    FILE* out = CreateUniqueFile(folder, "kqbmp-repaired-", ".bmp", &copy);
    if (out == nullptr) {
        *why = std::string("cannot make a copy to repair it in: ") + std::strerror(errno);
        return false;
    }
    const int failure = WriteAndClose(out, repaired);
    PackedSource again;
    const bool ok = failure == 0 && PackBmp(copy, repaired, choices, &again, why);
    RemoveFile(copy);
    if (failure != 0) {
        *why = std::string("cannot write a copy to repair it in: ") + std::strerror(failure);
    }
    // A reason names the source, not the copy.
    for (size_t at = why->find(copy); at != std::string::npos; at = why->find(copy, at)) {
        why->replace(at, copy.size(), path);
        at += path.size();
    }
    if (!ok) return false;
    for (Bytes& page : again.pages) {
        if (!packed->Add(std::move(page), why)) return false;
    }
    return true;
}

// The page as the library reads it, with the repairs that work on that reading: run-length
// lines decoded as the format means them (`runLength`, when not null) and a 1-bit page's own
// two colours.
bool PackLibraryReading(const std::string& path, const Bytes& file, const PackRepair& repair,
                        const RunLengthPage* runLength, const PackChoices& choices,
                        PackedSource* packed, std::string* why) {
    // The library would give the page the room its header asks for.
    if (!BmpSourceCanHold(file, why)) return false;
    Picture picture;
    if (!LibraryPicture(path, &picture, why)) return false;
    if (repair.colours && !IndexedFromBilevel(file, &picture, why)) return false;
    BmpChoices bmp = choices.bmp;
    if (runLength != nullptr) {
        // The lines as the format means them, in the page's own depth and compression.
        LineSurvey ignored;
        DecodeAsBmpMeans(runLength->stream.data(), runLength->stream.size(), runLength->bits,
                         runLength->width, runLength->height, &picture.pixels, &ignored);
        CoverIndices(&picture);
        bmp.runLength = true;
        bmp.depth4 = bmp.depth4 || runLength->bits == 4;
    }
    BmpParts parts = BmpPartsFromPicture(picture, bmp);
    // The source's own resolution fields (the packer rounds them) and count of important
    // colours stay as they were, so that the page reads back with the source's header, not
    // only its pixels. The library read the file again by its path, so the bytes in hand need
    // not hold both headers.
    if (file.size() >= kBmpHeadersBytes) {
        const auto info = file.begin() + kFileHeaderBytes;
        std::copy(info + 24, info + 32, parts.info.begin() + 24);
        std::copy(info + 36, info + 40, parts.info.begin() + 36);
    }
    return AddParts(parts, choices, packed, why);
}

bool PackBmp(const std::string& path, const Bytes& file, const PackChoices& choices,
             PackedSource* packed, std::string* why) {
    if (IsBmp32(file)) {
        // The library reads no 32-bit page: the tool reads it and stores it as 24 bits.
        Picture picture;
        if (!ReadBmp32(file, choices.source, &picture, why)) return false;
        return AddPicture(picture, choices, packed, why);
    }
    const PackRepair repair = FindingsForPack(path, choices.normalize, &packed->warnings);
    if (repair.turnRows || repair.movePixels) {
        Bytes repaired;
        const bool made = repair.turnRows ? TurnedBilevelPage(file, &repaired, why)
                                          : PixelsWhereTheLibraryReads(file, &repaired, why);
        return made && PackRepairedCopy(path, repaired, choices, packed, why);
    }
    RunLengthPage runLength;
    const bool decodeRuns = repair.decodeRuns && RunLengthOf(file, false, &runLength);
    const uint32_t bits = file.size() >= 30 ? (file[28] | (file[29] << 8)) : 0;
    // A top-down page is stored again only as --normalize repairs it; otherwise it is refused,
    // whatever the options, as the packer refuses it.
    const bool topDown = file.size() >= 26 && static_cast<int32_t>(Le32(file.data() + 22)) < 0;
    const bool recoded =
        !topDown && (bits == 4 || bits == 8) && (choices.bmp.runLength || choices.bmp.depth4);
    if (decodeRuns || repair.libraryPicture || repair.colours || recoded) {
        return PackLibraryReading(path, file, repair, decodeRuns ? &runLength : nullptr, choices,
                                  packed, why);
    }
    return AddPage(file, choices, packed, why);
}

#if KQBMP_PNG_AND_TIFF
// A TIFF's pages, each packed on the thread that decoded it and handed on in order, so that
// one page at a time (one a thread) is held.
template <typename TiffFile>
bool PackTiff(const TiffFile& file, const PackChoices& choices, PackedSource* packed,
              std::string* why) {
    TiffPageSteps steps;
    steps.count = [packed](size_t count, std::string* reason) {
        return packed->Expect(count, reason);
    };
    steps.make = [&choices](Picture* picture, Bytes* page, std::string* reason) {
        const bool made = PackPicture(*picture, choices.bmp, choices.mark1, page, reason);
        *picture = Picture();  // the page is held once, packed, while it waits its turn
        return made;
    };
    steps.take = [packed](Picture&&, Bytes&& page, std::string* reason) {
        return packed->Add(std::move(page), reason);
    };
    return ReadTiffPages(file, choices.source, steps, why);
}
#endif

}  // namespace

bool PackTiffFile(FILE* stream, uint64_t size, const PackChoices& choices, PackedSource* packed,
                  std::string* why) {
    why->clear();
#if KQBMP_PNG_AND_TIFF
    return PackTiff(TiffStream{stream, size}, choices, packed, why);
#else
    (void)stream;
    (void)size;
    (void)choices;
    (void)packed;
    *why = "it is a TIFF file, and this kqbmp is built without libpng and libtiff";
    return false;
#endif
}

bool PackedSource::Add(Bytes&& page, std::string* why) {
    if (take) return take(std::move(page), why);
    pages.push_back(std::move(page));
    return true;
}

SourceFormat SniffSource(const Bytes& file) {
    if (StartsWith(file, "BM", 2)) return SourceFormat::kBmp;
    if (StartsWith(file, "\x89PNG\r\n\x1a\n", 8)) return SourceFormat::kPng;
    if (StartsWith(file, "II*\0", 4) || StartsWith(file, "MM\0*", 4) ||
        StartsWith(file, "II+\0", 4) || StartsWith(file, "MM\0+", 4)) {
        return SourceFormat::kTiff;
    }
    if (file.size() >= 3 && file[0] == 'P' && file[1] >= '1' && file[1] <= '6') {
        return SourceFormat::kPnm;
    }
    return SourceFormat::kUnknown;
}

bool PackSource(const std::string& path, const Bytes& file, const PackChoices& choices,
                PackedSource* packed, std::string* why) {
    why->clear();
    const SourceFormat format = SniffSource(file);
    if (format == SourceFormat::kBmp) return PackBmp(path, file, choices, packed, why);
    if (format == SourceFormat::kUnknown) {
        *why = "it is not an image kqbmp reads (BMP, PNG, TIFF, PBM, PGM or PPM)";
        return false;
    }
#if KQBMP_PNG_AND_TIFF
    if (format == SourceFormat::kTiff) return PackTiff(file, choices, packed, why);
#endif
    std::vector<Picture> pictures;
    if (!PicturesOf(file, format, choices.source, &pictures, why) ||
        !packed->Expect(pictures.size(), why)) {
        return false;
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (!AddPicture(pictures[i], choices, packed, why)) {
            *why = "page " + std::to_string(i + 1) + ": " + *why;
            return false;
        }
    }
    return true;
}

}  // namespace kqbmp
