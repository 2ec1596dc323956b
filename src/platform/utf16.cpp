// SPDX-License-Identifier: MIT
#include "utf16.h"

namespace kqw {
namespace {

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which Utf16ToUtf8 ensures; U+20AC
// comes out as E2 82 AC.
void AppendUtf8(char32_t code, std::string* out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

bool Utf16ToUtf8(const WCHAR* text, std::string* out) {
    out->clear();
    for (const WCHAR* unit = text; *unit != 0; ++unit) {
        char32_t code = static_cast<char16_t>(*unit);
        // A low half met here has no high half before it, because the loop steps over the second
        // unit of each valid pair.
        if (IsLowSurrogate(code)) return false;
        if (IsHighSurrogate(code)) {
            // Looking one unit ahead stays inside the string: after a final high half this is the
            // terminating NUL, which fails the test below.
            char32_t low = static_cast<char16_t>(unit[1]);
            if (!IsLowSurrogate(low)) return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            ++unit;
        }
        AppendUtf8(code, out);
    }
    return true;
}

}  // namespace kqw
