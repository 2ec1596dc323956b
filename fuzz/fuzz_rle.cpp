// SPDX-License-Identifier: MIT
// The run-length expansions on a block made from any bytes: the first byte chooses RLE8 or
// RLE4, the rest is the block (header, colour table, encoded data).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kqwin32_testing.h"
#include "rle_expansion.h"

namespace {

// A header may ask for a 2 GiB pixel area. The expansion touches only what the stream reaches,
// but AddressSanitizer keeps a shadow of the whole block (a byte per 8 bytes), about 0.4 s per
// GiB allocated and released. The bounds the decoders keep are the same at every size, so inputs
// whose area is beyond 64 MiB are left out to keep the executions fast.
bool AreaIsSmall(const uint8_t* block, size_t size) {
    if (size < 16) return true;
    const auto le32 = [block](size_t at) {
        return static_cast<uint64_t>(block[at] | (block[at + 1] << 8) | (block[at + 2] << 16) |
                                     (static_cast<uint32_t>(block[at + 3]) << 24));
    };
    const uint64_t bits = le32(4) * (block[14] | (block[15] << 8));
    return (bits / 8 + 4) * le32(8) <= (uint64_t{64} << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || !AreaIsSmall(data + 1, size - 1)) return 0;
    const size_t liveBefore = KqwLiveGlobalBlocks();
    HGLOBAL input = GlobalAlloc(GMEM_MOVEABLE, size - 1);
    std::memcpy(GlobalLock(input), data + 1, size - 1);
    GlobalUnlock(input);
    HGLOBAL output = (data[0] & 1) != 0 ? kq::ExpandRle4(input) : kq::ExpandRle8(input);
    if (output != nullptr) {
        if (GlobalFlags(input) != GMEM_INVALID_HANDLE) std::abort();  // input must be released
        if (GlobalFlags(output) != 0) std::abort();                   // result left locked
        GlobalFree(output);
    } else {
        if (GlobalFlags(input) != 0) std::abort();  // input released or left locked
        GlobalFree(input);
    }
    if (KqwLiveGlobalBlocks() != liveBefore) std::abort();
    return 0;
}
