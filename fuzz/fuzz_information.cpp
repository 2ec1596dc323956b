// SPDX-License-Identifier: MIT
// The information query on any bytes: the container walk, the page lookup and the header
// reading, from a stream over the input.
#include <cstdint>
#include <cstdio>

#include "kq_bitmap_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) return 0;
    kq::CKqBitmapIO reader(nullptr);
    ImageInf information;
    WORD result = 0;
    reader.QueryImageInf(stream, &information, &result);
    std::fclose(stream);
    return 0;
}
