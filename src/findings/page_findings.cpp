// SPDX-License-Identifier: MIT
#include "page_findings.h"

#include <algorithm>
#include <memory>
#include <string>

#include "bilevel_geometry.h"
#include "dib_geometry.h"
#include "file_stream.h"
#include "page_verdicts.h"
#include "refusal_text.h"
#include "run_length_survey.h"
#include "vocabulary.h"

namespace kqf {
namespace {

// Only 1 takes the singular, so an empty count reads "0 bytes".
std::string Count(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A colour-table entry is stored blue, green, red, so the loop runs backwards to write the usual
// #rrggbb: the bytes 00 80 FF give "#ff8000".
std::string Hex(const uint8_t* bgr) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    for (int i = 2; i >= 0; --i) {
        out += kDigits[bgr[i] >> 4];
        out += kDigits[bgr[i] & 0x0F];
    }
    return out;
}

// Bytes from `from` up to `to`, none when `to` lies before it.
uint64_t Between(int64_t from, int64_t to) {
    // The comparison comes before the cast because a negative difference cast to uint64_t would
    // become a huge byte count, and the page would seem to hold all its rows.
    return to > from ? static_cast<uint64_t>(to - from) : 0;
}

// Surveys one page. Run fills the facts from the raw headers, then asks Refusal for the reader's
// verdict. A refused page ends there with one finding that says why; a page that is taken leaves
// its geometry in a field, and the findings of its reader are worked out from that geometry and
// the page's own bytes. The object keeps references into the span, so the span must outlive it,
// and it appends to the findings vector without clearing it.
class PageSurveyor {
  public:
    // info_ refers to the header inside the caller's span, not to a copy.
    PageSurveyor(FILE* stream, const PageSpan& span, std::vector<Finding>* findings)
        : stream_(stream), span_(span), info_(span.headers.info), findings_(findings) {}

    // The order matters: the facts come first so that a refused page is still described, and
    // everything after the refusal check relies on the geometry that Refusal stores.
    void Run(PageFacts* facts) {
        facts->page = span_.page;
        // Going through uint32_t keeps the low 16 bits of a signed field, so a biHeight of -100 is
        // described as 65436.
        facts->width = static_cast<uint16_t>(static_cast<uint32_t>(info_.biWidth));
        facts->height = static_cast<uint16_t>(static_cast<uint32_t>(info_.biHeight));
        facts->bitCount = info_.biBitCount;
        facts->xDpi = kq::DotsPerInch(info_.biXPelsPerMeter);
        facts->yDpi = kq::DotsPerInch(info_.biYPelsPerMeter);
        facts->form = kq::ModeOfDepth(info_.biBitCount) == MODE_DIB ? FORM_DIB : FORM_BILEVEL;
        // This runs before the verdict because a header of an odd size often explains a refusal,
        // and the return below would skip it.
        InfoHeaderFinding();
        std::string why;
        facts->refusal = Refusal(facts->form, &why);
        if (facts->refusal != 0) {
            // The count is 0 because a refusal concerns the page as a whole, not a number of rows
            // or bytes.
            Add(FindingCode::kRefused,
                "the library refuses the page (" + ResultLabel(facts->refusal) + "): " + why, 0);
            return;
        }
        // The bilevel reader takes the page as one bit a pixel whatever depth the header states. A
        // refused page has returned by now and keeps the depth of its header.
        if (facts->form == FORM_BILEVEL) facts->bitCount = 1;
        HeaderFindings();
        if (facts->form == FORM_BILEVEL) {
            BilevelFindings();
        } else {
            DibFindings();
        }
    }

  private:
    // The code and the unit come from the same vocabulary row, so callers here choose only the
    // sentence and the count, and the count must be in that row's unit.
    void Add(FindingCode code, const std::string& text, uint64_t count) {
        const KqfFindingKind& kind = KindOf(code);
        findings_->push_back(Finding{span_.page, kind.code, text, count, kind.unit});
    }

    bool Container() const { return span_.headers.location.isContainer; }
    // The page's size as its reader takes it.
    uint32_t Width() const { return bilevel_ ? bilevelGeometry_.width : geometry_.width; }
    // Like Width, this means something only after Refusal has returned 0; before that both
    // geometries are still zero.
    uint32_t Height() const { return bilevel_ ? bilevelGeometry_.height : geometry_.height; }
    // Call this only when biHeight is negative, since a positive height would wrap to a huge
    // number. Widening to 64 bits first lets the lowest 32-bit value, -2147483648, be negated
    // without overflow.
    uint64_t TopDownRows() const { return 0 - static_cast<int64_t>(info_.biHeight); }

    // The readers' own verdict on the page; a DIB page's geometry is kept for its findings.
    uint16_t Refusal(uint16_t form, std::string* why) {
        // On refusal this returns before any geometry is computed, so bilevel_ and both geometries
        // keep their initial values and only `why` is written.
        const kq::Verdict verdict = kq::PageVerdict(span_.headers, form, span_.fileSize);
        if (!verdict.Takes()) {
            *why = RefusalSentence(verdict.reason, info_);
            return verdict.code;
        }
        // Set together with the matching geometry below, because Width and Height use this flag to
        // choose between the two.
        bilevel_ = form != FORM_DIB;
        if (bilevel_) {
            bilevelGeometry_ = kq::GeometryOfBilevelPage(span_.headers);
        } else {
            geometry_ = kq::GeometryOfDibPage(span_.headers);
        }
        return 0;
    }

    // ---- what every readable page may show ----

    // Header sizes of the BMP versions: OS/2 1.x and 2.x, Windows 3 to 5.
    static bool IsKnownHeaderSize(uint32_t size) {
        // InfoHeaderFinding handles sizes below 40 before it asks, so from there only the entries
        // of 40 and more decide.
        for (const uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
            if (size == known) return true;
        }
        return false;
    }

    // An OS/2 1.x header (BITMAPCOREHEADER): 16-bit width and height, planes and depth in
    // its 12 bytes, which the library reads as the first of a BITMAPINFOHEADER's fields.
    static constexpr uint32_t kCoreHeaderSize = 12;

    void CoreHeaderFinding() {
        // The core header holds width, height, planes and depth as four 16-bit fields from byte 4
        // on, where an info header has 32-bit biWidth and biHeight. So biWidth carries the width
        // in its low half and the height in its high half, and biHeight carries planes and depth:
        // 640 x 480 at 4 bits arrives as biWidth 0x01E00280 and biHeight 0x00040001.
        const uint32_t width = static_cast<uint32_t>(info_.biWidth) & 0xFFFFu;
        const uint32_t height = static_cast<uint32_t>(info_.biWidth) >> 16;
        const uint32_t bits = static_cast<uint32_t>(info_.biHeight) >> 16;
        Add(FindingCode::kOs2Bitmap,
            "it is an OS/2 1.x bitmap (a 12-byte BITMAPCOREHEADER) of " + std::to_string(width) +
                " x " + std::to_string(height) + " pixels, " + Count(bits, "bit", "bits") +
                " a pixel, which the library cannot read: it takes the 40 bytes there as a "
                "BITMAPINFOHEADER (kqbmp pack converts such a file)",
            bits);
    }

    // The size 12 is tested first because it is also below 40 and would otherwise get the general
    // sentence. At most one finding is added, and none for a known size of 40 bytes or more.
    void InfoHeaderFinding() {
        if (info_.biSize == kCoreHeaderSize) {
            CoreHeaderFinding();
        } else if (info_.biSize < kq::kInfoHeaderSize) {
            Add(FindingCode::kInfoHeader,
                "its info header is " + Count(info_.biSize, "byte", "bytes") +
                    " long; the library takes the 40 bytes there as a BITMAPINFOHEADER, so its "
                    "size, depth, colours and pixels are read from other fields",
                info_.biSize);
        } else if (!IsKnownHeaderSize(info_.biSize)) {
            Add(FindingCode::kInfoHeader,
                "its info header is " + Count(info_.biSize, "byte", "bytes") +
                    " long, a size no BMP version has, which other programs refuse; the library "
                    "reads its first 40 bytes as a BITMAPINFOHEADER",
                info_.biSize);
        }
    }

    // Both findings may apply to either reader, but the top-down sentence uses Width and Height,
    // so this must follow a successful Refusal.
    void HeaderFindings() {
        ResolutionFinding();
        if (info_.biHeight < 0) TopDownFinding();
    }

    // Compares the dpi the library derives on each axis with the nearest whole dpi, and joins both
    // axes into one finding.
    void ResolutionFinding() {
        std::string text;
        uint64_t nearestX = 0;
        const char* axes[2] = {"across", "down"};
        const int32_t values[2] = {info_.biXPelsPerMeter, info_.biYPelsPerMeter};
        for (int i = 0; i < 2; ++i) {
            const int32_t ppm = values[i];
            // Zero and negative values state no resolution to compare. The upper bound, 8454659,
            // leaves out values whose product with 254 would come near or pass the 32-bit signed
            // limit.
            if (ppm <= 0 || ppm > 0x7FFFFFFF / 254 - 1) continue;
            // One pixel per metre is 0.0254 dpi, and adding 5000 before dividing by 10000 rounds
            // to nearest: 11811 gives 2999994 + 5000 = 3004994, hence 300.
            const uint64_t nearest = (uint64_t(ppm) * 254 + 5000) / 10000;
            const uint16_t read = kq::DotsPerInch(ppm);
            if (read == nearest) continue;
            // This must come before the text grows, as the empty text marks the first axis that
            // differs. The finding's count is that axis's nearest dpi, so it is the vertical one
            // when only that axis is misread.
            if (text.empty()) nearestX = nearest;
            text += (text.empty() ? "its " : ", and its ") + std::to_string(ppm) +
                    " pixels per metre " + axes[i] + " read as " + std::to_string(read) +
                    " dpi, not the nearest " + std::to_string(nearest);
        }
        if (!text.empty()) Add(FindingCode::kResolution, text, nearestX);
    }

    // Two heights are in play: `rows` is what the file stored, the negated biHeight, and Height()
    // is what the reader makes of the same field. For a 1-bit page of biHeight -100 these are 100
    // and 65436.
    void TopDownFinding() {
        const uint64_t rows = TopDownRows();
        const std::string size = std::to_string(Width()) + " x " + std::to_string(rows);
        std::string text = "its biHeight is -" + std::to_string(rows) +
                           ": its rows are stored top row first, a " + size +
                           " page to other programs; the library reads its height as " +
                           std::to_string(Height());
        // The two readers treat the stored rows differently, and each does so differently again
        // for a page in a container, hence four endings to the sentence.
        if (info_.biBitCount <= 1) {
            text += Container() ? " rows and places the stored rows first, the rest blank"
                                : " rows and places the stored rows at the bottom, upside down";
        } else {
            text +=
                " and hands over a DIB of that many rows whose header keeps the negative "
                "height, the stored rows at its ";
            text += Container() ? "end (the page's top)" : "start";
            text += "; kqbmp and the Python package show those rows as the page";
        }
        Add(FindingCode::kTopDown, text, rows);
    }

    void PixelOffsetFinding(int64_t readFrom) {
        // With a shorter header the fields after it are read from other data, and
        // InfoHeaderFinding has already reported that, so an offset mismatch would add nothing.
        if (info_.biSize < kq::kInfoHeaderSize) return;
        const int64_t stated = kq::BitmapFileHeader::Decode(span_.headers.fileHeader).bfOffBits;
        // readFrom is a position in the whole file while bfOffBits counts from the page's own BMP
        // header, so the start is subtracted: rows at 1062 in a page starting at 1000 are at byte
        // 62, and a bfOffBits of 70 is then reported as 8 bytes earlier.
        const int64_t read = readFrom - span_.bmpStart;
        if (stated == read) return;
        const uint64_t apart = static_cast<uint64_t>(stated > read ? stated - read : read - stated);
        Add(FindingCode::kPixelOffset,
            "its bfOffBits puts the pixel data at byte " + std::to_string(stated) +
                " of its BMP file; the library reads it from byte " + std::to_string(read) + ", " +
                Count(apart, "byte", "bytes") + (stated > read ? " earlier" : " later"),
            apart);
    }

    // Rows of `rowBytes` the page's bytes hold from `from` on, when fewer than `expected`.
    void CutShortFinding(int64_t from, uint64_t rowBytes, uint64_t expected) {
        // Guards the division below.
        if (rowBytes == 0) return;
        // Only whole rows count: 1050 bytes left at 100 bytes a row hold 10 rows. The cap at
        // `expected` keeps trailing bytes from counting as rows.
        const uint64_t held = std::min<uint64_t>(Between(from, span_.bmpEnd) / rowBytes, expected);
        if (held >= expected) return;
        // When the file goes on after this page, as it can in a container, a read does not stop at
        // the page's end, which decides how the sentence closes.
        const bool more = span_.bmpEnd < span_.fileSize;
        Add(FindingCode::kCutShort,
            "the page holds " + std::to_string(held) + " of its " + Count(expected, "row", "rows") +
                (more ? "; the library takes the rest from the bytes that follow it in the file"
                      : "; the library leaves the rest blank"),
            held);
    }

    // ---- the bilevel reader ----

    void BilevelFindings() {
        // None of these findings stops the others, since the page is readable and each describes a
        // separate difference.
        const kq::BilevelGeometry& g = bilevelGeometry_;
        SixteenBitSizeFinding();
        ColourFinding(g.palettePosition);
        if (info_.biCompression != 0) {
            Add(FindingCode::kCompressed1Bit,
                "its biCompression is " + std::to_string(info_.biCompression) +
                    ", which the bilevel reader does not look at: it takes the bytes as plain rows",
                0);
        }
        PixelOffsetFinding(g.rowsPosition);
        // A top-down page is left out because its height here is the low 16 bits of a negative
        // number, usually far more rows than were stored, and nearly every such page would be
        // called cut short.
        if (info_.biHeight >= 0) CutShortFinding(g.rowsPosition, g.stride, g.height);
    }

    // The bilevel reader keeps the low 16 bits of biWidth and biHeight, whatever they hold; a
    // negative height is the top-down finding's.
    void SixteenBitSizeFinding() {
        // A negative width is reported here, while a negative height alone is not. As an example,
        // a biWidth of 70000 is read as 70000 - 65536 = 4464.
        if (info_.biWidth >= 0 && info_.biWidth <= 0xFFFF && info_.biHeight <= 0xFFFF) return;
        Add(FindingCode::kSize16Bit,
            "its biWidth and biHeight of " + std::to_string(info_.biWidth) + " and " +
                std::to_string(info_.biHeight) +
                " are read as their low 16 bits: the library reads a " + std::to_string(Width()) +
                " x " + std::to_string(Height()) + " page",
            0);
    }

    void ColourFinding(int64_t palette) {
        uint8_t entries[8] = {};
        // If the two 4-byte entries cannot be read, there is nothing to compare and no finding is
        // made.
        if (!kq::SeekTo(stream_, palette) || !kq::ReadExact(stream_, entries, sizeof entries)) {
            return;
        }
        // The fourth byte of an entry is not part of the colour, so neither test looks at it.
        const auto isBlack = [](const uint8_t* e) { return e[0] == 0 && e[1] == 0 && e[2] == 0; };
        const auto isWhite = [](const uint8_t* e) {
            return e[0] == 255 && e[1] == 255 && e[2] == 255;
        };
        const uint8_t* e0 = entries;
        const uint8_t* e1 = entries + 4;
        // Black and white in either order read as they look, so only other pairs are reported,
        // including two equal colours.
        if ((isBlack(e0) && isWhite(e1)) || (isWhite(e0) && isBlack(e1))) return;
        // Anything but a pure black first entry makes colour 1 the black one: #ff0000 and #0000ff
        // show the second as black.
        const int black = isBlack(e0) ? 0 : 1;
        Add(FindingCode::kBilevelColours,
            "its two colours are " + Hex(e0) + " and " + Hex(e1) +
                "; the library reads it as black and white, black where it has colour " +
                std::to_string(black),
            0);
    }

    // ---- the colour and grey reader ----

    void DibFindings() {
        // The checks part by how the pixels are stored: plain rows can be counted against the
        // page's end, compressed 24-bit data is handed over unexpanded, and compressed 4- or 8-bit
        // data needs a run-length survey.
        const kq::DibGeometry& g = geometry_;
        PixelOffsetFinding(g.pixelPosition);
        ColourTableFindings();
        if (!g.compressed) {
            // A top-down page is held to the rows its file stored, not to the larger height the
            // reader may derive from the negative field.
            const uint64_t expected =
                info_.biHeight < 0 ? std::min<uint64_t>(TopDownRows(), g.height) : g.height;
            CutShortFinding(g.pixelPosition, g.stride, expected);
            return;
        }
        if (g.depth == 24) {
            Add(FindingCode::kCompressed24Bit,
                "its biCompression is " + std::to_string(info_.biCompression) +
                    ", which 24-bit pages do not take: the library hands over its " +
                    Count(info_.biSizeImage, "byte", "bytes") +
                    " as stored, not expanded; kqbmp and the Python package show them as plain "
                    "rows",
                info_.biSizeImage);
            return;
        }
        RunLengthFindings();
    }

    // A table of more entries than the depth can index, or of fewer, with pixels past its end.
    void ColourTableFindings() {
        const kq::DibGeometry& g = geometry_;
        // A biClrUsed of 0 means the full table for the depth, which no index can pass, and 24-bit
        // pixels are colours rather than indices.
        if (g.depth == 24 || info_.biClrUsed == 0) return;
        const uint32_t indexable = 1u << g.depth;
        if (info_.biClrUsed > indexable) {
            Add(FindingCode::kColourTable,
                "its biClrUsed of " + std::to_string(info_.biClrUsed) + " is more than " +
                    std::to_string(g.depth) +
                    "-bit pixels can index, which other programs refuse; the library hands the "
                    "whole table over",
                info_.biClrUsed);
            return;
        }
        // Compressed bytes are codes and counts, not indices, so comparing them with the table
        // size would mean nothing.
        if (g.compressed) return;
        const uint64_t past = PixelsPastTable(info_.biClrUsed);
        if (past == 0) return;
        Add(FindingCode::kPaletteIndex,
            Count(past, "pixel indexes", "pixels index") + " past its colour table of " +
                Count(info_.biClrUsed, "entry", "entries") +
                "; the library hands the indices over, and what they show is the host's choice",
            past);
    }

    // Pixels of the rows the page holds whose index is `entries` or more.
    uint64_t PixelsPastTable(uint32_t entries) {
        // Reads the rows one at a time, so memory stays at one stride however tall the page is, at
        // the cost of reading all the pixel data.
        const kq::DibGeometry& g = geometry_;
        if (g.stride == 0) return 0;
        // The page's end and its stored rows both limit the count, so bytes of a following page
        // are not taken for pixels.
        const uint64_t rows = std::min<uint64_t>(Between(g.pixelPosition, span_.bmpEnd) / g.stride,
                                                 info_.biHeight < 0 ? TopDownRows() : g.height);
        std::unique_ptr<uint8_t[]> row(new uint8_t[g.stride]);
        if (!kq::SeekTo(stream_, g.pixelPosition)) return 0;
        uint64_t past = 0;
        // A failed read ends the loop, and the pixels counted up to then still stand.
        for (uint64_t y = 0; y < rows && kq::ReadExact(stream_, row.get(), g.stride); ++y) {
            for (uint32_t x = 0; x < g.width; ++x) {
                // At 4 bits the left pixel of a pair is in the high half of the byte: for a byte
                // 0x3A at row[2], pixel 4 is 3 and pixel 5 is 10. Stopping at the width leaves the
                // padding at the row's end out.
                const uint32_t index =
                    g.depth == 8 ? row[x] : (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                past += index >= entries;
            }
        }
        return past;
    }

    void RunLengthFindings() {
        const kq::DibGeometry& g = geometry_;
        // The library goes by depth and not by biCompression, so the survey below does the same
        // even when the two disagree.
        const uint32_t meant = g.depth == 8 ? kq::kBiRle8 : kq::kBiRle4;
        if (info_.biCompression != meant) {
            Add(FindingCode::kRleKind,
                "its biCompression is " + std::to_string(info_.biCompression) +
                    ", but the library expands every compressed " + std::to_string(g.depth) +
                    "-bit page as RLE" + std::to_string(g.depth),
                0);
        }
        const uint64_t held = Between(g.pixelPosition, span_.bmpEnd);
        if (info_.biSizeImage > held) {
            Add(FindingCode::kSizeImage,
                "its biSizeImage promises " + Count(info_.biSizeImage, "byte", "bytes") +
                    " of run-length data, and the page holds " + std::to_string(held),
                held);
        }
        // The survey gets the bytes a read would use from this page: with a biSizeImage of 5000
        // and 3000 bytes held, it sees 3000.
        const size_t read = static_cast<size_t>(std::min<uint64_t>(info_.biSizeImage, held));
        std::vector<uint8_t> data;
        // When the data cannot be read, the findings already added stay and the run-length ones
        // are left out.
        if (!ReadPixelData(read, &data)) return;
        RunLengthSurvey survey;
        SurveyRunLength(data.data(), read, static_cast<int>(g.depth), g.width, g.height,
                        info_.biSizeImage > held, nullptr, &survey);
        SurveyFindings(survey);
        // Other programs decode on past a biSizeImage that ends before an end of bitmap.
        if (!survey.endOfBitmap && read < held && ReadPixelData(held, &data)) {
            // Here `read` equals biSizeImage, as it is below `held`, and the buffer now holds
            // everything from the pixel data's start to the page's end. The first survey is
            // already reported, so overwriting its data does no harm.
            ShortSizeFinding(data.data(), data.size());
        }
    }

    // The first `count` bytes of the pixel data, which the page holds.
    bool ReadPixelData(uint64_t count, std::vector<uint8_t>* data) {
        data->resize(static_cast<size_t>(count));
        // No bytes to read counts as success, so a page with an empty biSizeImage is still
        // surveyed.
        if (data->empty()) return true;
        return kq::SeekTo(stream_, geometry_.pixelPosition) &&
               kq::ReadExact(stream_, data->data(), data->size());
    }

    // A biSizeImage shorter than the run-length data that places pixels: the library reads
    // that many bytes and leaves the rest of the page blank.
    void ShortSizeFinding(const uint8_t* data, size_t held) {
        // Surveys the data again without the biSizeImage limit to learn how far the codes go on
        // placing pixels.
        const kq::DibGeometry& g = geometry_;
        RunLengthSurvey whole;
        SurveyRunLength(data, held, static_cast<int>(g.depth), g.width, g.height, false, nullptr,
                        &whole);
        // Comparing with the last byte that places pixels, not with all the bytes held, keeps a
        // missing end code or trailing padding from being reported. If pixels are placed up to
        // byte 1200, a biSizeImage of 900 is reported and one of 1200 is not.
        if (whole.placingBytes <= info_.biSizeImage) return;
        Add(FindingCode::kRleSizeShort,
            "its biSizeImage of " + std::to_string(info_.biSizeImage) +
                " is short of its run-length data, which places pixels up to byte " +
                std::to_string(whole.placingBytes) + "; the library reads only " +
                Count(info_.biSizeImage, "byte", "bytes") + " of it and leaves the rest blank",
            info_.biSizeImage);
    }

    // Turns the survey's counters into findings. The four checks are independent, so one page may
    // get all of them.
    void SurveyFindings(const RunLengthSurvey& s) {
        if (s.shiftingLines != 0) {
            const int64_t shift = s.firstShift;
            // The sign of the shift becomes a word and its size a count: -2 reads as "2 pixels
            // left". Both figures describe the first shifting line, hence "for instance" when
            // there are more.
            const uint64_t by = static_cast<uint64_t>(shift < 0 ? -shift : shift);
            Add(FindingCode::kRleLineWidth,
                std::to_string(s.shiftingLines) + " of its " + Count(s.lines, "line", "lines") +
                    " hold " + (s.shiftingLines > 1 ? "for instance " : "") +
                    std::to_string(s.firstPixels) + " pixels, not its width " +
                    std::to_string(Width()) + "; the library moves the rows after each " +
                    Count(by, "pixel", "pixels") + (shift < 0 ? " left" : " right"),
                s.shiftingLines);
        }
        if (s.deltas != 0) {
            // In the format, 00 02 is followed by two bytes that say how far to move right and
            // along the rows. Taken as pixels instead, they are drawn and the position moves by
            // two pixels only.
            Add(FindingCode::kRleDelta,
                "it moves with 00 02 " + Count(s.deltas, "time", "times") +
                    ", which the library reads as two pixels, not a move",
                s.deltas);
        }
        if (s.codesReadAsPads != 0) {
            // Absolute runs are padded to 16 bits: 5 pixels of 4 bits fill 3 bytes, so a fourth is
            // padding. A reader that does not skip it takes a non-zero value there as a code and
            // is out of step from then on.
            Add(FindingCode::kRle4Padding,
                Count(s.codesReadAsPads, "absolute run", "absolute runs") +
                    " of odd length end with a padding byte that is not 0, which the library "
                    "reads as the start of the next code",
                s.codesReadAsPads);
        }
        if (s.lostLastPixel) {
            // The count is 1 because only the final pixel of the data can be lost this way.
            Add(FindingCode::kRle4End,
                "its last line ends with an end of bitmap after an odd number of pixels; the "
                "library never stores that line's last pixel (row " +
                    std::to_string(s.lastRow) + ", column " + std::to_string(s.lastColumn) + ")",
                1);
        }
    }

    // Each method that reads seeks first, so the findings do not depend on where an earlier one
    // left the stream.
    FILE* stream_;
    const PageSpan& span_;
    const kq::BitmapInfoHeader& info_;
    std::vector<Finding>* findings_;
    // Says which of the two geometries below Refusal filled; the other stays zero and must not be
    // used.
    bool bilevel_ = false;
    kq::BilevelGeometry bilevelGeometry_{};
    kq::DibGeometry geometry_{};
};

}  // namespace

// Depth 0 goes to the bilevel reader along with 1. Other depths go to the colour reader, whose
// verdict then decides whether it can take them.
uint16_t FormOfDepth(uint16_t bitCount) {
    return bitCount > 1 ? FORM_DIB : FORM_BILEVEL;
}

// Judges a header with no file behind it. `infoHeader` must point to kInfoHeaderSize readable
// bytes, and `why` is overwritten in either case, with an empty string when the page is taken.
uint16_t JudgeStoredPage(const uint8_t* infoHeader, std::string* why) {
    // Starting from zero leaves the page marked as not in a container; the raw bytes and the
    // decoded fields are then both filled so that they agree.
    kq::PageHeaders headers{};
    std::copy(infoHeader, infoHeader + kq::kInfoHeaderSize, headers.infoBytes);
    headers.info = kq::BitmapInfoHeader::Decode(infoHeader);
    // A file of unknown length: every byte the header promises is taken to be there.
    constexpr int64_t kWholeFile = -1;
    const kq::Verdict verdict =
        kq::PageVerdict(headers, FormOfDepth(headers.info.biBitCount), kWholeFile);
    *why = verdict.Takes() ? "" : RefusalSentence(verdict.reason, headers.info);
    return verdict.code;
}

// The surveyor lives for this one call, so the references it keeps to `span` end with it. New
// findings go after those already in the vector.
void SurveyPage(FILE* stream, const PageSpan& span, PageFacts* facts,
                std::vector<Finding>* findings) {
    PageSurveyor(stream, span, findings).Run(facts);
}

}  // namespace kqf
