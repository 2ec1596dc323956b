// SPDX-License-Identifier: MIT
// PNG and TIFF files written through the Windows Imaging Component, page for page as libpng
// and libtiff write them elsewhere: a bilevel page as a BlackWhite frame (in a TIFF, CCITT
// Group 4 compressed), a grey-ramp page as 8-bit grey, another indexed page as a palette of 4
// or 8 bits, RGB as 24-bit BGR; the resolution with every frame.
#include <utility>
#include <vector>

#include "codecs/png_files.h"
#include "codecs/tiff_files.h"
#include "codecs/wic/wic_codec.h"
#include "pixels/output_plan.h"

namespace kqbmp {
namespace {

// The frame's pixels as the encoder takes them, and their format.
struct FrameRows {
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    size_t stride = 0;
    Bytes rows;
    std::vector<WICColor> palette;
};

// The plan in WIC's words.
FrameRows RowsFor(const Picture& picture, bool tiff) {
    OutputPlan plan = PlanOutput(picture);
    FrameRows out;
    out.stride = plan.rowBytes;
    switch (plan.layout) {
        case OutputLayout::kBilevel:
            // A BlackWhite pixel of 0 is black; the picture's set bit is.
            out.format = GUID_WICPixelFormatBlackWhite;
            for (uint8_t& byte : plan.rows) byte = static_cast<uint8_t>(~byte);
            break;
        case OutputLayout::kGrey8:
            out.format = GUID_WICPixelFormat8bppGray;
            break;
        case OutputLayout::kRgb8:
            out.format = GUID_WICPixelFormat24bppBGR;
            for (size_t i = 0; i + 2 < plan.rows.size(); i += 3) {
                std::swap(plan.rows[i], plan.rows[i + 2]);
            }
            break;
        case OutputLayout::kPalette4:
        case OutputLayout::kPalette8: {
            const bool four = plan.layout == OutputLayout::kPalette4;
            out.format = four ? GUID_WICPixelFormat4bppIndexed : GUID_WICPixelFormat8bppIndexed;
            for (const Rgb& entry : plan.palette) {
                out.palette.push_back(0xFF000000u | uint32_t{entry.red} << 16 |
                                      uint32_t{entry.green} << 8 | entry.blue);
            }
            // A TIFF colour map has an entry for every index the depth allows: the ones past
            // the page's table are black, as libtiff's files have them, not whatever the
            // encoder leaves.
            if (tiff) out.palette.resize(four ? 16 : 256, 0xFF000000u);
            break;
        }
    }
    out.rows = std::move(plan.rows);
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
