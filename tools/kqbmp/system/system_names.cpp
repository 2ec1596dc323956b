// SPDX-License-Identifier: MIT
#include "system/system_names.h"

#include <cstdarg>
#include <system_error>

#include "system/held_text.h"

#if defined(_WIN32)
#include <io.h>
#endif

namespace kqbmp {

#if defined(_WIN32)

std::wstring Widen(const std::string& utf8) {
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // The first call only counts and the second fills. Passing the length instead of -1 keeps a
    // terminator out of the count: the two UTF-8 bytes of "é" give a count of 1.
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
    return wide;
}

// Widen the other way round, with the same two calls: the one UTF-16 unit of "é" gives a count of
// 2.
std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int count =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), count, nullptr, nullptr);
    return utf8;
}

// Keeps every argument in its place, the program's name at 0 included.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Narrow(argv[i]));
    return arguments;
}

std::filesystem::path SystemPath(const std::string& name) {
    // A path made straight from a narrow string would be read in the system's code page, not as
    // UTF-8.
    return std::filesystem::path(Widen(name));
}

std::string NameOf(const std::filesystem::path& path) {
    return Narrow(path.wstring());
}

FILE* OpenFile(const std::string& name, const char* mode) {
    return _wfopen(Widen(name).c_str(), Widen(mode).c_str());
}

BOOL QueryImage(const std::string& name, ImageInf* information, WORD* result) {
    return GetImageInfW(Widen(name).c_str(), information, result);
}

BOOL ReadThroughExports(const std::string& name, HGLOBAL holder, WORD page,
                        ReadProgressProc progress, WORD mode, WORD* result) {
    return KqReadImageW(Widen(name).c_str(), holder, page, progress, mode, result);
}

KqfSurvey* SurveyByName(const std::string& name, uint16_t page, int* error) {
    return KqfSurveyPageW(Widen(name).c_str(), page, error);
}

void WriteText(FILE* stream, const std::string& text) {
    // Checked first, so a worker's text reaches neither the console nor the stream until it is
    // written out.
    if (HeldText* held = HeldText::Current()) return held->Hold(stream, text);
    // A console shows UTF-16 whatever its code page; a pipe or a file gets the UTF-8 bytes.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD consoleMode = 0;
    // GetConsoleMode fails for a handle that is not a console, which is how pipes and files are
    // told apart.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &consoleMode)) {
        const std::wstring wide = Widen(text);
        // WriteConsoleW goes past the stream's buffer, so bytes already buffered must go out first
        // to keep the order.
        std::fflush(stream);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
}

#else

// Names pass through as the bytes they are here, with no conversion, so NameOf gives back what
// SystemPath was given.
std::filesystem::path SystemPath(const std::string& name) {
    return std::filesystem::path(name);
}

std::string NameOf(const std::filesystem::path& path) {
    return path.string();
}

FILE* OpenFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

BOOL QueryImage(const std::string& name, ImageInf* information, WORD* result) {
    return GetImageInf(name.c_str(), information, result);
}

BOOL ReadThroughExports(const std::string& name, HGLOBAL holder, WORD page,
                        ReadProgressProc progress, WORD mode, WORD* result) {
    return KqReadImageA(name.c_str(), holder, page, progress, mode, result);
}

KqfSurvey* SurveyByName(const std::string& name, uint16_t page, int* error) {
    return KqfSurveyPageA(name.c_str(), page, error);
}

void WriteText(FILE* stream, const std::string& text) {
    // Text is held together with its stream, so standard output and standard error keep their
    // order relative to each other.
    if (HeldText* held = HeldText::Current()) return held->Hold(stream, text);
    std::fwrite(text.data(), 1, text.size(), stream);
}

#endif

// Does not throw for a file system error. False means either that the removal failed or that there
// was no such file.
bool RemoveFile(const std::string& name) {
    std::error_code error;
    return std::filesystem::remove(SystemPath(name), error);
}

void Complain(const std::string& message) {
    // Joined into one string, so that the whole line is held or written in a single call.
    WriteText(stderr, "kqbmp: " + message + "\n");
}

void Printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring call uses up `arguments`, so the formatting call needs a copy of its own.
    va_copy(again, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A formatting error (negative) or empty text writes nothing.
    if (size > 0) {
        // One byte more for the terminator that vsnprintf writes, cut off again below: "%d" with
        // 42 measures 2, formats into 3 bytes and is resized to 2.
        std::string text(static_cast<size_t>(size) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(size));
        WriteText(stdout, text);
    }
    va_end(again);
}

}  // namespace kqbmp
