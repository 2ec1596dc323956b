// SPDX-License-Identifier: MIT
// JSON strings from the tool's texts, which hold file names in whatever bytes the system gave.
#ifndef KQBMP_JSON_TEXT_H
#define KQBMP_JSON_TEXT_H

#include <string>
#include <vector>

namespace kqbmp {

// `text` as a JSON string: quotes, backslashes and control characters escaped, and every byte
// that does not belong to valid UTF-8 given as U+FFFD, so that the output is valid JSON.
std::string JsonString(const std::string& text);

// Prints `objects` on stdout as a JSON list, one object a line.
void PrintJsonList(const std::vector<std::string>& objects);

}  // namespace kqbmp

#endif  // KQBMP_JSON_TEXT_H
