// SPDX-License-Identifier: MIT
// Both copies move bytes in bulk, a chunk's run of a row at a time, and make exactly the
// progress reports of a copy that called Step after every byte (a plain file) or after every
// row and at every chunk end inside a row (a container page).
#include "dib_copy.h"

#include <algorithm>
#include <cstring>

#include "file_stream.h"
#include "image_io_progress.h"
#include "pixel_groups.h"

namespace kq {
namespace {

// Counts are unsigned 32-bit in the block's terms; progress takes them as signed 32-bit.
int32_t AsProgressCount(uint64_t count) {
    return AsSigned32(static_cast<uint32_t>(count));
}

class CopyProgress {
  public:
    CopyProgress(CImageIOProgress* progress, uint64_t total)
        : progress_(progress), total_(AsProgressCount(total)) {}

    void Pump() {
        if (progress_ == nullptr) return;
        while (progress_->PumpMessages()) {
        }
    }
    void Begin() {
        if (progress_ != nullptr) progress_->Begin(total_);
    }
    void Step(uint64_t filled) {
        if (progress_ != nullptr) progress_->Step(AsProgressCount(filled));
    }
    void End() {
        if (progress_ != nullptr) progress_->End();
    }

    // Steps after every byte up to `filled`, made only at the counts where the percentage can
    // rise. The first count after `start` is always stepped: it may report what the start
    // already had.
    void StepBytesThrough(uint64_t start, uint64_t filled) {
        if (progress_ == nullptr || total_ <= 0) return;
        if (nextByteStep_ == 0) nextByteStep_ = static_cast<int64_t>(start) + 1;
        while (nextByteStep_ <= static_cast<int64_t>(filled) && nextByteStep_ <= total_) {
            progress_->Step(static_cast<int32_t>(nextByteStep_));
            nextByteStep_ = nextByteStep_ == total_ ? int64_t{total_} + 1
                                                    : NextRisingCount(nextByteStep_, total_);
        }
    }

  private:
    CImageIOProgress* progress_;
    const int32_t total_;
    int64_t nextByteStep_ = 0;
};

size_t FirstChunkBytes(const DibGeometry& g) {
    return static_cast<size_t>(std::min<uint64_t>(g.total, kDibChunkBytes));
}

// The row being filled: its index counts down from the last row. The index is wide enough for
// every 16-bit height, so that a page of 32768 rows or more is placed whole.
struct RowCursor {
    int64_t index;
    bool begun = false;
    uint32_t column = 0;
};

class ContainerRowPlacer {
  public:
    ContainerRowPlacer(const DibCopy& copy, bool firstMarkIsMark1, CopyProgress* progress)
        : g_(*copy.geometry),
          area_(copy.block + g_.PixelAreaOffset()),
          mark1_(firstMarkIsMark1),
          progress_(progress),
          filled_(g_.PixelAreaOffset()) {
        row_.index = int64_t{g_.height} - 1;
    }

    bool Done() const { return row_.index < 0; }

    // Zeroes what the rows did not reach: the rest of a row begun, every row below it, and the
    // spare byte after the pixel area.
    void ZeroUnreached(uint8_t* block) const {
        block[g_.total] = 0;
        if (row_.index < 0) return;
        const size_t rowStart = static_cast<size_t>(row_.index) * g_.stride;
        const size_t reached = row_.begun ? row_.column : 0;
        std::memset(area_ + rowStart + reached, 0, g_.stride - reached);
        std::memset(area_, 0, rowStart);
    }

    // Places one chunk; true once the page is complete.
    bool Place(const uint8_t* chunk, size_t delivered) {
        size_t offset = 0;
        for (;;) {
            if (!row_.begun) {
                row_ = RowCursor{row_.index, true};
            }
            const size_t take = std::min<size_t>(g_.stride - row_.column, delivered - offset);
            FillRow(chunk + offset, take);
            offset += take;
            if (row_.column == g_.stride) {
                --row_.index;
                row_.begun = false;
                progress_->Step(filled_);
                if (filled_ >= g_.total) return true;
                if (offset == delivered) return false;
            } else {
                progress_->Step(filled_);
                return false;
            }
        }
    }

  private:
    void FillRow(const uint8_t* source, size_t count) {
        uint8_t* row = area_ + static_cast<size_t>(row_.index) * g_.stride;
        filled_ += count;
        if (g_.depth != 24) {
            std::memcpy(row + row_.column, source, count);
            row_.column += static_cast<uint32_t>(count);
            return;
        }
        // A group the last chunk cut is finished first; whole groups are reordered on their
        // way in; a group this chunk cuts, or the row's end, waits as stored.
        if (row_.column % 3 != 0) {
            const size_t take = std::min<size_t>(3 - row_.column % 3, count);
            std::memcpy(row + row_.column, source, take);
            row_.column += static_cast<uint32_t>(take);
            source += take;
            count -= take;
            if (row_.column % 3 == 0) ReorderGroups(row + row_.column - 3, 3, mark1_);
        }
        const size_t whole = count - count % 3;
        CopyReorderedGroups(row + row_.column, source, whole, mark1_);
        std::memcpy(row + row_.column + whole, source + whole, count - whole);
        row_.column += static_cast<uint32_t>(count);
    }

    const DibGeometry& g_;
    uint8_t* const area_;
    const bool mark1_;
    CopyProgress* progress_;
    uint64_t filled_;
    RowCursor row_{0};
};

// Reads up to `ask` bytes straight into the block at `at`: a span of many chunks at once, so
// that each chunk is not a system call of its own.
size_t ReadSpan(const DibCopy& copy, uint64_t at, uint64_t ask) {
    return ReadUpTo(copy.stream, copy.block + at, static_cast<size_t>(ask));
}

}  // namespace

bool CopyInFileOrder(const DibCopy& copy) {
    const DibGeometry& g = *copy.geometry;
    CopyProgress progress(copy.progress, g.total);
    const uint64_t start = g.PixelAreaOffset();
    // Pixel data is read straight into its place, a span of chunks at a time. The pumps and
    // steps still come chunk by chunk, each before the chunk's bytes count as copied, as if
    // every chunk had been read on its own. Only the first read of a page without pixel bytes
    // goes elsewhere, to learn whether the file has any byte there at all.
    // A block shorter than the promise (run-length data past the file's end) is read to its
    // end: the file ends before it, as it would before the promised end.
    const uint64_t blockEnd = g.BlockBytes();
    uint64_t read = start;  // the end of what has been read
    if (copy.positioned) {
        if (g.pixelBytes == 0) {
            uint8_t probe;
            read += ReadUpTo(copy.stream, &probe, 1);
        } else {
            read += ReadSpan(copy, start, std::min<uint64_t>(kDibSpanBytes, g.blockPixelBytes));
        }
    }
    progress.Begin();
    if (read == start) return false;
    uint64_t filled = start;
    for (;;) {
        progress.Pump();
        if (g.pixelBytes == 0) break;
        filled = std::min(read, filled + kDibChunkBytes);
        progress.StepBytesThrough(start, filled);
        if (filled >= g.total) break;
        if (filled == read) {
            const uint64_t got = ReadSpan(copy, read, std::min(kDibSpanBytes, blockEnd - read));
            if (got == 0) break;
            read += got;
        }
    }
    if (g.fileFillsBlock) {
        std::memset(copy.block + filled, 0, static_cast<size_t>(blockEnd + 1 - filled));
    }
    progress.End();
    return true;
}

bool CopyContainerRows(const DibCopy& copy, bool firstMarkIsMark1) {
    const DibGeometry& g = *copy.geometry;
    CopyProgress progress(copy.progress, g.total);
    uint8_t chunk[kDibChunkBytes];
    size_t delivered = copy.positioned ? ReadUpTo(copy.stream, chunk, FirstChunkBytes(g)) : 0;
    progress.Begin();
    if (delivered == 0) return false;
    ContainerRowPlacer placer(copy, firstMarkIsMark1, &progress);
    for (;;) {
        progress.Pump();
        if (placer.Done() || placer.Place(chunk, delivered)) break;
        delivered = ReadUpTo(copy.stream, chunk, kDibChunkBytes);
        if (delivered == 0) break;
    }
    if (g.fileFillsBlock) placer.ZeroUnreached(copy.block);
    progress.End();
    return true;
}

}  // namespace kq
