// SPDX-License-Identifier: MIT
// kqbmp read and kqbmp extract: pages through the read exports, into picture files.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/result_text.h"
#include "commands/commands.h"
#include "pages/page_survey.h"
#include "pictures/picture_files.h"
#include "system/ordered_work.h"
#include "system/system_names.h"
#include "system/temporary_files.h"

namespace kqbmp {
namespace {

const char kPageAccepts[] = "a page from 1 to 65535";
const char kModeAccepts[] = "dib, bilevel or auto";

// "read takes one FILE; it was given 2: a.kq, b.kq", or empty when there is one.
std::string OneFileProblem(const char* command, const std::vector<std::string>& files) {
    if (files.size() == 1) return "";
    std::string text =
        std::string(command) + " takes one FILE; it was given " + std::to_string(files.size());
    for (size_t i = 0; i < files.size(); ++i) text += (i == 0 ? ": " : ", ") + ShownName(files[i]);
    return text;
}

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

// The findings' description of `page` of `path`; false when they do not describe it.
bool FactsOfPage(const std::string& path, WORD page, KqfPageFacts* facts) {
    PageSurvey survey;
    std::string ignored;
    if (!survey.Take(path, &ignored, page)) return false;
    for (const KqfPageFacts& p : survey.Pages()) {
        if (p.page != page) continue;
        *facts = p;
        return true;
    }
    return false;
}

// A page that the survey describes as the bilevel reader's (a 1-bit page).
bool SurveyedAsBilevel(const std::string& path, WORD page) {
    KqfPageFacts facts{};
    return FactsOfPage(path, page, &facts) && facts.form == FORM_BILEVEL;
}

// A page of a depth neither reader takes, which no mode reads.
bool OfNoReadersDepth(const std::string& path, WORD page, WORD* depth) {
    KqfPageFacts facts{};
    if (!FactsOfPage(path, page, &facts) || KqfModeReadingDepth(facts.bitCount) >= 0) return false;
    *depth = facts.bitCount;
    return true;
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
    const std::string shown = ShownName(path);
    WORD depth = 0;
    if (result == RC_UNSUPPORTED && OfNoReadersDepth(path, page, &depth)) {
        Complain("page " + std::to_string(page) + " of " + shown + " has a depth of " +
                 std::to_string(depth) + " bits, which the library does not read (" +
                 CodeLabel(result) + ")");
        return false;
    }
    if (result == RC_BAD_FORMAT && mode == ReadMode::kDib && SurveyedAsBilevel(path, page)) {
        Complain("page " + std::to_string(page) + " of " + shown +
                 " is a 1-bit page, which --mode dib does not read; read it with --mode "
                 "bilevel (" +
                 CodeLabel(result) + ")");
        return false;
    }
    const std::string reason = result == RC_OPEN_FAILED ? OpenFailureReason(path) : "";
    Complain(ReadFailure(shown, page, PageCountOf(path), result, reason));
    return false;
}

// The pages of the file that a read reaches, as the findings walk them: each page the
// library counts, and the page after them that it reads without counting it.
std::vector<WORD> ReachedPages(const PageSurvey& survey) {
    std::vector<WORD> pages;
    for (const KqfPageFacts& p : survey.Pages()) pages.push_back(p.page);
    return pages;
}

// A plain BMP file is one page, which the library gives for any page number.
bool IsPlainFileBeyondPage1(const std::string& path, WORD page) {
    if (page <= 1) return false;
    PageSurvey survey;
    std::string ignored;
    if (!survey.Take(path, &ignored, 1) || survey.Kind() != KQF_PLAIN) return false;
    Complain("page " + std::to_string(page) + " not found in " + ShownName(path) +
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
    if (!arguments.Value("--page", "-p", &pageText)) {
        ComplainOfMissingValue(arguments, kPageAccepts);
        return kExitUsage;
    }
    if (!arguments.Value("--mode", nullptr, &modeText)) {
        ComplainOfMissingValue(arguments, kModeAccepts);
        return kExitUsage;
    }
    if (!arguments.Value("--output", "-o", &output)) {
        ComplainOfMissingValue(arguments, "the file to write, whose name ends in " +
                                              AcceptedExtensions() + ", or - for standard output");
        return kExitUsage;
    }
    std::vector<std::string> rest;
    if (!arguments.Rest(&rest)) return kExitUsage;
    const std::string fileProblem = OneFileProblem("read", rest);
    if (!fileProblem.empty()) {
        Complain(fileProblem);
        return kExitUsage;
    }
    WORD page = 1;
    if (!ParsePage(pageText, &page)) {
        Complain(std::string("--page (-p) takes ") + kPageAccepts + ", not " + pageText);
        return kExitUsage;
    }
    ReadMode mode = ReadMode::kAuto;
    if (!ParseMode(modeText, &mode)) {
        Complain(std::string("--mode takes ") + kModeAccepts + ", not " + modeText);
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
    if (!arguments.Value("--output", "-o", &folder)) {
        ComplainOfMissingValue(arguments, "the folder to write the pages into");
        return kExitUsage;
    }
    if (!arguments.Value("--format", nullptr, &formatName)) {
        ComplainOfMissingValue(arguments, AcceptedFormatNames());
        return kExitUsage;
    }
    size_t jobs = 1;
    if (!JobsOption(arguments, &jobs)) return kExitUsage;
    std::vector<std::string> rest;
    if (!arguments.Rest(&rest)) return kExitUsage;
    const std::string fileProblem = OneFileProblem("extract", rest);
    if (!fileProblem.empty() || folder.empty()) {
        Complain(!fileProblem.empty() ? fileProblem
                                      : "extract needs -o DIR, the folder to write the pages into");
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
    // One survey of the whole file gives the pages a read reaches and warns of every page's
    // findings: one per page would walk the container again for each.
    PageSurvey survey;
    std::string unopened;
    const bool surveyed = survey.Take(rest[0], &unopened);
    const std::vector<WORD> pages = surveyed ? ReachedPages(survey) : std::vector<WORD>{};
    if (pages.empty()) {
        PageImage ignored;
        ReadOrComplain(rest[0], 1, ReadMode::kAuto, true, &ignored);
        return kExitFailed;
    }
    std::error_code error;
    std::filesystem::create_directories(SystemPath(folder), error);
    // Reads on several threads at once would draw their progress bars over one another.
    const bool noProgress = quiet || jobs > 1;
    // Every readable page is written; a page that fails is reported and the rest go on.
    const std::function<bool(size_t)> extractPage = [&](size_t index) {
        const WORD page = pages[index];
        PageImage image;
        if (!ReadOrComplain(rest[0], page, ReadMode::kAuto, noProgress, &image, &survey)) {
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
    DoInOrder<bool>(pages.size(), jobs, extractPage, [&status](size_t, bool& written) {
        if (!written) status = kExitFailed;
        return true;
    });
    return status;
}

}  // namespace kqbmp
