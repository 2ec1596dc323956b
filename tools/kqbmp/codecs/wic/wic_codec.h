// SPDX-License-Identifier: MIT
// The Windows Imaging Component (windowscodecs) as kqbmp's PNG and TIFF files use it on
// Windows: one imaging factory for the process, streams over bytes in memory, and every failed
// call as a sentence with its HRESULT.
#ifndef KQBMP_WIC_CODEC_H
#define KQBMP_WIC_CODEC_H

#include <wincodec.h>
#include <wincodecsdk.h>
#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "pages/page_reading.h"

namespace kqbmp {

using Microsoft::WRL::ComPtr;

// The factory, made on first use with COM started for the process; null with the reason.
IWICImagingFactory* ImagingFactory(std::string* why);

// "WIC: <doing> failed (HRESULT 0x88982F50)", with the system's text for the code when it
// has one.
std::string WicFailure(const char* doing, HRESULT result);

// True for a successful `result`; otherwise false with WicFailure in `*why`.
bool WicOk(HRESULT result, const char* doing, std::string* why);

// A stream reading `file`, which must outlive it.
bool StreamOver(const Bytes& file, ComPtr<IWICStream>* stream, std::string* why);

// An empty stream in memory to encode into, and the bytes it holds after.
bool MemoryStream(ComPtr<IStream>* stream, std::string* why);
bool BytesOf(IStream* stream, Bytes* bytes, std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_WIC_CODEC_H
