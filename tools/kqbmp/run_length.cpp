/*
 * Turns rows of palette indices into BMP run-length data and back, and measures where the
 * library's own expansion would place rows differently. Encoding walks the page from its bottom
 * row up, splitting each row into repeated runs and literal stretches. Decoding reads codes
 * through a bounded cursor, tracks a position on the page and, at each end of line, works out how
 * far that line would shift the rows after it. Those findings gather in a LineSurvey, which
 * DecodeAsBmpMeans resets first and DifferenceText puts into words.
 */
#include "run_length.h"

#include <algorithm>

namespace kqbmp {
namespace {

// A run's length is stored in one byte.
constexpr size_t kLongestRun = 255;
// Shorter literal stretches are written as encoded runs: an absolute run of two would be
// 00 02, which decoders read as a delta.
constexpr size_t kShortestAbsolute = 3;

// Needs x < width, and returns at least 1, so the encoder moves forward with every run.
size_t RunAt(const uint8_t* row, size_t x, size_t width) {
    size_t run = 1;
    while (x + run < width && run < kLongestRun && row[x + run] == row[x]) ++run;
    return run;
}

// Pixels from `x` up to where a run of three equal pixels begins (at most 255).
size_t LiteralAt(const uint8_t* row, size_t x, size_t width) {
    size_t end = x;
    while (end < width && end - x < kLongestRun) {
        // A pair does not end the stretch, only three alike do: 1 2 2 3 3 3 gives a literal of 3
        // pixels, and the 3s follow as a run.
        if (end + 2 < width && row[end] == row[end + 1] && row[end] == row[end + 2]) break;
        ++end;
    }
    return end - x;
}

// Takes 3 to 255 pixels, as smaller counts in the second byte are the escape codes. At 4 bits,
// pixels 1 2 3 4 5 become 00 05 12 34 50 and a pad byte 00.
void PutLiteral(const uint8_t* pixels, size_t count, int bits, Bytes* out) {
    out->push_back(0);
    out->push_back(static_cast<uint8_t>(count));
    size_t dataBytes = count;
    if (bits == 8) {
        out->insert(out->end(), pixels, pixels + count);
    } else {
        dataBytes = (count + 1) / 2;
        for (size_t i = 0; i < count; i += 2) {
            const uint8_t low = i + 1 < count ? pixels[i + 1] : 0;
            out->push_back(static_cast<uint8_t>((pixels[i] << 4) | low));
        }
    }
    if (dataBytes % 2 != 0) out->push_back(0);  // absolute runs end on a 16-bit boundary
}

void EncodeRow(const uint8_t* row, size_t width, int bits, Bytes* out) {
    size_t x = 0;
    while (x < width) {
        const size_t run = RunAt(row, x, width);
        // Literals are looked for only where the pixel differs from the next, so a pair at the
        // start is written as a run of two. A stretch of one or two falls through to single runs:
        // 7 9 9 9 at 8 bits becomes 01 07 03 09.
        const size_t literal = run == 1 ? LiteralAt(row, x, width) : 0;
        if (literal >= kShortestAbsolute) {
            PutLiteral(row + x, literal, bits, out);
            x += literal;
            continue;
        }
        out->push_back(static_cast<uint8_t>(run));
        // A 4-bit run alternates between the two nibbles, so both carry the index: 5 is written as
        // 55 in hex.
        out->push_back(static_cast<uint8_t>(bits == 8 ? row[x] : (row[x] << 4) | row[x]));
        x += run;
    }
    out->push_back(0);
    out->push_back(0);  // end of line
}

// Pixels one line of `pixels` moves the rows after it, as this library expands it: RLE8 adds
// the row's fill bytes after every line; RLE4 adds the pad pixels after a line shorter than
// the padded row.
int64_t LibraryShift(uint32_t pixels, int bits, uint32_t width) {
    // The row padded to 32 bits, counted in pixels. At 8 bits a width of 10 pads to 12: a line of
    // 10 gains 2 and shifts nothing, a line of 12 shifts by 2. At 4 bits it pads to 16: 10 and 16
    // pixels both give 0, and 9 gives -1.
    const int64_t rowPixels = (int64_t{width} * bits + 31) / 32 * 32 / bits;
    const int64_t pad = rowPixels - width;
    if (bits == 8) return int64_t{pixels} + pad - rowPixels;
    const int64_t added = pixels < rowPixels && pad > 0 ? pad : 0;
    return int64_t{pixels} + added - rowPixels;
}

// A bounded cursor over the stream: every take past its end yields false.
class Cursor {
  public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Take(size_t count, const uint8_t** at) {
        // The position never passes the size, so this subtraction cannot wrap, where adding count
        // to the position could. A refused take leaves the position alone.
        if (size_ - at_ < count) return false;
        *at = data_ + at_;
        at_ += count;
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Keeps two measures apart: x_ and y_ are the position, which deltas move, while linePixels_
// counts the pixels the line's codes supply. The survey must not be null; the rows may be.
class BmpMeaningDecoder {
  public:
    BmpMeaningDecoder(int bits, uint32_t width, uint32_t height, Bytes* rows, LineSurvey* survey)
        : bits_(bits), width_(width), height_(height), rows_(rows), survey_(survey) {}

    void Run(const uint8_t* stream, size_t size) {
        Cursor in(stream, size);
        const uint8_t* code = nullptr;
        while (in.Take(2, &code)) {
            if (code[0] != 0) {
                for (uint32_t i = 0; i < code[0]; ++i) {
                    Put(bits_ == 8 ? code[1] : (i % 2 == 0 ? code[1] >> 4 : code[1] & 0x0F));
                }
                continue;
            }
            if (code[1] == 0) {
                EndLine();
            } else if (code[1] == 1) {
                // Pixels since the last end of line are drawn but not surveyed, as lines are
                // counted in EndLine.
                return;
            } else if (code[1] == 2) {
                const uint8_t* move = nullptr;
                if (!in.Take(2, &move)) return;
                ++survey_->deltas;
                // A line with a delta is left out of the shift count, because its pixel count no
                // longer tells where it ends; the delta is counted instead.
                lineHasDelta_ = true;
                x_ += move[0];
                y_ += move[1];
            } else if (!Absolute(in, code[1])) {
                return;
            }
        }
    }

  private:
    bool Absolute(Cursor& in, uint32_t count) {
        const size_t dataBytes = bits_ == 8 ? count : (count + 1) / 2;
        const uint8_t* data = nullptr;
        // The pad byte is taken with the data, so the next code starts on its 16-bit boundary. A
        // run cut short draws nothing and ends the decoding.
        if (!in.Take(dataBytes + dataBytes % 2, &data)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            Put(bits_ == 8 ? data[i] : (i % 2 == 0 ? data[i / 2] >> 4 : data[i / 2] & 0x0F));
        }
        return true;
    }

    void Put(uint32_t index) {
        // The data's first row is the page's bottom row; pixels past the width are dropped.
        if (rows_ != nullptr && x_ < width_ && y_ < height_) {
            (*rows_)[(size_t{height_} - 1 - y_) * width_ + x_] = static_cast<uint8_t>(index);
        }
        // Counted even when the pixel was dropped, so a line that is too long is surveyed at its
        // full length.
        ++x_;
        ++linePixels_;
    }

    void EndLine() {
        ++survey_->lines;
        const int64_t shift = LibraryShift(linePixels_, bits_, width_);
        if (!lineHasDelta_ && shift != 0) {
            // Only the first shifting line is kept as the example that DifferenceText quotes.
            if (survey_->shiftingLines == 0) {
                survey_->firstPixels = linePixels_;
                survey_->firstShift = shift;
            }
            ++survey_->shiftingLines;
        }
        x_ = 0;
        ++y_;
        linePixels_ = 0;
        lineHasDelta_ = false;
    }

    int bits_;
    uint32_t width_, height_;
    Bytes* rows_;
    LineSurvey* survey_;
    uint64_t x_ = 0, y_ = 0;
    uint32_t linePixels_ = 0;
    bool lineHasDelta_ = false;
};

}  // namespace

Bytes EncodeRunLength(const uint8_t* indicesTopFirst, uint32_t width, uint32_t height, int bits) {
    Bytes out;
    // The test comes before the decrement, so the unsigned y goes from height - 1 to 0 without
    // wrapping, and a height of 0 leaves just the end of bitmap.
    for (size_t y = height; y-- > 0;) {
        EncodeRow(indicesTopFirst + y * width, width, bits, &out);
    }
    out.push_back(0);
    out.push_back(1);  // end of bitmap
    return out;
}

void DecodeAsBmpMeans(const uint8_t* stream, size_t size, int bits, uint32_t width, uint32_t height,
                      Bytes* indicesTopFirst, LineSurvey* survey) {
    if (indicesTopFirst != nullptr) indicesTopFirst->assign(size_t{width} * height, 0);
    *survey = LineSurvey{};
    BmpMeaningDecoder(bits, width, height, indicesTopFirst, survey).Run(stream, size);
}

std::string DifferenceText(const LineSurvey& survey, uint32_t width) {
    std::vector<std::string> parts;
    if (survey.shiftingLines != 0) {
        const int64_t shift = survey.firstShift;
        // With 1 of 3 lines holding 9 pixels at width 10 and a shift of -1, the text ends in "1
        // pixel left".
        parts.push_back(std::to_string(survey.shiftingLines) + " of its " +
                        std::to_string(survey.lines) + " run-length lines hold " +
                        (survey.shiftingLines > 1 ? "for instance " : "") +
                        std::to_string(survey.firstPixels) + " pixels, not its width " +
                        std::to_string(width) + ", and each such line moves the rows after it " +
                        std::to_string(shift < 0 ? -shift : shift) + " pixel" +
                        (shift == 1 || shift == -1 ? "" : "s") + (shift < 0 ? " left" : " right"));
    }
    if (survey.deltas != 0) {
        parts.push_back("it uses 00 02 as a delta " + std::to_string(survey.deltas) + " time" +
                        (survey.deltas == 1 ? "" : "s") +
                        ", which reads here as two pixels rather than a move");
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
    return text;
}

}  // namespace kqbmp
