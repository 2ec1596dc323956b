// SPDX-License-Identifier: MIT
#include "packing/source_packing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bmp_format.h"
#include "cli/cli_support.h"
#include "cli/result_text.h"
#include "codecs/bmp_rle/run_length.h"
#include "codecs/jpeg_facts.h"
#include "codecs/netpbm/pnm_files.h"
#include "packing/bmp_sources.h"
#include "packing/container_packer.h"
#include "packing/core_header_sources.h"
#include "pages/page_survey.h"
#include "pages/run_length_pages.h"
#include "system/output_files.h"
#include "system/system_names.h"
#include "system/temporary_files.h"
#if KQBMP_PNG_AND_TIFF
#include "codecs/jpeg_files.h"
#include "codecs/png_files.h"
#include "codecs/tiff_files.h"
#endif

namespace kqbmp {
namespace {

// The info header of a BMP source as far as the file holds it, in whole 16-bit words; what the
// file lacks reads as 0.
kq::BitmapInfoHeader SourceInfoHeader(const Bytes& file) {
    kq::InfoHeaderBytes bytes = {};
    if (file.size() > kq::kFileHeaderSize) {
        const size_t held = std::min(kq::kInfoHeaderSize, file.size() - kq::kFileHeaderSize);
        std::copy_n(file.begin() + kq::kFileHeaderSize, held / 2 * 2, bytes);
    }
    return kq::BitmapInfoHeader::Decode(bytes);
}

bool StartsWith(const Bytes& file, const char* prefix, size_t length) {
    return file.size() >= length && std::memcmp(file.data(), prefix, length) == 0;
}

bool PicturesOf(const Bytes& file, SourceFormat format, const SourceChoices& choices,
                std::vector<Picture>* pictures, std::string* why) {
    if (format == SourceFormat::kPnm) return ReadPnmImages(file, choices, pictures, why);
#if KQBMP_PNG_AND_TIFF
    if (format == SourceFormat::kPng || format == SourceFormat::kJpeg) {
        pictures->resize(1);
        return format == SourceFormat::kPng ? ReadPng(file, choices, &pictures->front(), why)
                                            : ReadJpeg(file, &pictures->front(), why);
    }
    return ReadTiff(file, choices, pictures, why);
#else
    const char* name = format == SourceFormat::kPng    ? "PNG"
                       : format == SourceFormat::kJpeg ? "JPEG"
                                                       : "TIFF";
    *why = std::string("it is a ") + name +
           " file, and this kqbmp is built without libpng, libtiff and libjpeg";
    return false;
#endif
}

// The page as the library reads it, as a picture.
bool LibraryPicture(const std::string& path, Picture* picture, std::string* why) {
    PageImage image;
    WORD result = 0;
    if (!ReadPage(path, 1, ReadMode::kAuto, nullptr, &image, &result)) {
        *why = ReadFailure(ShownName(path), 1, 1, result);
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

// A picture becomes a page straight away, never a BMP file that is parsed back; what changed
// on its way from the source is said.
bool AddPicture(const Picture& picture, const PackChoices& choices, PackedSource* packed,
                std::string* why) {
    for (const std::string& note : picture.notes) {
        packed->warnings.push_back("page " + std::to_string(packed->pages.size() + 1) + ": " +
                                   note);
    }
    Bytes page;
    return PackPicture(picture, choices.bmp, choices.mark1, &page, why) &&
           packed->Add(std::move(page), why);
}

bool PackBmp(const std::string& path, const Bytes& file, const PackChoices& choices,
             PackedSource* packed, std::string* why);

// The page of a source whose bytes a repair has changed (its pixel data moved to where the
// library reads it, or its rows turned), packed from a copy of those bytes: the library reads
// the copy, and the rest of --normalize works on that reading. The copy lies among the
// temporary files and goes when the page is made, however that ends; the source's own warnings
// have been given.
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
    // Messages about the copy name the source.
    TemporaryFile guard(copy, ShownName(path));
    const int failure = WriteAndClose(out, repaired);
    PackedSource again;
    const bool ok = failure == 0 && PackBmp(copy, repaired, choices, &again, why);
    if (failure != 0) {
        *why = std::string("cannot write a copy to repair it in: ") + std::strerror(failure);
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
    if (!BmpSourceCanHold(file, why, runLength != nullptr && repair.runsToTheEnd)) return false;
    Picture picture;
    if (!LibraryPicture(path, &picture, why)) return false;
    if (repair.colours && !IndexedFromBilevel(file, &picture, why)) return false;
    BmpChoices bmp = choices.bmp;
    // A 4-bit page stays 4-bit, as it does when it is carried over (RLE4 with --rle).
    bmp.depth4 = bmp.depth4 || BmpBitCount(file) == 4;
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
    if (file.size() >= kq::kBmpHeadersSize) {
        const auto source = kq::BitmapInfoHeader::Decode(file.data() + kq::kFileHeaderSize);
        auto info = kq::BitmapInfoHeader::Decode(parts.info.data());
        info.biXPelsPerMeter = source.biXPelsPerMeter;
        info.biYPelsPerMeter = source.biYPelsPerMeter;
        info.biClrImportant = source.biClrImportant;
        info.Encode(parts.info.data());
    }
    return AddParts(parts, choices, packed, why);
}

bool PackBmp(const std::string& path, const Bytes& file, const PackChoices& choices,
             PackedSource* packed, std::string* why) {
    if (IsDirectColourBmp(file) || IsCoreHeaderBmp(file)) {
        // The library reads no 16- or 32-bit page and no OS/2 1.x header: the tool reads them
        // and stores the page at its nearest depth.
        Picture picture;
        const bool read = IsCoreHeaderBmp(file)
                              ? ReadCoreHeaderBmp(file, &picture, why)
                              : ReadDirectColourBmp(file, choices.source, &picture, why);
        return read && AddPicture(picture, choices, packed, why);
    }
    for (const std::string& note : BmpResolutionNotes(file)) {
        packed->warnings.push_back("page 1: " + note);
    }
    const PackRepair repair = FindingsForPack(path, choices.normalize, &packed->warnings);
    if (repair.turnRows || repair.movePixels) {
        Bytes repaired;
        const bool made = repair.turnRows ? TurnedBilevelPage(file, &repaired, why)
                                          : PixelsWhereTheLibraryReads(file, &repaired, why);
        return made && PackRepairedCopy(path, repaired, choices, packed, why);
    }
    RunLengthPage runLength;
    const bool decodeRuns =
        repair.decodeRuns && RunLengthOf(file, false, &runLength, repair.runsToTheEnd);
    const kq::BitmapInfoHeader info = SourceInfoHeader(file);
    const uint32_t bits = info.biBitCount;
    // A top-down page is stored again only as --normalize repairs it; otherwise it is refused,
    // whatever the options, as the packer refuses it.
    const bool topDown = info.biHeight < 0;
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
        // The page is held once, packed, while it waits its turn; what changed on its way from
        // the source stays with it, to be said in turn.
        std::vector<std::string> notes = std::move(picture->notes);
        *picture = Picture();
        picture->notes = std::move(notes);
        return made;
    };
    size_t taken = 0;
    steps.take = [packed, &taken](Picture&& picture, Bytes&& page, std::string* reason) {
        ++taken;
        for (const std::string& note : picture.notes) {
            packed->warnings.push_back("page " + std::to_string(taken) + ": " + note);
        }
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
    if (IsJpeg(file.data(), file.size())) return SourceFormat::kJpeg;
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
        *why = "it is not an image kqbmp reads (BMP, PNG, TIFF, JPEG, PBM, PGM or PPM)";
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
