// SPDX-License-Identifier: MIT
#include "run_length_survey.h"

namespace kqf {
namespace {

// A bounded cursor over the data: every take past its end yields false.
class Cursor {
  public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Take(size_t count, const uint8_t** at) {
        if (size_ - at_ < count) return false;
        *at = data_ + at_;
        at_ += count;
        return true;
    }
    bool Peek(uint8_t* value) const {
        if (at_ >= size_) return false;
        *value = data_[at_];
        return true;
    }
    size_t Taken() const { return at_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Pixels of one padded row at `bits` per pixel.
int64_t RowPixels(uint32_t width, int bits) {
    return (int64_t{width} * bits + 31) / 32 * 32 / bits;
}

class TwoWayDecoder {
  public:
    TwoWayDecoder(int bits, uint32_t width, uint32_t height, uint8_t* rows, RunLengthSurvey* survey)
        : bits_(bits),
          width_(width),
          height_(height),
          rowPixels_(RowPixels(width, bits)),
          rows_(rows),
          survey_(survey) {}

    // True when decoding stopped at an end of bitmap, false when the data ran out.
    bool Run(const uint8_t* data, size_t size) {
        Cursor in(data, size);
        bool ended = false;
        while (!ended && Step(in, &ended)) {
            if (placedPixel_) survey_->placingBytes = in.Taken();
            placedPixel_ = false;
        }
        return ended;
    }

    // The library's output position is odd in nibbles: a pixel waits for its partner.
    bool LibraryPending() const { return bits_ == 4 && libraryNibbles_ % 2 != 0; }
    uint64_t X() const { return x_; }
    uint64_t Y() const { return y_; }

    // The line that decoding stopped in, by an end of bitmap or the data's end: the library
    // adds no fill after it, and what it holds past the padded row runs on into the next row.
    void EndLastLine() {
        const int64_t surplus = libraryLinePixels_ - rowPixels_;
        if (linePixels_ == 0 || lineHasDelta_ || surplus <= 0 || y_ + 1 >= height_) return;
        ++survey_->lines;
        CountShiftingLine(surplus);
    }

  private:
    // One code; false when the data ends inside it or runs out, `ended` at an end of bitmap.
    bool Step(Cursor& in, bool* ended) {
        const uint8_t* code = nullptr;
        if (!in.Take(2, &code)) return false;
        if (code[0] != 0) {
            for (uint32_t i = 0; i < code[0]; ++i) Put(Nibble(code[1], i));
            return true;
        }
        switch (code[1]) {
            case 0:
                EndLine();
                return true;
            case 1:
                *ended = true;
                return true;
            case 2:
                return Delta(in);
            default:
                return Absolute(in, code[1]);
        }
    }

    void CountShiftingLine(int64_t shift) {
        if (survey_->shiftingLines == 0) {
            survey_->firstPixels = linePixels_;
            survey_->firstShift = shift;
        }
        ++survey_->shiftingLines;
    }

    uint32_t Nibble(uint8_t byte, uint32_t i) const {
        if (bits_ == 8) return byte;
        return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
    }

    // The format's move; the library takes the same four bytes as an absolute run of two
    // pixels (RLE4: one data byte and the padding byte it always skips).
    bool Delta(Cursor& in) {
        const uint8_t* move = nullptr;
        if (!in.Take(2, &move)) return false;
        ++survey_->deltas;
        lineHasDelta_ = true;
        x_ += move[0];
        y_ += move[1];
        libraryNibbles_ += 2;
        libraryLinePixels_ += 2;
        return true;
    }

    bool Absolute(Cursor& in, uint32_t count) {
        const size_t dataBytes = bits_ == 8 ? count : (count + 1) / 2;
        const uint8_t* data = nullptr;
        if (!in.Take(dataBytes, &data)) return false;
        for (uint32_t i = 0; i < count; ++i) Put(Nibble(data[bits_ == 8 ? i : i / 2], i));
        if (dataBytes % 2 == 0) return true;
        // The run's padding byte: the library skips it after an odd RLE4 run only when it is 0.
        uint8_t pad = 0;
        if (!in.Peek(&pad)) return false;
        if (bits_ == 4 && count % 2 != 0 && pad != 0) ++survey_->codesReadAsPads;
        const uint8_t* skipped = nullptr;
        return in.Take(1, &skipped);
    }

    void Put(uint32_t index) {
        // The data's first line is the page's bottom row; pixels past the width are dropped.
        if (x_ < width_ && y_ < height_) {
            placedPixel_ = true;
            if (rows_ != nullptr) {
                rows_[(size_t{height_} - 1 - y_) * width_ + x_] = static_cast<uint8_t>(index);
            }
        }
        ++x_;
        ++linePixels_;
        ++libraryNibbles_;
        ++libraryLinePixels_;
    }

    // RLE8 adds the row's fill after every line; RLE4 adds the pad pixels after a line shorter
    // than the padded row.
    int64_t LibraryFill() const {
        const int64_t pad = rowPixels_ - width_;
        if (bits_ == 8) return pad;
        return libraryLinePixels_ < rowPixels_ && pad > 0 ? pad : 0;
    }

    void EndLine() {
        ++survey_->lines;
        const int64_t fill = LibraryFill();
        const int64_t shift = int64_t{linePixels_} + fill - rowPixels_;
        if (!lineHasDelta_ && shift != 0) CountShiftingLine(shift);
        libraryNibbles_ += static_cast<uint64_t>(fill);
        x_ = 0;
        ++y_;
        linePixels_ = 0;
        libraryLinePixels_ = 0;
        lineHasDelta_ = false;
    }

    const int bits_;
    const uint32_t width_, height_;
    const int64_t rowPixels_;
    uint8_t* rows_;
    RunLengthSurvey* survey_;
    uint64_t x_ = 0, y_ = 0;
    uint32_t linePixels_ = 0;
    int64_t libraryLinePixels_ = 0;
    uint64_t libraryNibbles_ = 0;
    bool lineHasDelta_ = false;
    bool placedPixel_ = false;  // by the code being decoded
};

}  // namespace

void SurveyRunLength(const uint8_t* data, size_t size, int bits, uint32_t width, uint32_t height,
                     bool endsWithFile, uint8_t* indicesTopFirst, RunLengthSurvey* survey) {
    *survey = RunLengthSurvey{};
    if (indicesTopFirst != nullptr) {
        for (size_t i = 0; i < size_t{width} * height; ++i) indicesTopFirst[i] = 0;
    }
    TwoWayDecoder decoder(bits, width, height, indicesTopFirst, survey);
    const bool endOfBitmap = decoder.Run(data, size);
    survey->endOfBitmap = endOfBitmap;
    decoder.EndLastLine();
    // Data the file cut is followed, for the library, by zeros: an end of line completes the
    // pending pixel. An end of bitmap, or data that ends where its size says, leaves it.
    if (decoder.LibraryPending() && (endOfBitmap || !endsWithFile) && decoder.X() > 0 &&
        decoder.Y() < height && decoder.X() <= width) {
        survey->lostLastPixel = true;
        survey->lastRow = height - 1 - static_cast<uint32_t>(decoder.Y());
        survey->lastColumn = static_cast<uint32_t>(decoder.X() - 1);
    }
}

}  // namespace kqf
