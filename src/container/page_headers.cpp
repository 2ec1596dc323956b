// SPDX-License-Identifier: MIT
#include "page_headers.h"

#include "file_stream.h"

namespace kq {

bool ReadFirstFileHeader(FILE* stream, uint8_t* header, WORD* result) {
    if (!ReadExact(stream, header, kFileHeaderSize)) {
        *result = RC_READ_FAILED;
        return false;
    }
    return true;
}

// The stream stands at the info header, so its stored size and the rest of its 40 bytes are
// read straight on: a seek back over the size would cost the C library a system call and a
// second read of its buffer.
bool ReadInfoHeader(FILE* stream, PageHeaders* headers, WORD* result) {
    constexpr size_t kStoredSizeBytes = 4;
    if (!ReadExact(stream, headers->infoBytes, kStoredSizeBytes) ||
        !ReadExact(stream, headers->infoBytes + kStoredSizeBytes,
                   kInfoHeaderSize - kStoredSizeBytes)) {
        *result = RC_READ_FAILED;
        return false;
    }
    headers->info = BitmapInfoHeader::Decode(headers->infoBytes);
    return true;
}

bool ReadPageHeaders(FILE* stream, uint16_t page, PageHeaders* headers, WORD* result) {
    headers->location = PageLocation{};
    return ReadFirstFileHeader(stream, headers->fileHeader, result) &&
           LocatePageHeader(stream, headers->fileHeader, page, &headers->location, result) &&
           ReadInfoHeader(stream, headers, result);
}

bool TakePageHeaders(FILE* stream, uint16_t page, const PageHeaders* known, PageHeaders* headers,
                     WORD* result) {
    if (known == nullptr) return ReadPageHeaders(stream, page, headers, result);
    *headers = *known;
    return true;
}

bool ProbePageDepth(FILE* stream, uint16_t page, WORD* mode, WORD* result, PageHeaders* headers) {
    PageHeaders read;
    if (!ReadPageHeaders(stream, page, &read, result)) return false;
    *mode = ModeOfDepth(read.info.biBitCount);
    if (headers != nullptr) *headers = read;
    return true;
}

}  // namespace kq
