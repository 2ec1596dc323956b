// SPDX-License-Identifier: MIT
// File names and text as the system takes them. Inside the tool every name and message is
// UTF-8. On Windows the names become UTF-16 at each system call (the arguments come in wide,
// files open through the wide calls, the library is called through its W exports), and text
// goes to a console as UTF-16 and anywhere else as UTF-8. Elsewhere names are bytes, as given.
#ifndef KQBMP_SYSTEM_NAMES_H
#define KQBMP_SYSTEM_NAMES_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kqbitmapio.h"
#include "kqfindings.h"

#if defined(__MINGW32__)
#define KQBMP_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define KQBMP_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

namespace kqbmp {

#if defined(_WIN32)
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
// The command line as wmain receives it, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
#endif

// The file system's path for a name, and the name of a path.
std::filesystem::path SystemPath(const std::string& name);
std::string NameOf(const std::filesystem::path& path);

// fopen for a name; null with errno set.
FILE* OpenFile(const std::string& name, const char* mode);

// Removes the file `name`; false when it cannot.
bool RemoveFile(const std::string& name);

// The library's information query and callback read, for a name.
BOOL QueryImage(const std::string& name, ImageInf* information, WORD* result);
BOOL ReadThroughExports(const std::string& name, HGLOBAL holder, WORD page,
                        ReadProgressProc progress, WORD mode, WORD* result);

// The findings library's survey of a name (page 0: every page).
KqfSurvey* SurveyByName(const std::string& name, uint16_t page, int* error);

// Writes `text` to `stream` (stdout or stderr) as the terminal or file there takes it.
void WriteText(FILE* stream, const std::string& text);
// "kqbmp: <message>" on stderr.
void Complain(const std::string& message);

// printf to stdout through WriteText.
void Printf(const char* format, ...) KQBMP_PRINTF_FORMAT;

}  // namespace kqbmp

#endif  // KQBMP_SYSTEM_NAMES_H
