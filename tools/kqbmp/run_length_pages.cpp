/*
 * Finds the run-length coded pages of a BMP file, or of a container holding several, from the raw
 * header bytes, and puts into words how such a page decodes differently. The two ways in, one over
 * bytes in memory and one over a file, share a path: ParseHeaders accepts or refuses the 54 header
 * bytes, StreamOffset works out where the coded data starts, and PageFrom fills in the page before
 * its stream is copied. Nothing is kept between calls.
 */
#include "run_length_pages.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "little_endian.h"
#include "run_length.h"
#include "system_names.h"

namespace kqbmp {
namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Bytes before a container's first BMP, and again between one BMP and the next. Only the first 10
// are compared with the mark.
constexpr size_t kMarkBytes = 11;
constexpr size_t kContainerGap = 14;

struct Headers {
    uint32_t infoSize, sizeImage, clrUsed, compression;
    int32_t width, height;
    int bits;
};

// `h` must hold at least 54 bytes, which both callers check. `*out` is filled in even when the
// answer is false. Asking for a positive height also refuses top-down bitmaps, whose height is
// negative.
bool ParseHeaders(const uint8_t* h, Headers* out) {
    if (h[0] != 'B' || h[1] != 'M') return false;
    const uint8_t* info = h + kFileHeader;
    *out = Headers{Le32(info),
                   Le32(info + 20),
                   Le32(info + 32),
                   Le32(info + 16),
                   static_cast<int32_t>(Le32(info + 4)),
                   static_cast<int32_t>(Le32(info + 8)),
                   info[14] | (info[15] << 8)};
    // The library expands 8-bit pages of any non-zero compression as RLE8, 4-bit ones as RLE4.
    return (out->bits == 8 || out->bits == 4) && out->compression != 0 && out->width > 0 &&
           out->width <= 0xFFFF && out->height > 0 && out->height <= 0xFFFF &&
           out->infoSize >= kInfoHeader;
}

// Computed from the header fields, not read from the file header's own offset. A colour count of 0
// means a full table: 8 bits and a 40-byte info header give 14 + 40 + 256 * 4 = 1078, or 1092 in a
// container. The sum is 64-bit, so a huge infoSize cannot wrap round to a small offset.
uint64_t StreamOffset(const Headers& h, bool inContainer) {
    const uint64_t entries = h.clrUsed != 0 ? (h.clrUsed & 0xFFFF) : (1u << h.bits);
    return kFileHeader + uint64_t{h.infoSize} + (inContainer ? kContainerGap : 0) + entries * 4;
}

RunLengthPage PageFrom(const Headers& h, WORD number) {
    RunLengthPage page;
    page.page = number;
    page.width = static_cast<uint32_t>(h.width);
    page.height = static_cast<uint32_t>(h.height);
    page.bits = h.bits;
    return page;
}

// Reads up to `count` bytes at `at`; what the file holds there.
Bytes ReadAt(std::ifstream& in, uint64_t at, uint64_t count, uint64_t fileSize) {
    if (at >= fileSize) return {};
    // Trimmed before allocating, so a size field larger than the file cannot ask for more memory
    // than the file has bytes.
    Bytes out(static_cast<size_t>(std::min(count, fileSize - at)));
    // An earlier short read leaves the stream failed, and seekg would then do nothing.
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

}  // namespace

bool RunLengthOf(const Bytes& bmp, bool inContainer, RunLengthPage* page) {
    Headers h;
    if (bmp.size() < kFileHeader + kInfoHeader || !ParseHeaders(bmp.data(), &h)) return false;
    const uint64_t at = StreamOffset(h, inContainer);
    if (at >= bmp.size()) return false;
    // PageFrom builds a new page, so the caller's number is saved and handed on. On false, `*page`
    // is untouched.
    const WORD number = page->page;
    *page = PageFrom(h, number);
    const size_t count = static_cast<size_t>(std::min<uint64_t>(h.sizeImage, bmp.size() - at));
    page->stream.assign(bmp.begin() + static_cast<std::ptrdiff_t>(at),
                        bmp.begin() + static_cast<std::ptrdiff_t>(at + count));
    return true;
}

void ForEachRunLengthPage(const std::string& path,
                          const std::function<void(const RunLengthPage&)>& visit) {
    std::ifstream in(SystemPath(path), std::ios::binary | std::ios::ate);
    if (!in) return;
    const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
    const Bytes first = ReadAt(in, 0, kMarkBytes, fileSize);
    const bool container =
        first.size() == kMarkBytes && std::memcmp(first.data(), "Tessalinko", 10) == 0;
    // A plain file is its one page; a container's pages follow each other by their bfSize.
    uint64_t bmpAt = container ? kMarkBytes : 0;
    // Pages that are not run-length coded are counted too, so a number is the page's place in the
    // file; the limit is what a WORD holds.
    for (uint32_t number = 1; number <= 0xFFFF; ++number) {
        const Bytes headers = ReadAt(in, bmpAt, kFileHeader + kInfoHeader, fileSize);
        if (headers.size() < kFileHeader + kInfoHeader || headers[0] != 'B' || headers[1] != 'M')
            break;
        const uint32_t bmpSize = Le32(headers.data() + 2);
        Headers h;
        if (ParseHeaders(headers.data(), &h)) {
            // A container page's data ends with the page: the rest of the file is other pages.
            const uint64_t streamAt = StreamOffset(h, container);
            // Keeps the unsigned subtraction below from wrapping. With bmpSize 2000 and streamAt
            // 1092, 908 bytes are left for the stream.
            if (container && bmpSize <= streamAt) break;
            const uint64_t extent = container ? bmpSize - streamAt : fileSize;
            RunLengthPage page = PageFrom(h, static_cast<WORD>(number));
            page.stream =
                ReadAt(in, bmpAt + streamAt, std::min<uint64_t>(h.sizeImage, extent), fileSize);
            visit(page);
        }
        // A size of 0 gives no way to the next page.
        if (!container || bmpSize == 0) break;
        bmpAt += uint64_t{bmpSize} + kMarkBytes;
    }
}

std::string HowPageDiffers(const RunLengthPage& page) {
    LineSurvey survey;
    DecodeAsBmpMeans(page.stream.data(), page.stream.size(), page.bits, page.width, page.height,
                     nullptr, &survey);
    return DifferenceText(survey, page.width);
}

}  // namespace kqbmp
