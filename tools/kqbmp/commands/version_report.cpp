// SPDX-License-Identifier: MIT
// kqbmp --version. The library's version is the one of the header kqbmp was built against:
// the packages hold both at one version. The codec libraries report their own, as loaded.
#include "commands/version_report.h"

#include <string>

#include "kqbitmapio.h"

#if KQBMP_PNG_AND_TIFF && defined(_WIN32)
#include <windows.h>
#elif KQBMP_PNG_AND_TIFF
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>  // jpeglib.h needs FILE declared before it
#endif

namespace kqbmp {
namespace {

#if KQBMP_PNG_AND_TIFF && defined(_WIN32)
// The file version of the system's windowscodecs.dll ("10.0.19041.1"), which holds both codecs.
std::string CodecsVersion() {
    const wchar_t* dll = L"windowscodecs.dll";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll, &ignored);
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(dll, 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr) {
        return "unknown";
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}
#elif KQBMP_PNG_AND_TIFF
// TIFFGetVersion() is "LIBTIFF, Version 4.5.0\nCopyright ...": the number after "Version ".
std::string TiffVersion() {
    const std::string text = TIFFGetVersion();
    const std::string marker = "Version ";
    const size_t start = text.find(marker);
    if (start == std::string::npos) return "unknown";
    const size_t from = start + marker.size();
    return text.substr(from, text.find_first_of(" \n", from) - from);
}
#endif

}  // namespace

void PrintVersion(FILE* out) {
    std::fprintf(out, "kqbmp %s\nlibrary: kqbitmapio %s\n", KQBITMAPIO_VERSION_STRING,
                 KQBITMAPIO_VERSION_STRING);
#if KQBMP_PNG_AND_TIFF && defined(_WIN32)
    std::fprintf(out,
                 "formats: BMP (RLE4, RLE8), PBM, PGM, PPM, PNG, TIFF and JPEG (Windows "
                 "Imaging Component, windowscodecs.dll %s)\n",
                 CodecsVersion().c_str());
#elif KQBMP_PNG_AND_TIFF
    std::fprintf(out,
                 "formats: BMP (RLE4, RLE8), PBM, PGM, PPM, PNG (libpng %s), TIFF (libtiff %s), "
                 "JPEG (libjpeg-turbo %d.%d.%d)\n",
                 png_get_libpng_ver(nullptr), TiffVersion().c_str(),
                 LIBJPEG_TURBO_VERSION_NUMBER / 1000000, LIBJPEG_TURBO_VERSION_NUMBER / 1000 % 1000,
                 LIBJPEG_TURBO_VERSION_NUMBER % 1000);
#else
    std::fprintf(out,
                 "formats: BMP (RLE4, RLE8), PBM, PGM, PPM; built without libpng and libtiff\n");
#endif
}

}  // namespace kqbmp
