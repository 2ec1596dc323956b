// SPDX-License-Identifier: MIT
#include "cli/result_text.h"

#include "kqfindings.h"

namespace kqbmp {

std::string CodeName(WORD code) {
    const char* name = KqfResultName(code);
    // The fallback carries the number itself, which CodeLabel relies on.
    return name != nullptr ? name : "result " + std::to_string(code);
}

std::string CodeLabel(WORD code) {
    const std::string name = CodeName(code);
    // Only a name that starts with RC_ gets the number added; otherwise an unknown code would read
    // "result 42 42".
    return name.rfind("RC_", 0) == 0 ? name + " " + std::to_string(code) : name;
}

std::string QueryFailure(const std::string& path, WORD code, const std::string& systemReason) {
    if (code == RC_BAD_FORMAT) {
        return path + " is neither a BMP file nor a page container (" + CodeLabel(code) + ")";
    }
    // The query concerns the file, not a page, so page 1 is nominal. The count of 0 keeps
    // RC_READ_FAILED away from the "not found" wording: it reads as a file cut short or damaged.
    return ReadFailure(path, 1, 0, code, systemReason);
}

std::string ReadFailure(const std::string& path, WORD page, WORD pageCount, WORD code,
                        const std::string& systemReason) {
    std::string sentence;
    const std::string pageText = "page " + std::to_string(page);
    switch (code) {
        case RC_NO_MEMORY:
            sentence = "not enough memory for " + pageText + " of " + path;
            break;
        case RC_OPEN_FAILED:
            sentence = "cannot open " + path +
                       (systemReason.empty() ? " (missing, a folder, unreadable or being written)"
                                             : ": " + systemReason);
            break;
        case RC_READ_FAILED:
            // Pages count from 1. With 3 pages, page 5 or page 0 is "not found", while a failure
            // on page 2 means damaged data. A count of 0 is unknown and proves nothing about the
            // page.
            sentence = (pageCount != 0 && (page == 0 || page > pageCount))
                           ? pageText + " not found in " + path
                           : path + " is cut short or damaged";
            break;
        case RC_BAD_FORMAT:
            sentence = pageText + " of " + path +
                       " is not a page this library reads (its format, depth or size)";
            break;
        case RC_UNSUPPORTED:
            sentence = pageText + " of " + path + " is not a 1-bit page; read it with --mode dib";
            break;
        default:
            sentence = "reading " + path + " failed";
            break;
    }
    return sentence + " (" + CodeLabel(code) + ")";
}

}  // namespace kqbmp
