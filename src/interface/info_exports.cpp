// SPDX-License-Identifier: MIT
// GetImageInf and GetImageInfW: the information query on a path.
#include "file_stream.h"
#include "kq_bitmap_io.h"
#include "kqbitmapio.h"
#include "no_exception.h"
#include "open_stream.h"

namespace {

template <typename Path>
BOOL QueryInformationOn(Path path, ImageInf* information, WORD* result) {
    FILE* stream = kq::OpenReadStream(path);
    if (stream == nullptr) {
        *result = kq::OpenFailureCode();
        return FALSE;
    }
    kq::StreamCloser closer(stream);
    kq::CKqBitmapIO reader(nullptr);
    return reader.QueryImageInf(stream, information, result) ? TRUE : FALSE;
}

template <typename Path>
BOOL QueryInformation(Path path, ImageInf* information, WORD* result) {
    return kq::WithoutExceptions(result,
                                 [&] { return QueryInformationOn(path, information, result); });
}

}  // namespace

extern "C" {

KQBITMAPIO_API BOOL WINAPI GetImageInf(LPCSTR path, ImageInf* information, WORD* result) {
    return QueryInformation(path, information, result);
}

KQBITMAPIO_API BOOL WINAPI GetImageInfW(LPCWSTR path, ImageInf* information, WORD* result) {
    return QueryInformation(path, information, result);
}

}  // extern "C"
