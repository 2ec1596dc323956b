// SPDX-License-Identifier: MIT
// The bilevel reader: a 1-bit page into rows of 16-bit multiples, top row first, with a set bit
// for black whenever one of the two palette entries is black.
//
// Each output row is the prefix of its source row (source rows are padded to 32 bits, output
// rows to 16), XORed with one mask byte, so a row is a single pass over bytes. A plain file
// stores its rows bottom row first and is turned over; a container page stores its rows top row
// first and is copied in order. Pixel data is read in chunks of 5000 bytes (or one whole row,
// for rows wider than that); a row that a chunk cuts begins the next chunk: its bytes stay in
// the buffer and only the rest of the chunk is read, so every chunk starts where a reader that
// moved the stream back to the cut row would start it. Natively, a plain file's rows are read
// in larger runs straight into the block (DirectRowSource), each chunk then counting the rows a
// read of it would have delivered.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bilevel_geometry.h"
#include "bilevel_rows.h"
#include "bmp_format.h"
#include "file_stream.h"
#include "global_block.h"
#include "image_io_progress.h"
#include "kq_bitmap_io.h"
#include "page_headers.h"
#include "page_verdicts.h"
#include "pixel_blocks.h"

namespace kq {
namespace {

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

// Buffers of the row loop, from malloc: null when memory has run out, where new would throw,
// and a throw itself may then need memory it cannot have (mingw-w64's run-time).
struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using OwnedBytes = std::unique_ptr<uint8_t[], FreeBytes>;

uint8_t* AllocateBytes(size_t count) {
    return static_cast<uint8_t*>(std::malloc(count));
}

// The file's bytes as the row loop's chunks: what a read of `chunkBytes` at the current
// position would deliver, taken from a span of several chunks read at once so that a chunk is
// not a system call of its own. Consume moves the position on; bytes not consumed (a row the
// chunk cut) begin the next chunk.
class ChunkSource {
  public:
    // `position` is where the stream stands: the reader knows it from the headers, and asking
    // the stream would cost a system call.
    ChunkSource(FILE* stream, int64_t position, size_t chunkBytes)
        : stream_(stream),
          chunkBytes_(chunkBytes),
          spanBytes_(std::max(chunkBytes + kFileBlock, kSpanBytes)),
          // Left uninitialised: only bytes the stream delivered are ever read.
          span_(AllocateBytes(spanBytes_)),
          filePosition_(position) {}

    bool HasSpan() const { return span_ != nullptr; }

    const uint8_t* Next(size_t* delivered) {
        if (end_ - begin_ < chunkBytes_ && !ended_) Refill();
        *delivered = std::min(chunkBytes_, end_ - begin_);
        return span_.get() + begin_;
    }
    void Consume(size_t bytes) { begin_ += bytes; }

  private:
    // 52 KiB: with a small stream buffer this is what a read holds beyond its block.
    static constexpr size_t kSpanBytes = 13 * 4096;
    // A refill ends on a multiple of this in the file, so that the stream hands the whole
    // request to one system call rather than finishing it through its own buffer.
    static constexpr size_t kFileBlock = 4096;

    size_t RefillSize() const {
        const size_t room = spanBytes_ - end_;
        const uint64_t from = static_cast<uint64_t>(filePosition_);
        const uint64_t to = (from + room) / kFileBlock * kFileBlock;
        // The span is a file block longer than a chunk, so the cut still leaves a whole chunk.
        return to > from ? static_cast<size_t>(to - from) : room;
    }

    void Refill() {
        std::memmove(span_.get(), span_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const size_t asked = RefillSize();
        const size_t got = ReadUpTo(stream_, span_.get() + end_, asked);
        end_ += got;
        filePosition_ += static_cast<int64_t>(got);
        ended_ = got < asked;  // a file delivers less only at its end
    }

    FILE* stream_;
    const size_t chunkBytes_;
    const size_t spanBytes_;
    OwnedBytes span_;
    int64_t filePosition_;  // of the span's end
    size_t begin_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
};

#if !defined(_WIN32)
// A plain file's rows read straight into the block, a run of about 256 KiB at a time, each run
// turned over in place while it is still in the cache: besides the system's copy out of the
// file, one pass over every byte, where a read through a span is two. A run ends where the row
// loop asks for rows the last run did not bring; the loop's chunks, pumps, locks and Steps stay
// those of a read through the span, each chunk taking its rows from the runs.
//
// A run's source rows are read a little below and above its output rows when rows carry
// padding (see TurnedRunSource): the bytes above belong to rows placed before and are set
// aside and put back; those below belong to rows still to come. So the page's first rows, whose
// bytes above would lie past the block, are read through a small buffer, and runs near the
// block's start are made short enough for their bytes below.
class DirectRowSource {
  public:
    DirectRowSource(FILE* stream, int64_t rowsPosition, const BilevelGeometry& g, uint8_t mask)
        : stream_(stream),
          rowsPosition_(rowsPosition),
          g_(g),
          mask_(mask),
          chunkRows_(g.chunkBytes / g.stride),
          runRows_(std::clamp<size_t>(kRunBytes / g.stride / chunkRows_ * chunkRows_, chunkRows_,
                                      kMostRunRows)),
          // Left uninitialised: only bytes the file delivered are ever read.
          buffer_(AllocateBytes(g.chunkBytes + g.rowBytes + kStashBytes)) {}

    bool HasBuffer() const { return buffer_ != nullptr; }

    size_t ChunkRows() const { return chunkRows_; }

    // Whether a chunk read from `row` on would deliver any byte.
    bool HasBytesFrom(uint32_t row) const {
        return row < placedEnd_ || !ended_ || (row == placedEnd_ && fragment_ != 0);
    }

    // The rows from `row` on that are in place, at most `wanted`; runs are read into the locked
    // block `rows` while they fall short and the file has more.
    size_t RowsFrom(uint8_t* rows, uint32_t row, size_t wanted) {
        while (placedEnd_ - row < wanted && !ended_ && placedEnd_ < g_.height) ReadRun(rows);
        return std::min<size_t>(wanted, placedEnd_ - row);
    }

  private:
    static constexpr size_t kRunBytes = 256 * 1024;
    // Room for the bytes above a run: half a run's rows (rounded up) of two padding bytes each,
    // so no more than the run's rows, even or odd, when a run has at most kMostRunRows.
    static constexpr size_t kStashBytes = 4096;
    static constexpr size_t kMostRunRows = kStashBytes;

    size_t Padding() const { return g_.stride - g_.rowBytes; }

    // Rows of the next run, from `first`: no more than the rows under it can take of its bytes
    // below and the rows placed above it of its bytes above.
    size_t RunRows(uint32_t first) const {
        const size_t rest = g_.height - first;
        size_t count = std::min(runRows_, rest);
        const size_t padding = Padding();
        const auto fits = [&](size_t n) {
            return TurnedRunBelow(n, g_.stride, g_.rowBytes) <= (rest - n) * g_.rowBytes &&
                   TurnedRunAbove(n, g_.stride, g_.rowBytes) <= size_t{first} * g_.rowBytes;
        };
        if (padding != 0 && !fits(count)) {
            count = std::max<size_t>(1, 2 * rest * g_.rowBytes / (2 * g_.rowBytes + padding));
            while (count > 1 && !fits(count)) --count;
        }
        return count;
    }

    void ReadRun(uint8_t* rows) {
        const uint32_t first = placedEnd_;
        const int64_t position = rowsPosition_ + int64_t{first} * g_.stride;
        if (first == 0 && Padding() != 0) {
            ReadThroughBuffer(rows, position);
            return;
        }
        const size_t count = RunRows(first);
        uint8_t* end = rows + size_t{g_.height - first} * g_.rowBytes;
        uint8_t* stash = buffer_.get() + g_.chunkBytes + g_.rowBytes;
        const size_t above = TurnedRunAbove(count, g_.stride, g_.rowBytes);
        std::memcpy(stash, end, above);
        uint8_t* source = TurnedRunSource(end - count * g_.rowBytes, count, g_.stride, g_.rowBytes);
        const size_t asked = count * g_.stride;
        const size_t got = ReadUpToAt(stream_, position, source, asked);
        const size_t whole = got / g_.stride;
        if (whole != 0) {
            uint8_t* out = end - whole * g_.rowBytes;
            // A run the file cut short: its whole rows move to where a run of that many lies.
            uint8_t* wholeSource = TurnedRunSource(out, whole, g_.stride, g_.rowBytes);
            if (wholeSource != source) std::memmove(wholeSource, source, whole * g_.stride);
            TurnRunInPlace(TurnedRun{out, g_.stride, g_.rowBytes, whole, mask_},
                           buffer_.get() + g_.chunkBytes);
        }
        std::memcpy(end, stash, above);
        Advance(whole, got, asked);
    }

    // The page's first chunk of rows, through the buffer.
    void ReadThroughBuffer(uint8_t* rows, int64_t position) {
        const size_t asked = std::min<size_t>(chunkRows_, g_.height) * g_.stride;
        const size_t got = ReadUpToAt(stream_, position, buffer_.get(), asked);
        const size_t whole = got / g_.stride;
        const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(g_.rowBytes);
        PlaceRows(RowBatch{rows + size_t{g_.height - 1} * g_.rowBytes, -rowBytes, buffer_.get(),
                           g_.stride, g_.rowBytes, whole, mask_});
        Advance(whole, got, asked);
    }

    void Advance(size_t whole, size_t got, size_t asked) {
        placedEnd_ += static_cast<uint32_t>(whole);
        // A file delivers less only at its end.
        ended_ = got < asked;
        fragment_ = got % g_.stride;
    }

    FILE* stream_;
    const int64_t rowsPosition_;
    const BilevelGeometry g_;
    const uint8_t mask_;
    const size_t chunkRows_;
    const size_t runRows_;
    // The first chunk's rows, then a spare row, then the bytes above a run.
    OwnedBytes buffer_;
    uint32_t placedEnd_ = 0;
    size_t fragment_ = 0;
    bool ended_ = false;
};
#endif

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

    uint32_t RowsPlaced() const { return rowsDone_; }
    const BilevelGeometry& Geometry() const { return g_; }

    // Places every row the file holds; false only when the row block cannot be locked or the
    // span cannot be had.
    bool Run(FILE* stream, int64_t position) {
        ChunkSource chunks(stream, position, g_.chunkBytes);
        if (!chunks.HasSpan()) return false;
        for (;;) {
            Pump();
            size_t delivered = 0;
            const uint8_t* chunk = chunks.Next(&delivered);
            if (delivered == 0 || rowsDone_ >= g_.height) return true;
            size_t offset = 0;
            bool pageDone = false;
            if (!PlaceChunkRows(chunk, delivered, &offset, &pageDone)) return false;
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
    // The same chunks, pumps, locks and Steps as Run, the rows taken from a DirectRowSource:
    // each chunk counts the whole rows a chunk read from its first row would have delivered.
    bool RunDirect(DirectRowSource* source) {
        for (;;) {
            Pump();
            if (rowsDone_ >= g_.height || !source->HasBytesFrom(rowsDone_)) return true;
            GlobalLockGuard lock(block_);
            if (!lock.IsLocked()) return false;
            const size_t wanted = std::min<size_t>(source->ChunkRows(), g_.height - rowsDone_);
            const size_t count = source->RowsFrom(lock.As<uint8_t>(), rowsDone_, wanted);
            // Only the rest of a row that the file cut short, or nothing: the page ends here.
            if (count == 0) return true;
            CountRows(count);
        }
    }
#endif

  private:
    // Rows placed: Steps made in runs that end where one is due.
    void CountRows(size_t count) {
        while (count > 0) {
            const size_t run = std::min<size_t>(count, nextStep_ - rowsDone_);
            rowsDone_ += static_cast<uint32_t>(run);
            count -= run;
            if (rowsDone_ >= nextStep_) StepTo(rowsDone_);
        }
    }

    void Pump() {
        if (progress_ == nullptr) return;
        while (progress_->PumpMessages()) {
        }
    }

    // The block is locked for one chunk's rows at a time: the host's procedures may run
    // between chunks. A page of zero-byte rows has no block and nothing to copy.
    bool PlaceChunkRows(const uint8_t* chunk, size_t delivered, size_t* offset, bool* pageDone) {
        GlobalLockGuard lock(g_.rowBytes != 0 ? block_ : nullptr);
        if (g_.rowBytes != 0 && !lock.IsLocked()) return false;
        uint8_t* rows = lock.As<uint8_t>();
        // Rows of zero bytes all fit in the first chunk.
        const size_t left = g_.height - rowsDone_;
        const size_t whole = g_.stride == 0 ? left : (delivered - *offset) / g_.stride;
        size_t count = std::min(left, whole);
        // Placed in runs that end where a Step is due, so that each report follows exactly
        // the rows it counts.
        while (count > 0) {
            const size_t run = std::min<size_t>(count, nextStep_ - rowsDone_);
            if (rows != nullptr) PlaceRun(rows, chunk + *offset, run);
            *offset += run * g_.stride;
            rowsDone_ += static_cast<uint32_t>(run);
            count -= run;
            if (rowsDone_ >= nextStep_) StepTo(rowsDone_);
        }
        *pageDone = rowsDone_ == g_.height;
        return true;
    }

    // Step only where the percentage can rise: the reports are those of a Step after every
    // row, without a call per row.
    void StepTo(uint32_t done) {
        if (progress_ != nullptr) progress_->Step(static_cast<int32_t>(done));
        nextStep_ = static_cast<uint32_t>(NextRisingCount(done, static_cast<int32_t>(g_.height)));
    }

    // The next `count` rows of the page from `source`, a plain file's turned over.
    void PlaceRun(uint8_t* rows, const uint8_t* source, size_t count) {
        const uint32_t outputRow = topFirst_ ? rowsDone_ : g_.height - 1 - rowsDone_;
        const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(g_.rowBytes);
        PlaceRows(RowBatch{rows + static_cast<size_t>(outputRow) * g_.rowBytes,
                           topFirst_ ? rowBytes : -rowBytes, source, g_.stride, g_.rowBytes, count,
                           mask_});
    }

    CImageIOProgress* progress_;
    const BilevelGeometry g_;
    const bool topFirst_;
    const uint8_t mask_;
    const HGLOBAL block_;
    uint32_t rowsDone_ = 0;
    uint32_t nextStep_;
};

// What the file's size says of the rows from `rowsPosition`, where the stream stands, on.
struct RowsInFile {
    bool sized = false;  // the stream told the size: a file that can be read at any position
    bool holdsAll = false;
};

// The file's size (-1 when the stream cannot tell it), the stream put back where it stood;
// false when it cannot be.
bool SizeOfFile(FILE* stream, int64_t* size) {
    std::fpos_t here;
    if (std::fgetpos(stream, &here) != 0) return false;
    *size = FileSizeOf(stream);
    return std::fsetpos(stream, &here) == 0;
}

// Whether the file holds every row of the page; a file whose size the stream cannot tell is
// taken to, and what its rows do not reach is zeroed after the read.
RowsInFile RowsInFileOf(int64_t size, int64_t rowsPosition, const BilevelGeometry& g) {
    const uint64_t rowsBytes = uint64_t{g.stride} * g.height;
    RowsInFile rows;
    rows.sized = size >= 0;
    rows.holdsAll = size < 0 || (size >= rowsPosition &&
                                 static_cast<uint64_t>(size - rowsPosition) >= rowsBytes);
    return rows;
}

// A plain file's rows go straight into a block of our own that they will fill (see
// DirectRowSource), where the file can be read at any position. A container page's go through
// the span, and so do rows bound for the host's block, whose bytes not yet placed keep what the
// host left there, or for a zero-filled one, which the rows do not fill.
bool RunRowLoop(BilevelRowLoop* rows, FILE* stream, int64_t rowsPosition, bool topFirst,
                const RowsInFile& inFile, const BilevelBlock& block, uint8_t mask) {
#if !defined(_WIN32)
    if (!topFirst && inFile.sized && block.allocated.Get() != nullptr && !block.zeroFilled &&
        fileno(stream) >= 0) {
        DirectRowSource source(stream, rowsPosition, rows->Geometry(), mask);
        return source.HasBuffer() && rows->RunDirect(&source);
    }
#else
    (void)topFirst;
    (void)inFile;
    (void)block;
    (void)mask;
#endif
    return rows->Run(stream, rowsPosition);
}

// The output rows that `placed` rows fill: the first ones of a container page, whose rows come
// top row first, the last ones of a plain file, which is turned over.
PlacedBytes PlacedRows(const BilevelGeometry& g, bool topFirst, uint32_t placed) {
    const uint32_t bytes = placed * g.rowBytes;
    return topFirst ? PlacedBytes{0, bytes} : PlacedBytes{g.needed - bytes, g.needed};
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

bool CKqBitmapIO::ReadBilevel(FILE* stream, WORD* result, ImageDesc* descriptor, WORD page,
                              const PageHeaders* known) {
    PageHeaders headers;
    if (!TakePageHeaders(stream, page, known, &headers, result)) return false;
    const BitmapInfoHeader& info = headers.info;
    // The palette follows the whole info header, however long this page's is.
    bool positioned = true;
    if (info.biSize != kInfoHeaderSize) {
        positioned = SeekTo(stream, GeometryOfBilevelPage(headers).palettePosition);
    }
    const Verdict verdict = BilevelHeaderVerdict(info);
    if (!verdict.Takes()) {
        *result = verdict.code;
        return false;
    }
    descriptor->wXRes = DotsPerInch(info.biXPelsPerMeter);
    descriptor->wYRes = DotsPerInch(info.biYPelsPerMeter);
    int64_t fileSize = -1;
    if (!SizeOfFile(stream, &fileSize)) {
        *result = RC_READ_FAILED;
        return false;
    }
    const BilevelGeometry geometry = GeometryOfBilevelPage(headers);
    const Verdict palette = BilevelPaletteVerdict(geometry.palettePosition, fileSize);
    if (!palette.Takes()) {
        *result = palette.code;
        return false;
    }
    uint8_t mask = 0;
    if (!ReadMask(stream, positioned, &mask, result)) return false;

    const int64_t rowsPosition = geometry.rowsPosition;
    const RowsInFile inFile = RowsInFileOf(fileSize, rowsPosition, geometry);
    BilevelBlock block;
    if (!PrepareBilevelBlock(descriptor, geometry.needed, inFile.holdsAll, &block)) {
        *result = RC_NO_MEMORY;
        return false;
    }
    if (m_progress != nullptr) m_progress->Begin(static_cast<int32_t>(geometry.height));
    BilevelRowLoop rows(m_progress, geometry, headers.location.isContainer, mask, block.handle);
    if (!RunRowLoop(&rows, stream, rowsPosition, headers.location.isContainer, inFile, block,
                    mask) ||
        !ZeroRowsNotPlaced(block, geometry.needed,
                           PlacedRows(geometry, headers.location.isContainer, rows.RowsPlaced()))) {
        *result = RC_NO_MEMORY;
        return false;
    }
    if (m_progress != nullptr) m_progress->End();
    CommitBilevelBlock(descriptor, geometry.needed, &block);
    WriteBilevelDescriptor(descriptor, geometry, headers.location, page);
    return true;
}

}  // namespace kq
