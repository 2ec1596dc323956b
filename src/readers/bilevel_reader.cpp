// The bilevel reader: a 1-bit page into rows of 16-bit multiples, top row first, with a set bit
// for black whenever one of the two palette entries is black.
//
// Each output row is the prefix of its source row (source rows are padded to 32 bits, output
// rows to 16), XORed with one mask byte, so a row is a single pass over bytes. A plain file
// stores its rows bottom row first and is turned over; a container page stores its rows top row
// first and is copied in order. Pixel data is read in chunks of 5000 bytes (or one whole row,
// for rows wider than that); a row that a chunk cuts begins the next chunk: its bytes stay in
// the buffer and only the rest of the chunk is read, so every chunk starts where a reader that
// moved the stream back to the cut row would start it.
//
// Where the stream is a file with a descriptor (not on Windows), the rows are not copied at
// all: one scattered read lands each source row's output bytes in its output row, turned over
// already, and its 0 or 2 padding bytes in a scratch piece, so that the kernel's copy is the
// only one; the mask is then applied in place, a chunk at a time, while the rows are still in
// the cache. The chunks, their pumps, their locks and the Steps stay those of the copying path:
// the chunk boundaries follow from the file's length, and a read lands the rows of a batch of
// chunks under the first chunk's lock.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "bmp_headers.h"
#include "file_stream.h"
#include "global_block.h"
#include "image_io_progress.h"
#include "kq_bitmap_io.h"
#include "page_headers.h"
#include "pixel_blocks.h"

namespace kq {
namespace {

constexpr size_t kBilevelChunkBytes = 5000;

struct BilevelGeometry {
    uint32_t width;     // low 16 bits of biWidth
    uint32_t height;    // low 16 bits of biHeight
    uint32_t stride;    // source row: ((width + 31) / 32) * 4
    uint32_t rowBytes;  // output row: ((width + 15) / 16) * 2, never above stride
    uint32_t needed;    // rowBytes * height: at most 8192 * 65535, well inside 32 bits
    size_t chunkBytes;  // 5000, or one whole source row when that is longer
};

BilevelGeometry GeometryOf(const BitmapInfoHeader& info) {
    BilevelGeometry g;
    g.width = static_cast<uint32_t>(info.biWidth) & 0xFFFFu;
    g.height = static_cast<uint32_t>(info.biHeight) & 0xFFFFu;
    g.stride = ((g.width + 31u) / 32u) * 4u;
    g.rowBytes = ((g.width + 15u) / 16u) * 2u;
    g.needed = g.rowBytes * g.height;
    g.chunkBytes = std::max<size_t>(kBilevelChunkBytes, g.stride);
    return g;
}

bool IsBilevelPage(const BitmapInfoHeader& info) {
    return info.biBitCount == 1 && (info.biClrUsed == 0 || info.biClrUsed == 2);
}

// Reads the two palette entries that follow the info header; the mask is 0xFF when entry 0 is
// black (its reserved byte does not count), so that black always comes out as set bits.
bool ReadMask(FILE* stream, bool positioned, uint8_t* mask, WORD* result) {
    uint8_t entry0[kPaletteEntrySize];
    uint8_t entry1[kPaletteEntrySize];
    if (!positioned || !ReadExact(stream, entry0, sizeof entry0) ||
        !ReadExact(stream, entry1, sizeof entry1)) {
        *result = RC_READ_FAILED;
        return false;
    }
    const bool entry0Black = entry0[0] == 0 && entry0[1] == 0 && entry0[2] == 0;
    *mask = entry0Black ? 0xFF : 0x00;
    return true;
}

void PlaceRow(uint8_t* out, const uint8_t* source, size_t count, uint8_t mask) {
    if (mask == 0) {
        // Through the library call: inlined as a string instruction, a short row copy costs
        // several times as much.
        std::memmove(out, source, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(source[i] ^ mask);
}

// XORs `count` bytes in place with 0xFF, a word at a time.
void InvertInPlace(uint8_t* bytes, size_t count) {
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        word = ~word;
        std::memcpy(bytes + i, &word, sizeof word);
    }
    for (; i < count; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

// The file's bytes as the row loop's chunks: what a read of `chunkBytes` at the current
// position would deliver, taken from a span of several chunks read at once so that a chunk is
// not a system call of its own. Consume moves the position on; bytes not consumed (a row the
// chunk cut) begin the next chunk.
class ChunkSource {
  public:
    ChunkSource(FILE* stream, size_t chunkBytes)
        : stream_(stream),
          chunkBytes_(chunkBytes),
          span_(std::max(chunkBytes + kFileBlock, kSpanBytes)),
          filePosition_(PositionOf(stream)) {}

    const uint8_t* Next(size_t* delivered) {
        if (end_ - begin_ < chunkBytes_ && !ended_) Refill();
        *delivered = std::min(chunkBytes_, end_ - begin_);
        return span_.data() + begin_;
    }
    void Consume(size_t bytes) { begin_ += bytes; }

  private:
    // 52 KiB: with a small stream buffer this is what a read holds beyond its block.
    static constexpr size_t kSpanBytes = 13 * 4096;
    // A refill ends on a multiple of this in the file, so that the stream hands the whole
    // request to one system call rather than finishing it through its own buffer.
    static constexpr size_t kFileBlock = 4096;

    static int64_t PositionOf(FILE* stream) {
        int64_t position = 0;
        return TellPosition(stream, &position) ? position : -1;
    }

    size_t RefillSize() const {
        const size_t room = span_.size() - end_;
        if (filePosition_ < 0) return room;
        const uint64_t from = static_cast<uint64_t>(filePosition_);
        const uint64_t to = (from + room) / kFileBlock * kFileBlock;
        // The span is a file block longer than a chunk, so the cut still leaves a whole chunk.
        return to > from ? static_cast<size_t>(to - from) : room;
    }

    void Refill() {
        std::memmove(span_.data(), span_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const size_t asked = RefillSize();
        const size_t got = ReadUpTo(stream_, span_.data() + end_, asked);
        end_ += got;
        if (filePosition_ >= 0) filePosition_ += static_cast<int64_t>(got);
        ended_ = got < asked;  // a file delivers less only at its end
    }

    FILE* stream_;
    const size_t chunkBytes_;
    std::vector<uint8_t> span_;
    int64_t filePosition_;  // of the span's end; -1 when the stream cannot tell
    size_t begin_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
};

// The row loop's state and its calls on the progress object.
class BilevelRowLoop {
  public:
    BilevelRowLoop(CImageIOProgress* progress, const BilevelGeometry& geometry, bool topFirst,
                   uint8_t mask, HGLOBAL block)
        : progress_(progress),
          g_(geometry),
          topFirst_(topFirst),
          mask_(mask),
          block_(block),
          nextStep_(static_cast<uint32_t>(NextRisingCount(0, static_cast<int32_t>(g_.height)))) {}

    // Places every row the file holds; false only when the row block cannot be locked.
    bool Run(FILE* stream) {
        ChunkSource chunks(stream, g_.chunkBytes);
        for (;;) {
            Pump();
            size_t delivered = 0;
            const uint8_t* chunk = chunks.Next(&delivered);
            if (delivered == 0 || rowsDone_ >= g_.height) return true;
            size_t offset = 0;
            bool pageDone = false;
            if (!PlaceRows(chunk, delivered, &offset, &pageDone)) return false;
            if (pageDone || offset == delivered) {
                chunks.Consume(delivered);
                continue;
            }
            // A chunk holds at least one whole row unless the file ends inside that row: such a
            // fragment can never be completed, and the page ends with it.
            if (offset == 0) return true;
            // The cut row begins the next chunk, as if the stream had been moved back to it.
            chunks.Consume(offset);
        }
    }

#if !defined(_WIN32)
    // The same loop over a file: chunks of the copying path's size, each holding the whole
    // source rows that a read of a chunk at its first row would deliver, and ending where the
    // file ends (a cut row at the end is never placed). Rows arrive in batches by ReadBatch.
    bool RunScattered(FILE* stream, const NativeFile& file) {
        const uint64_t bytesInFile =
            file.size > file.position ? static_cast<uint64_t>(file.size - file.position) : 0;
        rowsInFile_ = static_cast<uint32_t>(std::min<uint64_t>(bytesInFile / g_.stride, g_.height));
        const uint32_t rowsPerChunk = static_cast<uint32_t>(g_.chunkBytes / g_.stride);
        for (;;) {
            Pump();
            const uint32_t rows = std::min(rowsPerChunk, rowsInFile_ - rowsDone_);
            if (rows == 0) break;
            GlobalLockGuard lock(block_);
            if (!lock.IsLocked()) return false;
            uint8_t* block = lock.As<uint8_t>();
            while (rowsRead_ < rowsDone_ + rows && rowsRead_ < rowsInFile_) {
                ReadBatch(file, block);
            }
            const uint32_t placed = std::min(rows, rowsRead_ - rowsDone_);
            if (placed == 0) break;  // the file became shorter than it was
            if (mask_ != 0)
                InvertInPlace(block + OutputOffset(placed), size_t{placed} * g_.rowBytes);
            for (uint32_t i = 0; i < placed; ++i) {
                ++rowsDone_;
                if (rowsDone_ >= nextStep_) StepTo(rowsDone_);
            }
        }
        SeekTo(stream, file.position + int64_t{rowsRead_} * g_.stride);
        return true;
    }

    // A scattered read can only place whole rows of bytes.
    bool CanScatter() const {
        return g_.stride != 0;
    }
#endif

  private:
#if !defined(_WIN32)
    // A batch is at most IOV_MAX pieces, and at most 256 KiB so that it is still in the cache
    // when the mask reaches it.
    static constexpr int kMaxPieces = IOV_MAX < 1024 ? IOV_MAX : 1024;
    static constexpr size_t kBatchBytes = 256 * 1024;

    // Where the rows of the chunk that begins at rowsDone_ lie in the block: a plain file's
    // chunk fills output rows from the bottom up, so both orders cover one range.
    size_t OutputOffset(uint32_t rows) const {
        const uint32_t first = topFirst_ ? rowsDone_ : g_.height - rowsDone_ - rows;
        return size_t{first} * g_.rowBytes;
    }

    // Reads the next rows after rowsRead_ straight into their output rows; a short read (a file
    // cut since its length was taken) ends the page at the last whole row it delivered.
    void ReadBatch(const NativeFile& file, uint8_t* block) {
        const uint32_t padding = g_.stride - g_.rowBytes;
        const uint32_t piecesPerRow = padding != 0 ? 2u : 1u;
        const uint32_t byBytes =
            static_cast<uint32_t>(std::max<size_t>(1, kBatchBytes / g_.stride));
        const uint32_t batch = std::min(
            {rowsInFile_ - rowsRead_, byBytes, static_cast<uint32_t>(kMaxPieces) / piecesPerRow});
        iovec pieces[kMaxPieces];
        int count = 0;
        for (uint32_t i = 0; i < batch; ++i) {
            const uint32_t row = rowsRead_ + i;
            uint8_t* out = block + size_t{topFirst_ ? row : g_.height - 1 - row} * g_.rowBytes;
            iovec* last = count > 0 ? &pieces[count - 1] : nullptr;
            if (last != nullptr && static_cast<uint8_t*>(last->iov_base) + last->iov_len == out) {
                last->iov_len += g_.rowBytes;  // a container page's rows lie end to end
            } else {
                pieces[count++] = iovec{out, g_.rowBytes};
            }
            if (padding != 0) pieces[count++] = iovec{padding_, padding};
        }
        const int64_t at = file.position + int64_t{rowsRead_} * g_.stride;
        const size_t expected = size_t{batch} * g_.stride;
        const size_t got = ReadScattered(file.descriptor, at, pieces, count);
        rowsRead_ += static_cast<uint32_t>(got / g_.stride);
        if (got < expected) rowsInFile_ = rowsRead_;
    }
#endif

    void Pump() {
        if (progress_ == nullptr) return;
        while (progress_->PumpMessages()) {
        }
    }

    // The block is locked for one chunk's rows at a time: the host's procedures may run
    // between chunks. A page of zero-byte rows has no block and nothing to copy.
    bool PlaceRows(const uint8_t* chunk, size_t delivered, size_t* offset, bool* pageDone) {
        GlobalLockGuard lock(g_.rowBytes != 0 ? block_ : nullptr);
        if (g_.rowBytes != 0 && !lock.IsLocked()) return false;
        uint8_t* rows = lock.As<uint8_t>();
        while (*offset + g_.stride <= delivered) {
            if (rows != nullptr) PlaceOneRow(rows, chunk + *offset);
            *offset += g_.stride;
            ++rowsDone_;
            if (rowsDone_ >= nextStep_) StepTo(rowsDone_);
            if (rowsDone_ == g_.height) {
                *pageDone = true;
                return true;
            }
            if (*offset == delivered) return true;
        }
        return true;
    }

    // Step only where the percentage can rise: the reports are those of a Step after every
    // row, without a call per row.
    void StepTo(uint32_t done) {
        if (progress_ != nullptr) progress_->Step(static_cast<int32_t>(done));
        nextStep_ = static_cast<uint32_t>(NextRisingCount(done, static_cast<int32_t>(g_.height)));
    }

    void PlaceOneRow(uint8_t* rows, const uint8_t* source) {
        const uint32_t outputRow = topFirst_ ? rowsDone_ : g_.height - 1 - rowsDone_;
        PlaceRow(rows + static_cast<size_t>(outputRow) * g_.rowBytes, source, g_.rowBytes, mask_);
    }

    CImageIOProgress* progress_;
    const BilevelGeometry g_;
    const bool topFirst_;
    const uint8_t mask_;
    const HGLOBAL block_;
    uint32_t rowsDone_ = 0;
    uint32_t nextStep_;
#if !defined(_WIN32)
    uint32_t rowsInFile_ = 0;  // whole rows the file holds, at most the height
    uint32_t rowsRead_ = 0;    // rows already in the block, unmasked beyond rowsDone_
    uint8_t padding_[2] = {};  // where every row's padding bytes go
#endif
};

// The scattered read where the stream has a file, the copying one elsewhere.
bool PlaceAllRows(BilevelRowLoop* rows, FILE* stream) {
#if !defined(_WIN32)
    NativeFile file;
    if (rows->CanScatter() && NativeFileOf(stream, &file)) return rows->RunScattered(stream, file);
#endif
    return rows->Run(stream);
}

void WriteBilevelDescriptor(ImageDesc* descriptor, const BilevelGeometry& g,
                            const PageLocation& location, WORD page) {
    descriptor->wRowBytes = static_cast<WORD>(g.rowBytes);
    descriptor->wWidth = static_cast<WORD>(g.width);
    descriptor->wHeight = static_cast<WORD>(g.height);
    descriptor->wBitCount = 1;
    descriptor->wForm = FORM_BILEVEL;
    if (location.isContainer) {
        descriptor->wPage = page;
    } else {
        descriptor->wPage = 1;
        descriptor->wPageCount = 1;
    }
}

}  // namespace

bool CKqBitmapIO::ReadBilevel(FILE* stream, WORD* result, ImageDesc* descriptor, WORD page) {
    PageHeaders headers;
    if (!ReadPageHeaders(stream, page, &headers, result)) return false;
    const BitmapInfoHeader& info = headers.info;
    // The palette follows the whole info header, however long this page's is.
    bool positioned = true;
    if (info.biSize != kInfoHeaderSize) {
        positioned = SeekTo(stream, headers.InfoHeaderOffset() + info.biSize);
    }
    if (!IsBilevelPage(info)) {
        *result = RC_UNSUPPORTED;
        return false;
    }
    descriptor->wXRes = DotsPerInch(info.biXPelsPerMeter);
    descriptor->wYRes = DotsPerInch(info.biYPelsPerMeter);
    uint8_t mask = 0;
    if (!ReadMask(stream, positioned, &mask, result)) return false;

    const BilevelGeometry geometry = GeometryOf(info);
    BilevelBlock block;
    if (!PrepareBilevelBlock(descriptor, geometry.needed, &block)) {
        *result = RC_NO_MEMORY;
        return false;
    }
    if (m_progress != nullptr) m_progress->Begin(static_cast<int32_t>(geometry.height));
    BilevelRowLoop rows(m_progress, geometry, headers.location.isContainer, mask, block.handle);
    if (!PlaceAllRows(&rows, stream)) {
        *result = RC_NO_MEMORY;
        return false;
    }
    if (m_progress != nullptr) m_progress->End();
    CommitBilevelBlock(descriptor, geometry.needed, &block);
    WriteBilevelDescriptor(descriptor, geometry, headers.location, page);
    return true;
}

}  // namespace kq
