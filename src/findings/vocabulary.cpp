// SPDX-License-Identifier: MIT
#include "vocabulary.h"

#include "kqbitmapio.h"

namespace kqf {
namespace {

// clang-format off
// In the order of FindingCode. A 1-bit page and a colour page are repaired alike but for a
// top-down page: the library turns a 1-bit one over into a taller page, so its reading is no
// picture of what the file means, and the file's own rows, turned, are.
constexpr KqfFindingKind kFindingKinds[] = {
    {"rle-line-width", "lines", "run-length lines that hold more or fewer pixels than the width", KQF_REPAIR_DECODE_RUNS, KQF_REPAIR_DECODE_RUNS},
    {"rle-delta", "moves", "00 02 moves, read as two pixels", KQF_REPAIR_DECODE_RUNS, KQF_REPAIR_DECODE_RUNS},
    {"rle4-end", "pixels", "the RLE4 pixel pending at an end of bitmap, never stored", KQF_REPAIR_DECODE_RUNS, KQF_REPAIR_DECODE_RUNS},
    {"rle4-padding", "runs", "odd absolute runs whose padding byte is read as the next code", KQF_REPAIR_DECODE_RUNS, KQF_REPAIR_DECODE_RUNS},
    {"rle-kind", "", "nothing: a compression that is expanded as the depth's own run-length kind", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {"top-down", "rows", "the rows a top-down page stores", KQF_REPAIR_TURN_ROWS, KQF_REPAIR_AS_SHOWN},
    {"cut-short", "rows", "the rows the page holds of its height", KQF_REPAIR_AS_SHOWN, KQF_REPAIR_AS_SHOWN},
    {"size-image", "bytes", "the run-length bytes the page holds of those biSizeImage promises", KQF_REPAIR_AS_SHOWN, KQF_REPAIR_AS_SHOWN},
    {"compressed-24-bit", "bytes", "the stored bytes a compressed 24-bit page hands over", KQF_REPAIR_AS_SHOWN, KQF_REPAIR_AS_SHOWN},
    {"compressed-1-bit", "", "nothing: a compression the bilevel reader does not look at", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {"resolution", "dpi", "the nearest dots per inch, where the library truncates", KQF_REPAIR_ROUNDED, KQF_REPAIR_ROUNDED},
    {"pixel-offset", "bytes", "the bytes between where bfOffBits puts the pixels and where they are read", KQF_REPAIR_MOVE_PIXELS, KQF_REPAIR_MOVE_PIXELS},
    {"bilevel-colours", "", "nothing: two colours that are read as black and white", KQF_REPAIR_COLOURS, KQF_REPAIR_COLOURS},
    {"palette-index", "pixels", "the pixels whose index lies past the colour table", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {"colour-table", "entries", "the entries of a table longer than the depth can index", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {"info-header", "bytes", "the bytes of an info header of another size than 40", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {"page-count", "pages", "the pages of a container past what 16 bits count", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {"size-16-bit", "", "nothing: a width or height past 65535, read as its low 16 bits", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {"rle-size-short", "bytes", "the run-length bytes the library reads, where biSizeImage is short of the data", KQF_REPAIR_DECODE_ALL_RUNS, KQF_REPAIR_DECODE_ALL_RUNS},
    {"os2-bitmap", "bits", "the bits a pixel of an OS/2 1.x bitmap, which the library cannot read", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {"uncounted-page", "pages", "the page a read reaches that the container's page count leaves out", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
    {KQF_REFUSED, "", "nothing: the page the library refuses, and why", KQF_REPAIR_NONE, KQF_REPAIR_NONE},
};
// clang-format on
static_assert(sizeof kFindingKinds / sizeof kFindingKinds[0] == kFindingCodes,
              "a row for every finding code");

// One result code with its constant's name and its meaning. Both strings are literals, so the
// pointers handed out from here stay valid for the whole run and are not the caller's to free.
struct ResultWords {
    uint16_t code;
    const char* name;
    const char* sentence;
};

// Rows are found by their code, not by position, so their order is free and the codes may have
// gaps, unlike kFindingKinds, which is indexed. A row added here reaches ResultName,
// ResultSentence and ResultLabel together.
constexpr ResultWords kResults[] = {
    {RC_NO_MEMORY, "RC_NO_MEMORY", "a pixel block could not be allocated or locked"},
    {RC_OPEN_FAILED, "RC_OPEN_FAILED",
     "the file could not be opened (missing, a folder, or held open for writing)"},
    {RC_READ_FAILED, "RC_READ_FAILED", "the file is too short, or the page cannot be reached"},
    {RC_BAD_FORMAT, "RC_BAD_FORMAT",
     "neither a BMP file nor a page container, or a depth that is not read"},
    {RC_UNSUPPORTED, "RC_UNSUPPORTED", "the bilevel reader was given a page that is not 1-bit"},
};

// Scans the table from the top and returns a pointer into it, so nothing is copied; if two rows
// shared a code, the first would win.
const ResultWords* WordsOf(uint16_t code) {
    for (const ResultWords& words : kResults) {
        if (words.code == code) return &words;
    }
    // Null marks a code without a row, and each caller tests for it before reading a field.
    return nullptr;
}

}  // namespace

// The enumerator's value is the row's index: kTopDown is 5 and picks the sixth row, "top-down".
// The index is not checked, so kCount must not be passed, as it lies one past the last row. The
// static_assert compares only the number of rows, so a new code has to go in at the same place in
// the enumeration and in the table.
const KqfFindingKind& KindOf(FindingCode code) {
    return kFindingKinds[static_cast<size_t>(code)];
}

// Points at the first row. No row marks the end, so a caller stops at kFindingCodes.
const KqfFindingKind* FindingKinds() {
    return kFindingKinds;
}

// Passes a missing row on as null instead of an empty string, which is how ResultLabel tells a
// known code from an unknown one.
const char* ResultName(uint16_t code) {
    const ResultWords* words = WordsOf(code);
    return words != nullptr ? words->name : nullptr;
}

const char* ResultSentence(uint16_t code) {
    const ResultWords* words = WordsOf(code);
    return words != nullptr ? words->sentence : nullptr;
}

// Takes a plain int, so a value that is none of the three kinds can arrive; it falls to the
// default and gives null.
const char* KindName(int kind) {
    switch (kind) {
        case KQF_PLAIN:
            return "bmp";
        case KQF_CONTAINER:
            return "container";
        case KQF_CONTAINER_MARK1:
            return "container-mark1";
        default:
            return nullptr;
    }
}

// Unlike ResultName, this gives text for every code. The name is tested first because a
// std::string must not be built from null. The parentheses make the choice come before the number
// is appended, and since one branch is a std::string, the literal "result " becomes one too and
// the + joins text.
std::string ResultLabel(uint16_t code) {
    const char* name = ResultName(code);
    return (name != nullptr ? std::string(name) + " " : "result ") + std::to_string(code);
}

}  // namespace kqf
