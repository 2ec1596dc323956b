// SPDX-License-Identifier: MIT
// PNG and TIFF files read through the Windows Imaging Component, each frame at the nearest
// kind as libpng and libtiff read them elsewhere: BlackWhite (and 1-bit black and white
// palettes) as bilevel, grey and palette frames as indexed, colour as RGB; transparency laid
// over white and 16-bit samples reduced to 8 only when the choices ask for it.
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/jpeg_files.h"
#include "codecs/png_files.h"
#include "codecs/tiff_costs.h"
#include "codecs/tiff_files.h"
#include "codecs/tiff_layouts.h"
#include "codecs/wic/wic_codec.h"
#include "pixels/orientation.h"
#include "pixels/picture_limits.h"
#include "pixels/source_acceptance.h"

namespace kqbmp {
namespace {

// A PNG's Deflate data expands at most kMostDeflateExpansion times; a TIFF's pages share the
// file by their compressions (TiffFileShares).

struct Container {
    const GUID* format;
    bool tiff;  // its pages numbered ("page 2: ...") and bounded together, its fields its own
    bool jpeg;  // its resolution and orientation from its markers (jpeg_facts.h)
};

const Container kPng{&GUID_ContainerFormatPng, false, false};
const Container kTiff{&GUID_ContainerFormatTiff, true, false};
const Container kJpeg{&GUID_ContainerFormatJpeg, false, true};

// A file being read, frame by frame.
struct SourceFile {
    const Bytes& file;
    const Container& container;
    const SourceChoices& choices;
    TiffFileShares shares;  // what the file holds for the TIFF frames still to come
};

struct FormatFacts {
    UINT bits = 0;
    UINT channels = 1;
    bool transparency = false;
};

bool FactsOf(IWICImagingFactory* factory, const WICPixelFormatGUID& format, FormatFacts* facts,
             std::string* why) {
    ComPtr<IWICComponentInfo> component;
    ComPtr<IWICPixelFormatInfo2> info;
    BOOL transparency = FALSE;
    if (!WicOk(factory->CreateComponentInfo(format, &component), "looking up the pixel format",
               why) ||
        !WicOk(component.As(&info), "looking up the pixel format", why) ||
        !WicOk(info->GetBitsPerPixel(&facts->bits), "looking up the pixel format", why) ||
        !WicOk(info->GetChannelCount(&facts->channels), "looking up the pixel format", why)) {
        return false;
    }
    facts->transparency = SUCCEEDED(info->SupportsTransparency(&transparency)) && transparency;
    if (facts->channels == 0) facts->channels = 1;
    return true;
}

// How the frame's pixels, copied as they are, become the picture.
enum class Unpacking {
    kBlackWhite,
    kIndexed,
    kGrey,
    kGrey16,
    kBgr,
    kRgb,
    kBgrx,
    kBgra,
    kRgba,
    kRgb48,
    kRgba64,
    kCmyk,  // converted here, as RgbOfInk says, not by the codec's own rule
};

struct Layout {
    const GUID* format;
    Unpacking unpacking;
    UINT sampleBits;  // for indexed and grey formats
    UINT pixelBits;
};

const Layout kLayouts[] = {
    {&GUID_WICPixelFormatBlackWhite, Unpacking::kBlackWhite, 1, 1},
    {&GUID_WICPixelFormat1bppIndexed, Unpacking::kIndexed, 1, 1},
    {&GUID_WICPixelFormat2bppIndexed, Unpacking::kIndexed, 2, 2},
    {&GUID_WICPixelFormat4bppIndexed, Unpacking::kIndexed, 4, 4},
    {&GUID_WICPixelFormat8bppIndexed, Unpacking::kIndexed, 8, 8},
    {&GUID_WICPixelFormat2bppGray, Unpacking::kGrey, 2, 2},
    {&GUID_WICPixelFormat4bppGray, Unpacking::kGrey, 4, 4},
    {&GUID_WICPixelFormat8bppGray, Unpacking::kGrey, 8, 8},
    {&GUID_WICPixelFormat16bppGray, Unpacking::kGrey16, 16, 16},
    {&GUID_WICPixelFormat24bppBGR, Unpacking::kBgr, 8, 24},
    {&GUID_WICPixelFormat24bppRGB, Unpacking::kRgb, 8, 24},
    {&GUID_WICPixelFormat32bppBGR, Unpacking::kBgrx, 8, 32},
    {&GUID_WICPixelFormat32bppBGRA, Unpacking::kBgra, 8, 32},
    {&GUID_WICPixelFormat32bppRGBA, Unpacking::kRgba, 8, 32},
    {&GUID_WICPixelFormat48bppRGB, Unpacking::kRgb48, 16, 48},
    {&GUID_WICPixelFormat64bppRGBA, Unpacking::kRgba64, 16, 64},
    {&GUID_WICPixelFormat32bppCMYK, Unpacking::kCmyk, 8, 32},
};

const Layout* LayoutOf(const WICPixelFormatGUID& format) {
    for (const Layout& layout : kLayouts) {
        if (*layout.format == format) return &layout;
    }
    return nullptr;
}

PictureKind KindOf(Unpacking unpacking) {
    switch (unpacking) {
        case Unpacking::kBlackWhite:
            return PictureKind::kBilevel;
        case Unpacking::kIndexed:
        case Unpacking::kGrey:
        case Unpacking::kGrey16:
            return PictureKind::kIndexed;
        default:
            return PictureKind::kRgb;
    }
}

uint32_t SampleAt(const uint8_t* row, size_t i, UINT bits) {
    const size_t bit = i * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

uint16_t Le16At(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Be32At(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// One row of the frame into the picture's row.
void UnpackRow(const Layout& layout, const uint8_t* from, size_t width, uint8_t* to,
               size_t rowBytes) {
    switch (layout.unpacking) {
        case Unpacking::kBlackWhite:  // 0 is black there, the set bit here
            for (size_t i = 0; i < rowBytes; ++i) to[i] = static_cast<uint8_t>(~from[i]);
            if (width % 8 != 0) to[rowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
            return;
        case Unpacking::kIndexed:
        case Unpacking::kGrey:
            for (size_t x = 0; x < width; ++x) {
                to[x] = static_cast<uint8_t>(SampleAt(from, x, layout.sampleBits));
            }
            return;
        case Unpacking::kGrey16:
            for (size_t x = 0; x < width; ++x) to[x] = EightBits(Le16At(from + 2 * x));
            return;
        default:
            break;
    }
    for (size_t x = 0; x < width; ++x) {
        uint8_t* rgb = to + 3 * x;
        switch (layout.unpacking) {
            case Unpacking::kBgr:
                rgb[0] = from[3 * x + 2], rgb[1] = from[3 * x + 1], rgb[2] = from[3 * x];
                break;
            case Unpacking::kRgb:
                std::memcpy(rgb, from + 3 * x, 3);
                break;
            case Unpacking::kBgrx:
                rgb[0] = from[4 * x + 2], rgb[1] = from[4 * x + 1], rgb[2] = from[4 * x];
                break;
            case Unpacking::kBgra:
                for (size_t c = 0; c < 3; ++c) {
                    rgb[c] = OverWhite(from[4 * x + 2 - c], from[4 * x + 3]);
                }
                break;
            case Unpacking::kRgba:
                for (size_t c = 0; c < 3; ++c) rgb[c] = OverWhite(from[4 * x + c], from[4 * x + 3]);
                break;
            case Unpacking::kRgb48:
                for (size_t c = 0; c < 3; ++c) rgb[c] = EightBits(Le16At(from + 6 * x + 2 * c));
                break;
            case Unpacking::kCmyk:
                for (size_t c = 0; c < 3; ++c) rgb[c] = RgbOfInk(from[4 * x + c], from[4 * x + 3]);
                break;
            case Unpacking::kRgba64: {
                const uint8_t alpha = EightBits(Le16At(from + 8 * x + 6));
                for (size_t c = 0; c < 3; ++c) {
                    rgb[c] = OverWhite(EightBits(Le16At(from + 8 * x + 2 * c)), alpha);
                }
                break;
            }
            default:
                break;
        }
    }
}

// The palette of an indexed frame, each entry laid over white by its own opacity.
bool PaletteOf(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, std::vector<Rgb>* palette,
               std::vector<uint8_t>* opacity, bool* transparent, std::string* why) {
    ComPtr<IWICPalette> table;
    UINT count = 0;
    if (!WicOk(factory->CreatePalette(&table), "making a palette", why) ||
        !WicOk(frame->CopyPalette(table.Get()), "reading the palette", why) ||
        !WicOk(table->GetColorCount(&count), "reading the palette", why)) {
        return false;
    }
    std::vector<WICColor> colours(count);
    if (count != 0 &&
        !WicOk(table->GetColors(count, colours.data(), &count), "reading the palette", why)) {
        return false;
    }
    palette->clear();
    opacity->clear();
    for (UINT i = 0; i < count; ++i) {
        const WICColor c = colours[i];
        const auto alpha = static_cast<uint8_t>(c >> 24);
        opacity->push_back(alpha);
        *transparent = *transparent || alpha != 255;
        palette->push_back(Rgb{OverWhite(static_cast<uint8_t>(c >> 16), alpha),
                               OverWhite(static_cast<uint8_t>(c >> 8), alpha),
                               OverWhite(static_cast<uint8_t>(c), alpha)});
    }
    return true;
}

// A field of a TIFF frame's directory, when it has the field, as an unsigned number (a
// rational one as its numerator and denominator packed in 64 bits). The frame's own metadata
// readers are asked directly: a query by name fails on some frames of some systems.
bool TiffField(IWICBitmapFrameDecode* frame, UINT16 tag, uint64_t* number) {
    ComPtr<IWICMetadataBlockReader> blocks;
    UINT count = 0;
    if (FAILED(frame->QueryInterface(IID_PPV_ARGS(&blocks))) || FAILED(blocks->GetCount(&count))) {
        return false;
    }
    bool found = false;
    for (UINT i = 0; i < count && !found; ++i) {
        ComPtr<IWICMetadataReader> reader;
        if (FAILED(blocks->GetReaderByIndex(i, &reader)) || !reader) continue;
        PROPVARIANT id, value;
        PropVariantInit(&id);
        PropVariantInit(&value);
        id.vt = VT_UI2;
        id.uiVal = tag;
        if (SUCCEEDED(reader->GetValue(nullptr, &id, &value))) {
            found = value.vt == VT_UI2 || value.vt == VT_UI4 || value.vt == VT_UI8;
        }
        if (found) {
            *number = value.vt == VT_UI2   ? value.uiVal
                      : value.vt == VT_UI4 ? value.ulVal
                                           : value.uhVal.QuadPart;
        }
        PropVariantClear(&value);
    }
    return found;
}

uint16_t OrientationOf(IWICBitmapFrameDecode* frame) {
    uint64_t orientation = kUpright;
    TiffField(frame, 274, &orientation);
    return orientation <= kMostOrientation ? static_cast<uint16_t>(orientation) : kUpright;
}

// The pixels to copy: the frame itself when its format is one of kLayouts, else the frame
// converted to 8-bit BGR (with alpha when it has any).
bool SourceFor(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, bool transparent,
               ComPtr<IWICBitmapSource>* source, const Layout** layout, std::string* why) {
    WICPixelFormatGUID format{};
    if (!WicOk(frame->GetPixelFormat(&format), "reading the pixel format", why)) return false;
    *source = frame;
    *layout = LayoutOf(format);
    if (*layout == nullptr) {
        const WICPixelFormatGUID& target =
            transparent ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
        ComPtr<IWICFormatConverter> converter;
        if (!WicOk(factory->CreateFormatConverter(&converter), "making a format converter", why) ||
            !WicOk(converter->Initialize(frame, target, WICBitmapDitherTypeNone, nullptr, 0,
                                         WICBitmapPaletteTypeCustom),
                   "converting the pixels", why)) {
            return false;
        }
        *source = converter;
        *layout = LayoutOf(target);
    }
    return true;
}

// CMYK frames are converted to RGB by the codec; the page says so, as it does elsewhere.
void NoteConversion(IWICBitmapFrameDecode* frame, Picture* picture) {
    WICPixelFormatGUID format{};
    if (FAILED(frame->GetPixelFormat(&format))) return;
    if (format == GUID_WICPixelFormat32bppCMYK || format == GUID_WICPixelFormat64bppCMYK ||
        format == GUID_WICPixelFormat40bppCMYKAlpha ||
        format == GUID_WICPixelFormat80bppCMYKAlpha) {
        picture->notes.push_back(kCmykConverted);
    }
}

// A TIFF frame's resolution as libtiff reads it: 72 dpi without one, or in no unit.
void TiffResolution(IWICBitmapFrameDecode* frame, Picture* picture) {
    uint64_t unit = 2, ignored = 0;
    double xDpi = 0, yDpi = 0;
    if (!TiffField(frame, 282, &ignored) || (TiffField(frame, 296, &unit) && unit == 1) ||
        FAILED(frame->GetResolution(&xDpi, &yDpi))) {
        return;
    }
    picture->xDpi = StoredDpi(xDpi, picture);
    picture->yDpi = TiffField(frame, 283, &ignored) ? StoredDpi(yDpi, picture) : picture->xDpi;
}

// A PNG's pHYs chunk in dots per inch, as libpng reads it: 72 without one in metres.
void PngResolution(const Bytes& file, Picture* picture) {
    auto be32 = [&file](size_t at) { return Be32At(file.data() + at); };
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = be32(at);
        const char* type = reinterpret_cast<const char*>(file.data() + at + 4);
        if (std::memcmp(type, "IDAT", 4) == 0 || length > file.size() - at - 12) return;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && file[at + 16] == 1) {
            picture->xDpi = StoredDpi(DpiOfPixelsPerMetre(be32(at + 8)), picture);
            picture->yDpi = StoredDpi(DpiOfPixelsPerMetre(be32(at + 12)), picture);
            return;
        }
        at += 12 + length;
    }
}

// A grey PNG (colour type 0 or 4) that came out as colour, through its alpha, goes back to
// grey as libpng gives it.
void NarrowGreyPng(const Bytes& file, Picture* picture) {
    const bool grey = file.size() > 25 && (file[25] == 0 || file[25] == 4);
    if (!grey || picture->kind != PictureKind::kRgb) return;
    Picture narrow;
    if (GreyOfRgb(*picture, &narrow)) *picture = std::move(narrow);
}

// Whether the file could hold a TIFF frame's stored rows with the frames before it, before any
// room is given.
bool TiffFileCanHold(IWICBitmapFrameDecode* frame, uint64_t rowBytes, UINT height,
                     TiffFileShares* shares, std::string* why) {
    uint64_t compression = 1;  // none, when the directory does not say
    TiffField(frame, 259, &compression);
    return shares->Take(rowBytes, height, static_cast<uint16_t>(compression), why);
}

// What CanTake leaves for the frame's reading.
struct FrameTerms {
    std::vector<Rgb> palette;      // an indexed frame's table, laid over white
    std::vector<uint8_t> opacity;  // and each entry's opacity
    bool transparent = false;      // the frame's format or table has transparency
    bool checkPixels = false;      // taken only when no pixel is transparent
};

// Whether a PNG's transparency comes from its tRNS chunk (a key colour or a table's
// opacities, for colour types 0, 2 and 3) rather than an alpha channel: whether any pixel is
// transparent is then for its pixels to say.
bool TransparencyByChunk(const SourceFile& in) {
    return !in.container.tiff && in.file.size() > 25 &&
           (in.file[25] == 0 || in.file[25] == 2 || in.file[25] == 3);
}

// Takes a TIFF frame's share of the file; false with the reason when the file cannot hold it
// with the frames before it. ShapePicture refuses a side past 65535 by its size.
struct FrameShape {
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    FormatFacts facts;
};

bool ShapeOf(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, FrameShape* shape,
             std::string* why) {
    return WicOk(frame->GetSize(&shape->width, &shape->height), "reading the page's size", why) &&
           WicOk(frame->GetPixelFormat(&shape->format), "reading the pixel format", why) &&
           FactsOf(factory, shape->format, &shape->facts, why);
}

bool TakeShapeShare(IWICBitmapFrameDecode* frame, const FrameShape& shape, TiffFileShares* shares,
                    std::string* why) {
    const bool sized = shape.width <= 0xFFFF && shape.height <= 0xFFFF;
    return !sized || TiffFileCanHold(frame, (uint64_t{shape.width} * shape.facts.bits + 7) / 8,
                                     shape.height, shares, why);
}

bool TakeFrameShare(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                    TiffFileShares* shares, std::string* why) {
    FrameShape shape;
    return ShapeOf(factory, frame, &shape, why) && TakeShapeShare(frame, shape, shares, why);
}

// Refuses, with the reason, a frame that the file's size could not hold (before it is given
// room) or that has transparency or 16-bit samples the choices do not flatten.
bool CanTake(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, SourceFile* in,
             FrameTerms* terms, std::string* why) {
    FrameShape shape;
    if (!ShapeOf(factory, frame, &shape, why)) return false;
    // A PNG's one frame was weighed by its header (PngHeaderCanHold).
    if (in->container.tiff && !TakeShapeShare(frame, shape, &in->shares, why)) return false;
    const FormatFacts& facts = shape.facts;
    terms->transparent = facts.transparency;
    const Layout* layout = LayoutOf(shape.format);
    if (layout != nullptr && layout->unpacking == Unpacking::kIndexed &&
        !PaletteOf(factory, frame, &terms->palette, &terms->opacity, &terms->transparent, why)) {
        return false;
    }
    if (terms->transparent && !in->choices.flatten) {
        if (!TransparencyByChunk(*in)) {
            *why = kTransparencyRefusal;
            return false;
        }
        terms->checkPixels = true;
    }
    // Transparency is weighed above, where a transparent colour may be used by no pixel.
    return SourceAccepts(in->choices, false, facts.bits / facts.channels, why);
}

// Whether a pixel of the rows is transparent: by its alpha, or by its entry's opacity.
bool AnyTransparentPixel(const Layout& layout, const Bytes& rows, uint64_t stride, UINT width,
                         UINT height, const std::vector<uint8_t>& opacity) {
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = rows.data() + y * stride;
        for (size_t x = 0; x < width; ++x) {
            switch (layout.unpacking) {
                case Unpacking::kIndexed: {
                    const uint32_t index = SampleAt(row, x, layout.sampleBits);
                    if (index < opacity.size() && opacity[index] != 255) return true;
                    break;
                }
                case Unpacking::kBgra:
                case Unpacking::kRgba:
                    if (row[4 * x + 3] != 255) return true;
                    break;
                case Unpacking::kRgba64:
                    if (Le16At(row + 8 * x + 6) != 0xFFFF) return true;
                    break;
                default:
                    return false;
            }
        }
    }
    return false;
}

// The pixels of `source`, laid out as `layout` says, into the picture; refused when the terms
// ask for no transparent pixel and one is.
bool CopyInto(IWICBitmapSource* source, const Layout& layout, const FrameTerms& terms,
              Picture* picture, std::string* why) {
    UINT width = 0, height = 0;
    if (!WicOk(source->GetSize(&width, &height), "reading the page's size", why) ||
        !ShapePicture(KindOf(layout.unpacking), width, height, picture, why)) {
        return false;
    }
    const uint64_t stride = (uint64_t{width} * layout.pixelBits + 7) / 8;
    if (stride * height > kMostPictureBytes) {
        *why = "its pixels are more than kqbmp holds at once";
        return false;
    }
    Bytes rows(static_cast<size_t>(stride * height));
    if (!WicOk(source->CopyPixels(nullptr, static_cast<UINT>(stride),
                                  static_cast<UINT>(rows.size()), rows.data()),
               "decoding the pixels", why)) {
        return false;
    }
    if (terms.checkPixels &&
        AnyTransparentPixel(layout, rows, stride, width, height, terms.opacity)) {
        *why = kTransparencyRefusal;
        return false;
    }
    for (size_t y = 0; y < height; ++y) {
        UnpackRow(layout, rows.data() + y * stride, width, picture->Row(y), picture->RowBytes());
    }
    return true;
}

// An indexed picture's table: a grey ramp for grey frames, the frame's own for palettes.
void TakeTable(const Layout& layout, const std::vector<Rgb>& palette, Picture* picture) {
    if (layout.unpacking == Unpacking::kGrey || layout.unpacking == Unpacking::kGrey16) {
        picture->palette = GreyRamp(layout.sampleBits >= 8 ? 256 : size_t{1} << layout.sampleBits);
        return;
    }
    if (layout.unpacking != Unpacking::kIndexed) return;
    picture->palette = palette;
    CoverIndices(picture);  // indices without an entry show as black, as they read
    if (layout.sampleBits == 1) BilevelFromIndexed(picture);
}

bool ReadFrame(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, SourceFile* in,
               Picture* picture, std::string* why) {
    FrameTerms terms;
    ComPtr<IWICBitmapSource> source;
    const Layout* layout = nullptr;
    if (!CanTake(factory, frame, in, &terms, why) ||
        !SourceFor(factory, frame, terms.transparent, &source, &layout, why) ||
        !CopyInto(source.Get(), *layout, terms, picture, why)) {
        return false;
    }
    TakeTable(*layout, terms.palette, picture);
    if (in->container.tiff || in->container.jpeg) NoteConversion(frame, picture);
    if (in->container.tiff) {
        TiffResolution(frame, picture);
        // The codec hands the rows over as stored; they are turned here, as libtiff's are.
        TurnUpright(OrientationOf(frame), picture);
    } else if (in->container.jpeg) {
        TakeJpegFacts(in->file, picture);
    } else {
        PngResolution(in->file, picture);
        NarrowGreyPng(in->file, picture);
    }
    return true;
}

// The number of the first page whose directory a classic TIFF's chain of directories names but
// the file does not hold, or 0 when every one is there. The codec may take such a chain as
// ending early, which loses pages without a word.
size_t FirstLostPage(const Bytes& file) {
    if (file.size() < 8 || (file[0] != 'I' && file[0] != 'M') || file[2] + file[3] != 42) return 0;
    const bool little = file[0] == 'I';
    auto number = [&file, little](uint64_t at, size_t bytes) {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            value |= uint32_t{file[at + (little ? i : bytes - 1 - i)]} << (8 * i);
        }
        return value;
    };
    uint64_t at = number(4, 4);
    // Each directory takes at least 6 bytes, so a chain longer than that loops.
    for (size_t page = 1; at != 0 && page <= file.size() / 6; ++page) {
        if (at + 2 > file.size()) return page;
        const uint64_t next = at + 2 + 12 * uint64_t{number(at, 2)};
        if (next + 4 > file.size()) return page;
        at = number(next, 4);
    }
    return 0;
}

// A TIFF page the codec failed on, of a layout outside those kqbmp reads, is refused for its
// layout, the codec's words after it.
void NameUnreadLayout(const Bytes& file, size_t page, std::string* why) {
    TiffSampleLayout layout;
    if (!TiffLayoutOfPage(file.data(), file.size(), page, &layout) ||
        IsReadableTiffLayout(layout)) {
        return;
    }
    *why = UnreadableTiffLayout(layout) + " (" + *why + ")";
}

// Every frame's share of a TIFF file, taken before any frame is decoded.
bool ShareEveryFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, UINT count,
                     uint64_t fileSize, std::string* why) {
    TiffFileShares shares(fileSize);
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IWICBitmapFrameDecode> frame;
        if (!WicOk(decoder->GetFrame(i, &frame), "reading the page's directory", why) ||
            !TakeFrameShare(factory, frame.Get(), &shares, why)) {
            *why = "page " + std::to_string(i + 1) + ": " + *why;
            return false;
        }
    }
    return true;
}

// The frames, each handed on (`steps`) as soon as it is decoded.
bool ReadFrames(const Bytes& file, const Container& container, const SourceChoices& choices,
                const TiffPageSteps& steps, std::string* why) {
    IWICImagingFactory* factory = ImagingFactory(why);
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    UINT count = 0;
    if (factory == nullptr || !StreamOver(file, &stream, why) ||
        !WicOk(factory->CreateDecoder(*container.format, nullptr, &decoder), "making a decoder",
               why) ||
        !WicOk(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand),
               "reading the file's header", why) ||
        !WicOk(decoder->GetFrameCount(&count), "counting the pages", why) ||
        (container.tiff && !ShareEveryFrame(factory, decoder.Get(), count, file.size(), why)) ||
        !steps.count(count, why)) {
        // The codec may refuse the file for its first page's layout.
        if (container.tiff && factory != nullptr && count == 0) {
            const std::string codecSays = *why;
            NameUnreadLayout(file, 1, why);
            if (*why != codecSays) *why = "page 1: " + *why;
        }
        return false;
    }
    SourceFile in{file, container, choices, TiffFileShares(file.size())};
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IWICBitmapFrameDecode> frame;
        Picture picture;
        Bytes made;
        if (!WicOk(decoder->GetFrame(i, &frame), "reading the page's directory", why) ||
            !ReadFrame(factory, frame.Get(), &in, &picture, why) ||
            (steps.make && !steps.make(&picture, &made, why))) {
            if (container.tiff) {
                NameUnreadLayout(file, i + 1, why);
                *why = "page " + std::to_string(i + 1) + ": " + *why;
            }
            return false;
        }
        if (!steps.take(std::move(picture), std::move(made), why)) return false;
    }
    const size_t lost = container.tiff ? FirstLostPage(file) : 0;
    if (lost != 0) {
        *why = "page " + std::to_string(lost) + ": its directory lies past the end of the file";
        return false;
    }
    if (count == 0) *why = "it holds no page";
    return count != 0;
}

// Whether the file could hold the rows its header (IHDR, first in every PNG) claims, each with
// its filter byte, as libpng's reader weighs them; before the codec is given the file, so that
// a codec that refuses such a header itself says no other reason. A header that is not there
// is the codec's to report.
bool PngHeaderCanHold(const Bytes& file, std::string* why) {
    if (file.size() < 33 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return true;
    const uint32_t width = Be32At(file.data() + 16), height = Be32At(file.data() + 20);
    const uint8_t depth = file[24], colour = file[25];
    const uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const uint64_t storedRow = (uint64_t{width} * channels * depth + 7) / 8;
    return SourceCanHold(storedRow + 1, height, file.size() * kMostDeflateExpansion + kDeflateSlack,
                         why);
}

// Whether the file could hold the pixels its frame header (SOFn) claims, as the libjpeg-turbo
// reader weighs them; before the codec is given the file.
bool JpegHeaderCanHold(const Bytes& file, std::string* why) {
    for (size_t at = 2; at + 9 <= file.size() && file[at] == 0xFF;) {
        const uint8_t marker = file[at + 1];
        const size_t length = (file[at + 2] << 8) | file[at + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            const uint64_t height = (file[at + 5] << 8) | file[at + 6];
            const uint64_t width = (file[at + 7] << 8) | file[at + 8];
            const uint64_t components = at + 9 < file.size() ? file[at + 9] : 1;
            return SourceCanHold(width * components, height,
                                 file.size() * kMostJpegExpansion + kJpegSlack, why);
        }
        if (marker == 0xDA || length < 2) return true;
        at += 2 + length;
    }
    return true;
}

}  // namespace

bool ReadPng(const Bytes& file, const SourceChoices& choices, Picture* picture, std::string* why) {
    std::vector<Picture> pages;
    if (!PngHeaderCanHold(file, why) ||
        !ReadFrames(file, kPng, choices, CollectingPages(&pages), why)) {
        return false;
    }
    *picture = std::move(pages.front());
    return true;
}

bool ReadTiff(const Bytes& file, const SourceChoices& choices, std::vector<Picture>* pages,
              std::string* why) {
    return ReadFrames(file, kTiff, choices, CollectingPages(pages), why);
}

bool ReadTiffPages(const Bytes& file, const SourceChoices& choices, const TiffPageSteps& steps,
                   std::string* why) {
    return ReadFrames(file, kTiff, choices, steps, why);
}

// An open file is read whole for WIC.
bool ReadTiffPages(const TiffStream& file, const SourceChoices& choices, const TiffPageSteps& steps,
                   std::string* why) {
    Bytes bytes(static_cast<size_t>(file.size));
    if (std::fseek(file.stream, 0, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file.stream) != bytes.size()) {
        *why = "the file cannot be read";
        return false;
    }
    return ReadTiffPages(bytes, choices, steps, why);
}

bool ReadJpeg(const Bytes& file, Picture* picture, std::string* why) {
    std::vector<Picture> pages;
    const SourceChoices none;
    if (!JpegHeaderCanHold(file, why) ||
        !ReadFrames(file, kJpeg, none, CollectingPages(&pages), why))
        return false;
    *picture = std::move(pages.front());
    return true;
}

}  // namespace kqbmp
