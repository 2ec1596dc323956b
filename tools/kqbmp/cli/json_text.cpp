// SPDX-License-Identifier: MIT
#include "cli/json_text.h"

#include <cstdint>
#include <cstdio>

#include "system/system_names.h"

namespace kqbmp {
namespace {

// The length of the valid UTF-8 sequence at `at`, or 0.
size_t Utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t lowest = 0;
    // C0, C1 and F5 to FF begin no valid sequence and 80 to BF only continue one, so they give 0.
    // ASCII does too, but the caller handles it first.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    // The mask drops the length bits: for C3 A9 it is 0x1F, giving 3, and the loop brings in 0x29
    // to make 0xE9.
    uint32_t point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    // An overlong form fails the lower bound: E0 80 80 gives point 0, below 0x800.
    return point >= lowest && point <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<uint8_t>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const size_t length = Utf8Length(text, at);
            out += length != 0 ? text.substr(at, length) : "\xEF\xBF\xBD";
            // A bad byte is passed alone, so what follows it is kept: E2 82 41 gives two U+FFFD,
            // then A.
            at += length != 0 ? length : 1;
            continue;
        }
        ++at;
    }
    return out + "\"";
}

void PrintJsonList(const std::vector<std::string>& objects) {
    Printf("[");
    for (size_t i = 0; i < objects.size(); ++i) {
        // The comma goes before an object, not after it, so the last has none. Objects are printed
        // as they stand and must already be JSON.
        Printf("%s\n  %s", i ? "," : "", objects[i].c_str());
    }
    Printf("\n]\n");
}

}  // namespace kqbmp
