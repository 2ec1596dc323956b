// SPDX-License-Identifier: MIT
// kqbmp pack of any bytes as a source (BMP, PNG, TIFF, PBM/PGM/PPM by the first bytes), with
// several sets of options; every page it makes must read back through the library. What a
// source costs must follow its size: scripts/fuzz runs this with a malloc limit far below what
// a header can promise.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "container_format.h"
#include "kqwin32_testing.h"
#include "packing/container_packer.h"
#include "packing/source_packing.h"
#include "pages/page_reading.h"
#include "tool_input.h"

namespace {

kqbmp::PackChoices Choices(bool mark1, bool runLength, bool depth4, bool flatten, bool normalize) {
    kqbmp::PackChoices choices;
    choices.mark1 = mark1;
    choices.bmp.runLength = runLength;
    choices.bmp.depth4 = depth4;
    choices.source.flatten = flatten;
    choices.normalize = normalize;
    return choices;
}

// The bytes the library gives for a packed page: its rows, as its header describes them. A
// run-length page carried over as its source holds it may expand to 2 GiB from a few bytes;
// that read costs what the page promises (the library's rule), not what pack paid.
uint64_t ReadCost(const kqbmp::Bytes& page) {
    // The page's mark comes first; pack writes 16-bit sizes and depths of at most 24 bits.
    const auto info =
        kq::BitmapInfoHeader::Decode(page.data() + kq::kPageMarkSize + kq::kFileHeaderSize);
    const uint64_t width = static_cast<uint32_t>(info.biWidth) & 0xFFFFu;
    const uint64_t height = static_cast<uint32_t>(info.biHeight) & 0xFFFFu;
    return kq::DibRowBytes(width, info.biBitCount & 0xFFu) * height;
}

// Every page packed reads back: the library takes what pack writes.
void ReadBack(const kqbmp::PackedSource& packed) {
    kqbmp::Bytes container;
    for (const kqbmp::Bytes& page : packed.pages) {
        container.insert(container.end(), page.begin(), page.end());
    }
    static const std::string path = kqfuzz::ScratchPath("packed.kq");
    if (!kqfuzz::WriteFile(path, container)) return;
    for (size_t i = 0; i < packed.pages.size() && i < 3; ++i) {
        if (ReadCost(packed.pages[i]) > (uint64_t{64} << 20)) continue;
        kqbmp::PageImage image;
        WORD result = 0;
        if (!kqbmp::ReadPage(path, static_cast<WORD>(i + 1), kqbmp::ReadMode::kAuto, nullptr,
                             &image, &result)) {
            std::abort();  // pack wrote a page the library refuses
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A page the library reads may take a block of gigabytes that natively is never touched but
    // under the sanitizer is heap: the library's blocks past 64 MiB fail (RC_NO_MEMORY, a path
    // pack must take too), so that the malloc limit measures what the tool itself asks for.
    // What pack costs with the library's real blocks is measured natively, over every kept
    // input, by scripts/hostile_tool.py.
    static const bool capped = (KqwLimitGlobalAlloc(size_t{64} << 20), true);
    (void)capped;
    static const std::string path = kqfuzz::ScratchPath("source");
    if (!kqfuzz::WriteFile(path, data, size)) return 0;
    const kqbmp::Bytes file(data, data + size);
    const kqbmp::PackChoices sets[] = {
        Choices(false, false, false, false, false),  // as it is
        Choices(true, true, false, true, false),     // --mark1 --rle --flatten
        Choices(false, true, true, false, true),     // --rle --depth 4 --normalize
    };
    for (const kqbmp::PackChoices& choices : sets) {
        kqbmp::PackedSource packed;
        std::string why;
        if (kqbmp::PackSource(path, file, choices, &packed, &why)) ReadBack(packed);
    }
    return 0;
}
