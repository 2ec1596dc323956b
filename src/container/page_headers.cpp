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

bool ReadInfoHeader(FILE* stream, PageHeaders* headers, WORD* result) {
    uint8_t storedSize[4];
    if (!ReadExact(stream, storedSize, sizeof storedSize) ||
        !SeekTo(stream, headers->InfoHeaderOffset()) ||
        !ReadExact(stream, headers->infoBytes, kInfoHeaderSize)) {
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

bool ProbePageDepth(FILE* stream, uint16_t page, WORD* mode, WORD* result) {
    PageHeaders headers;
    if (!ReadPageHeaders(stream, page, &headers, result)) return false;
    *mode = headers.info.biBitCount > 1 ? MODE_DIB : MODE_BILEVEL;
    return true;
}

}  // namespace kq
