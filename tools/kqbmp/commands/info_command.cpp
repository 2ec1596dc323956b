// SPDX-License-Identifier: MIT
// kqbmp info: what each file holds, as text or JSON. Page 1 is the information query's; the
// other pages are described from their own headers, as a read of each would describe it,
// without reading their pixels.
#include <cstdio>
#include <string>

#include "cli/json_text.h"
#include "cli/result_text.h"
#include "commands/commands.h"
#include "pages/page_survey.h"
#include "system/system_names.h"
#include "system/temporary_files.h"

namespace kqbmp {
namespace {

// Describes files from two sources: page 1's figures come from the library's information query,
// the other pages and the refusals from a survey. RunInfo has Describe fill a FileFacts for a
// path, then prints it as text or keeps its JSON for one list at the end. A page with a non-zero
// code is refused, and its error is shown in place of its dimensions. Describe's result says
// whether all it looked at was readable, and RunInfo turns a false into complaints and a failing
// exit status.
struct PageFacts {
    WORD page, width, height, bitCount, xRes, yRes;
    WORD code;          // the read's result code when the library refuses the page
    std::string error;  // and why
};

// An empty pages list means the file itself failed, and then error and code say why. Otherwise
// refusals sit in the single pages and these two stay unset.
struct FileFacts {
    std::string path;
    std::string kind;  // "bmp", "container" or "container-mark1"
    int kindValue = KQF_NEITHER;
    ImageInf info{};
    std::vector<PageFacts> pages;
    std::string error;
    WORD code = 0;
};

// The first refusal finding for the page gives the reason; the fixed sentence covers a refused
// page without one, so the message never ends bare.
std::string RefusalText(const PageSurvey& survey, WORD page) {
    for (const FindingItem& f : survey.FindingsOf(page)) {
        if (f.code == KQF_REFUSED) return f.text;
    }
    return "the library refuses the page";
}

// Page 1 refused for what it is, when it is a bitmap whose header the library cannot read (the
// query then describes other fields); false when page 1 is not such a page.
bool RefuseUnreadHeader(const PageSurvey& survey, const std::string& path, PageFacts* page) {
    for (const FindingItem& f : survey.FindingsOf(page->page)) {
        if (f.code != kOs2BitmapFinding) continue;
        const std::vector<KqfPageFacts> pages = survey.Pages();
        // The code must not be 0, because 0 marks a readable page in PrintText, Json and RunInfo.
        // The survey's refusal of the first page is preferred, and RC_UNSUPPORTED stands in when
        // it has none.
        page->code =
            !pages.empty() && pages[0].refusal != 0 ? pages[0].refusal : WORD{RC_UNSUPPORTED};
        page->error = "page " + std::to_string(page->page) + " of " + path + ": " + f.text;
        return true;
    }
    return false;
}

// Returns false for a file that fails and also for a refused page. The caller tells them apart by
// facts->pages, which is empty only when the file failed before page 1 was added.
bool Describe(const std::string& path, bool everyPage, FileFacts* facts) {
    const std::string shown = ShownName(path);
    facts->path = shown;
    WORD result = 0;
    if (!QueryImage(path, &facts->info, &result)) {
        facts->code = result;
        facts->error =
            QueryFailure(shown, result, result == RC_OPEN_FAILED ? OpenFailureReason(path) : "");
        return false;
    }
    PageSurvey survey;
    std::string why;
    if (!survey.Take(path, &why)) {
        facts->code = RC_OPEN_FAILED;
        facts->error = QueryFailure(shown, RC_OPEN_FAILED, why);
        return false;
    }
    facts->kindValue = survey.Kind();
    facts->kind = KindName(survey.Kind());
    const ImageInf& i = facts->info;
    // Page 1 starts out as readable, with code 0 and no error; the checks below may change that.
    facts->pages.push_back(PageFacts{1, i.wWidth, i.wHeight, i.wBitCount, i.wXRes, i.wYRes, 0, ""});
    if (RefuseUnreadHeader(survey, path, &facts->pages[0]) && !everyPage) return false;
    if (!everyPage) return true;
    bool whole = true;
    for (const KqfPageFacts& p : survey.Pages()) {
        PageFacts page{p.page, p.width, p.height, p.bitCount, p.xDpi, p.yDpi, p.refusal, ""};
        if (p.refusal != 0) {
            page.error = "page " + std::to_string(p.page) + " of " + shown + ": " +
                         RefusalText(survey, p.page);
            whole = false;
        }
        if (p.page == 1) {
            // Page 1 is already listed with the query's figures, so only its refusal is taken
            // over, not a second entry. An unread header goes first, because copying the survey's
            // code and text would overwrite the more specific ones; calling the check again just
            // sets the same values.
            if (!RefuseUnreadHeader(survey, path, &facts->pages[0])) {
                facts->pages[0].code = page.code;
                facts->pages[0].error = page.error;
            }
            whole = whole && facts->pages[0].code == 0;
        } else {
            facts->pages.push_back(page);
        }
    }
    return whole;
}

void PrintText(const FileFacts& f) {
    Printf("%s: %s, %u page%s\n", f.path.c_str(), KindText(f.kindValue).c_str(), f.info.wPageCount,
           f.info.wPageCount == 1 ? "" : "s");
    for (const PageFacts& p : f.pages) {
        // A refused page shows its code alone, as its dimensions may not describe the picture.
        if (p.code != 0) {
            Printf("  page %u: refused, %s\n", p.page, CodeLabel(p.code).c_str());
            continue;
        }
        Printf("  page %u: %u x %u, %u bit, %u x %u dpi\n", p.page, p.width, p.height, p.bitCount,
               p.xRes, p.yRes);
    }
}

std::string ErrorFields(const std::string& error, WORD code) {
    return "\"error\": " + JsonString(error) + ", \"code\": " + JsonString(CodeName(code)) +
           ", \"result\": " + std::to_string(code);
}

std::string Json(const FileFacts& f) {
    if (f.pages.empty()) {
        return "{\"path\": " + JsonString(f.path) + ", " + ErrorFields(f.error, f.code) + "}";
    }
    std::string out = "{\"path\": " + JsonString(f.path) + ", \"kind\": " + JsonString(f.kind) +
                      ", \"pageCount\": " + std::to_string(f.info.wPageCount) + ", \"pages\": [";
    for (size_t i = 0; i < f.pages.size(); ++i) {
        const PageFacts& p = f.pages[i];
        // The std::string makes this a concatenation; two plain literals cannot be joined with +.
        out += (i ? ", " : "") + std::string("{\"page\": ") + std::to_string(p.page);
        if (p.code != 0) {
            out += ", " + ErrorFields(p.error, p.code) + "}";
            continue;
        }
        out += ", \"width\": " + std::to_string(p.width) +
               ", \"height\": " + std::to_string(p.height) +
               ", \"bitCount\": " + std::to_string(p.bitCount) +
               ", \"xDpi\": " + std::to_string(p.xRes) + ", \"yDpi\": " + std::to_string(p.yRes) +
               "}";
    }
    return out + "]}";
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
        const bool whole = Describe(path, everyPage, &facts);
        // With --pages, a file of three pages whose second is refused still prints all three
        // lines, and its one refusal is complained of below.
        if (!facts.pages.empty()) {
            WarnOfFindings(path, 0, "");
            if (!json) PrintText(facts);
        }
        if (!whole) {
            status = kExitFailed;
            // Either the file's own error is reported or those of its refused pages, never both,
            // since file errors leave no pages.
            if (facts.pages.empty()) Complain(facts.error);
            for (const PageFacts& p : facts.pages) {
                if (p.code != 0) Complain(p.error);
            }
        }
        if (json) objects.push_back(Json(facts));
    }
    if (json) PrintJsonList(objects);
    return status;
}

}  // namespace kqbmp
