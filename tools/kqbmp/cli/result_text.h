// SPDX-License-Identifier: MIT
// Result codes as the tool names them in its messages: "page 3 not found (RC_READ_FAILED 105)".
#ifndef KQBMP_RESULT_TEXT_H
#define KQBMP_RESULT_TEXT_H

#include <string>

#include "kqbitmapio.h"

namespace kqbmp {

// "RC_READ_FAILED"; an unknown code is "result 42".
std::string CodeName(WORD code);

// "RC_READ_FAILED 105"; an unknown code is "result 42".
std::string CodeLabel(WORD code);

// What went wrong reading `path` (page `page` of `pageCount`, 0 when unknown), as a sentence
// that ends with the code's label. `systemReason`, when given, is why the system would not
// open the file ("No such file or directory").
std::string ReadFailure(const std::string& path, WORD page, WORD pageCount, WORD code,
                        const std::string& systemReason = "");

// Why the information query refused `path`.
std::string QueryFailure(const std::string& path, WORD code, const std::string& systemReason = "");

}  // namespace kqbmp

#endif  // KQBMP_RESULT_TEXT_H
