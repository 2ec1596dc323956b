// kqbmp info: what each file holds, as text or JSON.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "result_text.h"
#include "run_length_pages.h"
#include "system_names.h"

namespace kqbmp {
namespace {

// Tells what each named file holds, as text or as one JSON array. RunInfo takes the files in
// command-line order and has Describe fill a FileFacts for each, from the information query and,
// for pages after the first, from reading the page itself. Text is printed as soon as a file is
// described, while JSON objects are gathered and printed together at the end. A file that fails
// keeps its reason in the error field, turns the exit status to failed and does not stop the files
// after it.
struct PageFacts {
    WORD page, width, height, bitCount, xRes, yRes;
};

struct FileFacts {
    std::string path;
    std::string kind;  // "bmp", "container" or "container-mark1"
    ImageInf info{};
    std::vector<PageFacts> pages;
    std::string error;
};

// The information query has told that the file is one of the three; its first bytes tell which.
std::string KindOf(const std::string& path) {
    // A file shorter than 11 bytes gives a shorter copy, so the size tests below must come before
    // the bytes are compared.
    uint8_t first[11] = {};
    FILE* in = OpenFile(path, "rb");
    const size_t got = in != nullptr ? std::fread(first, 1, sizeof first, in) : 0;
    if (in != nullptr) std::fclose(in);
    const Bytes bytes(first, first + got);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return "bmp";
    if (bytes.size() >= 11 && std::memcmp(bytes.data(), "Tessalinko1", 11) == 0) {
        return "container-mark1";
    }
    // Reached by elimination, so the answer holds only for a path that QueryImage has already
    // accepted.
    return "container";
}

// On false, error holds the reason, and pages may still hold those read before the failure: if
// page 3 of 5 fails, pages 1 and 2 are there.
bool Describe(const std::string& path, bool everyPage, FileFacts* facts) {
    facts->path = path;
    WORD result = 0;
    if (!QueryImage(path, &facts->info, &result)) {
        facts->error =
            QueryFailure(path, result, result == RC_OPEN_FAILED ? OpenFailureReason(path) : "");
        return false;
    }
    facts->kind = KindOf(path);
    const WORD last = everyPage ? facts->info.wPageCount : 1;
    // The page number is 16 bits wide: with 65535 pages, the step after the last one wraps to 0,
    // which is still <= last. The test against 0 is what ends the loop then.
    for (WORD page = 1; page <= last && page != 0; ++page) {
        // Page 1 is described by the query alone, without reading its pixels.
        PageFacts p{page,
                    facts->info.wWidth,
                    facts->info.wHeight,
                    facts->info.wBitCount,
                    facts->info.wXRes,
                    facts->info.wYRes};
        // The query describes a single page, so the size, depth and resolution of later pages come
        // from reading each one.
        if (page > 1) {
            PageImage image;
            if (!ReadPage(path, page, ReadMode::kAuto, nullptr, &image, &result)) {
                facts->error = ReadFailure(path, page, facts->info.wPageCount, result);
                return false;
            }
            p = PageFacts{page, image.width, image.height, image.bitCount, image.xRes, image.yRes};
        }
        facts->pages.push_back(p);
    }
    return true;
}

std::string KindText(const std::string& kind) {
    if (kind == "bmp") return "plain BMP";
    if (kind == "container-mark1") return "page container (first mark Tessalinko1)";
    return "page container (first mark Tessalinko)";
}

void PrintText(const FileFacts& f) {
    Printf("%s: %s, %u page%s\n", f.path.c_str(), KindText(f.kind).c_str(), f.info.wPageCount,
           f.info.wPageCount == 1 ? "" : "s");
    for (const PageFacts& p : f.pages) {
        Printf("  page %u: %u x %u, %u bit, %u x %u dpi\n", p.page, p.width, p.height, p.bitCount,
               p.xRes, p.yRes);
    }
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // The condition casts to unsigned because a plain char may be signed: byte 0xC3 would
            // then be negative and be taken for a control character. The escape is six characters
            // and a terminator, which fit in 8.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A file with an error gives its path and error only, even when some of its pages were read.
std::string Json(const FileFacts& f) {
    if (!f.error.empty()) {
        return "{\"path\": " + JsonString(f.path) + ", \"error\": " + JsonString(f.error) + "}";
    }
    std::string out = "{\"path\": " + JsonString(f.path) + ", \"kind\": " + JsonString(f.kind) +
                      ", \"pageCount\": " + std::to_string(f.info.wPageCount) + ", \"pages\": [";
    for (size_t i = 0; i < f.pages.size(); ++i) {
        const PageFacts& p = f.pages[i];
        // The std::string is needed for the + to join text, since two character pointers cannot be
        // added.
        out += (i ? ", " : "") + std::string("{\"page\": ") + std::to_string(p.page) +
               ", \"width\": " + std::to_string(p.width) +
               ", \"height\": " + std::to_string(p.height) +
               ", \"bitCount\": " + std::to_string(p.bitCount) +
               ", \"xDpi\": " + std::to_string(p.xRes) + ", \"yDpi\": " + std::to_string(p.yRes) +
               "}";
    }
    return out + "]}";
}

// Run-length pages that this library reads otherwise than other programs show them.
void WarnOfDifferences(const std::string& path) {
    ForEachRunLengthPage(path, [&path](const RunLengthPage& page) {
        const std::string difference = HowPageDiffers(page);
        if (difference.empty()) return;
        Complain("warning: " + path + ", page " + std::to_string(page.page) +
                 " reads here unlike in other programs: " + difference +
                 "; kqbmp pack --normalize stores it as they show it");
    });
}

}  // namespace

int RunInfo(Arguments& arguments) {
    const bool json = arguments.Flag("--json");
    const bool everyPage = arguments.Flag("--pages");
    std::vector<std::string> files;
    if (!arguments.Rest(&files)) return kExitUsage;
    if (files.empty()) {
        Complain("info needs at least one FILE");
        return kExitUsage;
    }
    int status = kExitOk;
    std::vector<std::string> objects;
    for (const std::string& path : files) {
        FileFacts facts;
        if (!Describe(path, everyPage, &facts)) {
            Complain(facts.error);
            status = kExitFailed;
        } else {
            WarnOfDifferences(path);
            if (!json) PrintText(facts);
        }
        // Failed files get an object too, so the array has one entry for each file given.
        objects.push_back(Json(facts));
    }
    if (json) {
        Printf("[");
        for (size_t i = 0; i < objects.size(); ++i) {
            // The comma goes before each object but the first, so none trails the last.
            Printf("%s\n  %s", i ? "," : "", objects[i].c_str());
        }
        Printf("\n]\n");
    }
    return status;
}

}  // namespace kqbmp
