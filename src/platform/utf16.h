// SPDX-License-Identifier: MIT
// UTF-16 to UTF-8, for wide paths on systems whose file names are UTF-8.
#ifndef KQWIN32_UTF16_H
#define KQWIN32_UTF16_H

#include <string>

#include "kqwin32.h"

namespace kqw {

// Converts a NUL-terminated UTF-16 string; false (and `out` unspecified) when the string holds an
// unpaired surrogate.
bool Utf16ToUtf8(const WCHAR* text, std::string* out);

}  // namespace kqw

#endif  // KQWIN32_UTF16_H
