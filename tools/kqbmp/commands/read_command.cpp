// SPDX-License-Identifier: MIT
// kqbmp read and kqbmp extract: pages through the read exports, into picture files.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/result_text.h"
#include "commands/commands.h"
#include "pages/page_survey.h"
#include "pictures/picture_files.h"
#include "system/ordered_work.h"
#include "system/system_names.h"

namespace kqbmp {
namespace {

bool ParseMode(const std::string& text, ReadMode* mode) {
    if (text == "auto")
        *mode = ReadMode::kAuto;
    else if (text == "dib")
        *mode = ReadMode::kDib;
    else if (text == "bilevel")
        *mode = ReadMode::kBilevel;
    else
        return false;
    return true;
}

bool ParsePage(const std::string& text, WORD* page) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long value = std::stoul(text);
    if (value == 0 || value > 0xFFFF) return false;
    *page = static_cast<WORD>(value);
    return true;
}

WORD PageCountOf(const std::string& path) {
    ImageInf info{};
    WORD result = 0;
    return QueryImage(path, &info, &result) ? info.wPageCount : 0;
}

// A 1-bit page asked for as a DIB, which only the bilevel reader takes.
bool IsBilevelPage(const std::string& path, WORD page) {
    PageSurvey survey;
    std::string ignored;
    if (!survey.Take(path, &ignored, page)) return false;
    for (const KqfPageFacts& p : survey.Pages()) {
        if (p.page == page) return p.form == FORM_BILEVEL;
    }
    return false;
}

// `survey`, when given, is one already taken of every page of `path`.
bool ReadOrComplain(const std::string& path, WORD page, ReadMode mode, bool quiet, PageImage* image,
                    const PageSurvey* survey = nullptr) {
    WORD result = 0;
    if (ReadPage(path, page, mode, ProgressTarget(quiet), image, &result)) {
        if (survey != nullptr)
            WarnOfFindings(*survey, path, page, "");
        else
            WarnOfFindings(path, page, "");
        return true;
    }
    if (result == RC_BAD_FORMAT && mode == ReadMode::kDib && IsBilevelPage(path, page)) {
        Complain("page " + std::to_string(page) + " of " + path +
                 " is a 1-bit page, which --mode dib does not read; read it with --mode "
                 "bilevel (" +
                 CodeLabel(result) + ")");
        return false;
    }
    const std::string reason = result == RC_OPEN_FAILED ? OpenFailureReason(path) : "";
    Complain(ReadFailure(path, page, PageCountOf(path), result, reason));
    return false;
}

// A plain BMP file is one page, which the library gives for any page number.
bool IsPlainFileBeyondPage1(const std::string& path, WORD page) {
    if (page <= 1) return false;
    PageSurvey survey;
    std::string ignored;
    if (!survey.Take(path, &ignored, 1) || survey.Kind() != KQF_PLAIN) return false;
    Complain("page " + std::to_string(page) + " not found in " + path +
             ": a plain BMP file has one page");
    return true;
}

bool SavePicture(const PageImage& image, OutputFormat format, const std::string& output) {
    Bytes file;
    std::string why;
    if (!PictureFile(image, format, &file, &why)) {
        Complain("cannot write page " + std::to_string(image.page) + " as " + output + ": " + why);
        return false;
    }
    if (WriteWhole(output, file, &why)) return true;
    Complain("cannot write " + output + ": " + why);
    return false;
}

void PrintSummary(const PageImage& image) {
    Printf("page %u: %s, %u x %u, %u bit, %zu bytes, fnv1a64 %016" PRIx64 "\n", image.page,
           image.form == FORM_DIB ? "packed DIB" : "bilevel rows", image.width, image.height,
           image.bitCount, image.pixels.size(), Fingerprint(image.pixels));
}

}  // namespace

int RunRead(Arguments& arguments) {
    const bool quiet = arguments.Flag("--quiet", "-q");
    std::string pageText = "1", modeText = "auto", output;
    std::vector<std::string> rest;
    if (!arguments.Value("--page", "-p", &pageText) ||
        !arguments.Value("--mode", nullptr, &modeText) ||
        !arguments.Value("--output", "-o", &output) || !arguments.Rest(&rest)) {
        Complain("an option is missing its value");
        return kExitUsage;
    }
    WORD page = 1;
    ReadMode mode = ReadMode::kAuto;
    if (rest.size() != 1 || !ParsePage(pageText, &page) || !ParseMode(modeText, &mode)) {
        Complain("read takes one FILE, a page from 1 to 65535 and a mode of dib, bilevel or auto");
        return kExitUsage;
    }
    OutputFormat format = OutputFormat::kBmp;
    // Standard output has no name to tell a format by: it takes the page as a BMP file.
    if (!output.empty() && output != "-" && !FormatForPath(output, &format)) {
        Complain("cannot tell the format of " + output + ": its name must end in " +
                 AcceptedExtensions());
        return kExitUsage;
    }
    PageImage image;
    if (IsPlainFileBeyondPage1(rest[0], page) ||
        !ReadOrComplain(rest[0], page, mode, quiet, &image))
        return kExitFailed;
    if (output.empty()) {
        PrintSummary(image);
        return kExitOk;
    }
    return SavePicture(image, format, output) ? kExitOk : kExitFailed;
}

int RunExtract(Arguments& arguments) {
    const bool quiet = arguments.Flag("--quiet", "-q");
    std::string formatName = arguments.Flag("--pbm") ? "pbm" : "bmp";
    std::string folder;
    std::vector<std::string> rest;
    size_t jobs = 1;
    if (!JobsOption(arguments, &jobs)) {
        Complain("-j takes a number of threads from 1 to " + std::to_string(kMostJobs));
        return kExitUsage;
    }
    if (!arguments.Value("--output", "-o", &folder) ||
        !arguments.Value("--format", nullptr, &formatName) || !arguments.Rest(&rest) ||
        rest.size() != 1 || folder.empty()) {
        Complain("extract takes one FILE and -o DIR");
        return kExitUsage;
    }
    if (folder == "-") {
        Complain(
            "extract writes a file for each page into a folder; standard output cannot "
            "hold them apart (read -p PAGE -o - writes one page there)");
        return kExitUsage;
    }
    OutputFormat format = OutputFormat::kBmp;
    if (!FormatForName(formatName, &format)) {
        Complain("extract writes --format " + AcceptedFormatNames() + ", not " + formatName);
        return kExitUsage;
    }
    const WORD pages = PageCountOf(rest[0]);
    if (pages == 0) {
        PageImage ignored;
        ReadOrComplain(rest[0], 1, ReadMode::kAuto, true, &ignored);
        return kExitFailed;
    }
    std::error_code error;
    std::filesystem::create_directories(SystemPath(folder), error);
    // One survey of the whole file warns of every page's findings: one per page would walk the
    // container again for each.
    PageSurvey survey;
    std::string unopened;
    const PageSurvey* surveyed = survey.Take(rest[0], &unopened) ? &survey : nullptr;
    // Reads on several threads at once would draw their progress bars over one another.
    const bool noProgress = quiet || jobs > 1;
    // Every readable page is written; a page that fails is reported and the rest go on.
    const std::function<bool(size_t)> extractPage = [&](size_t index) {
        const WORD page = static_cast<WORD>(index + 1);
        PageImage image;
        if (!ReadOrComplain(rest[0], page, ReadMode::kAuto, noProgress, &image, surveyed)) {
            return false;
        }
        // A .pbm holds bilevel rows only: the other pages of a PBM extraction stay BMP files.
        const OutputFormat pageFormat = format == OutputFormat::kPbm && image.form != FORM_BILEVEL
                                            ? OutputFormat::kBmp
                                            : format;
        char name[32];
        std::snprintf(name, sizeof name, "page-%03u.%s", page, ExtensionOf(pageFormat));
        const std::string output = NameOf(SystemPath(folder) / name);
        if (!SavePicture(image, pageFormat, output)) return false;
        if (!quiet) Printf("%s\n", output.c_str());
        return true;
    };
    int status = kExitOk;
    DoInOrder<bool>(pages, jobs, extractPage, [&status](size_t, bool& written) {
        if (!written) status = kExitFailed;
        return true;
    });
    return status;
}

}  // namespace kqbmp
