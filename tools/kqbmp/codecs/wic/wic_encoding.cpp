// SPDX-License-Identifier: MIT
// PNG and TIFF files written through the Windows Imaging Component, page for page as libpng
// and libtiff write them elsewhere: a bilevel page as a BlackWhite frame (in a TIFF, CCITT
// Group 4 compressed), a grey-ramp page as 8-bit grey, another indexed page as a palette of 4
// or 8 bits, RGB as 24-bit BGR; the resolution with every frame.
#include <vector>

#include "codecs/png_files.h"
#include "codecs/tiff_files.h"
#include "codecs/wic/wic_codec.h"

namespace kqbmp {
namespace {

// The frame's pixels as the encoder takes them, and their format.
struct FrameRows {
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    size_t stride = 0;
    Bytes rows;
    std::vector<WICColor> palette;
};

FrameRows RowsFor(const Picture& picture, bool tiff) {
    FrameRows out;
    const size_t width = picture.width;
    if (picture.kind == PictureKind::kBilevel) {
        // A BlackWhite pixel of 0 is black; the picture's set bit is.
        out.format = GUID_WICPixelFormatBlackWhite;
        out.stride = picture.RowBytes();
        out.rows = picture.pixels;
        for (uint8_t& byte : out.rows) byte = static_cast<uint8_t>(~byte);
        return out;
    }
    if (picture.kind == PictureKind::kRgb) {
        out.stride = picture.RowBytes();
        out.rows = picture.pixels;
        for (size_t i = 0; i + 2 < out.rows.size(); i += 3) std::swap(out.rows[i], out.rows[i + 2]);
        return out;
    }
    if (IsGreyRamp(picture.palette)) {
        out.format = GUID_WICPixelFormat8bppGray;
        out.stride = width;
        out.rows.resize(picture.pixels.size());
        for (size_t i = 0; i < out.rows.size(); ++i) {
            out.rows[i] = picture.palette[picture.pixels[i]].red;
        }
        return out;
    }
    for (const Rgb& entry : picture.palette) {
        out.palette.push_back(0xFF000000u | uint32_t{entry.red} << 16 | uint32_t{entry.green} << 8 |
                              entry.blue);
    }
    const bool four = picture.palette.size() <= 16;
    // A TIFF colour map has an entry for every index the depth allows: the ones past the
    // page's table are black, as libtiff's files have them, not whatever the encoder leaves.
    if (tiff) out.palette.resize(four ? 16 : 256, 0xFF000000u);
    out.format = four ? GUID_WICPixelFormat4bppIndexed : GUID_WICPixelFormat8bppIndexed;
    out.stride = four ? (width + 1) / 2 : width;
    out.rows.assign(out.stride * picture.height, 0);
    for (size_t y = 0; y < picture.height; ++y) {
        const uint8_t* from = picture.Row(y);
        uint8_t* to = out.rows.data() + y * out.stride;
        for (size_t x = 0; x < width; ++x) {
            if (four) {
                to[x / 2] |= static_cast<uint8_t>(from[x] << (x % 2 ? 0 : 4));
            } else {
                to[x] = from[x];
            }
        }
    }
    return out;
}

// A TIFF frame's compression: Group 4 for bilevel pages, Deflate for the others.
bool SetTiffCompression(IPropertyBag2* options, bool bilevel, std::string* why) {
    PROPBAG2 name{};
    name.pstrName = const_cast<LPOLESTR>(L"TiffCompressionMethod");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_UI1;
    value.bVal = static_cast<BYTE>(bilevel ? WICTiffCompressionCCITT4 : WICTiffCompressionZIP);
    return WicOk(options->Write(1, &name, &value), "choosing the TIFF compression", why);
}

bool WriteFrame(IWICImagingFactory* factory, IWICBitmapEncoder* encoder, const Picture& picture,
                bool tiff, std::string* why) {
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (!WicOk(encoder->CreateNewFrame(&frame, &options), "starting a frame", why)) return false;
    if (tiff && !SetTiffCompression(options.Get(), picture.kind == PictureKind::kBilevel, why)) {
        return false;
    }
    FrameRows rows = RowsFor(picture, tiff);
    WICPixelFormatGUID format = rows.format;
    if (!WicOk(frame->Initialize(options.Get()), "starting a frame", why) ||
        !WicOk(frame->SetSize(picture.width, picture.height), "setting the frame's size", why) ||
        !WicOk(frame->SetResolution(picture.xDpi, picture.yDpi), "setting the resolution", why) ||
        !WicOk(frame->SetPixelFormat(&format), "setting the pixel format", why)) {
        return false;
    }
    if (format != rows.format) {
        *why = "WIC: the encoder would store the page in another pixel format";
        return false;
    }
    if (!rows.palette.empty()) {
        ComPtr<IWICPalette> palette;
        if (!WicOk(factory->CreatePalette(&palette), "making a palette", why) ||
            !WicOk(palette->InitializeCustom(rows.palette.data(),
                                             static_cast<UINT>(rows.palette.size())),
                   "filling the palette", why) ||
            !WicOk(frame->SetPalette(palette.Get()), "setting the palette", why)) {
            return false;
        }
    }
    return WicOk(frame->WritePixels(picture.height, static_cast<UINT>(rows.stride),
                                    static_cast<UINT>(rows.rows.size()), rows.rows.data()),
                 "writing the pixels", why) &&
           WicOk(frame->Commit(), "finishing the frame", why);
}

bool Encode(const Picture& picture, const GUID& container, Bytes* file, std::string* why) {
    IWICImagingFactory* factory = ImagingFactory(why);
    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    if (factory == nullptr || !MemoryStream(&stream, why) ||
        !WicOk(factory->CreateEncoder(container, nullptr, &encoder), "making an encoder", why) ||
        !WicOk(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "starting the file",
               why) ||
        !WriteFrame(factory, encoder.Get(), picture, container == GUID_ContainerFormatTiff, why) ||
        !WicOk(encoder->Commit(), "finishing the file", why)) {
        return false;
    }
    return BytesOf(stream.Get(), file, why);
}

}  // namespace

bool WritePng(const Picture& picture, Bytes* file, std::string* why) {
    return Encode(picture, GUID_ContainerFormatPng, file, why);
}

bool WriteTiff(const Picture& picture, Bytes* file, std::string* why) {
    return Encode(picture, GUID_ContainerFormatTiff, file, why);
}

}  // namespace kqbmp
