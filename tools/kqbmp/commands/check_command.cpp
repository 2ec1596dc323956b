// SPDX-License-Identifier: MIT
// kqbmp check: every page of every file with its findings, where the library's reading
// differs from what the file means, as text or JSON.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/json_text.h"
#include "cli/result_text.h"
#include "commands/commands.h"
#include "pages/page_survey.h"
#include "system/system_names.h"
#include "system/temporary_files.h"

namespace kqbmp {
namespace {

// Surveys the named files one after another and reports where a page reads differently from what
// its file means. RunCheck hands each path to Check, which condenses a survey into one of these
// records, and PrintText or Json then renders it. A non-empty error is the switch: it marks a file
// that could not be surveyed or was refused, with code set and the remaining fields at their
// defaults. Text goes out file by file, while JSON objects are collected and printed as one list
// after the last file.
struct CheckedFile {
    std::string path;
    std::string error;  // the file could not be surveyed
    WORD code = 0;      // its result code, when the library refuses the file
    int kind = KQF_NEITHER;
    uint32_t pageCount = 0;
    std::vector<KqfPageFacts> pages;
    std::vector<FindingItem> findings;
};

CheckedFile Check(const std::string& path) {
    CheckedFile file;
    const std::string shown = ShownName(path);
    file.path = shown;
    PageSurvey survey;
    std::string why;
    // Take has to succeed before the survey is asked for anything; its failure is reported as an
    // open failure, with the reason it gave.
    if (!survey.Take(path, &why)) {
        file.code = RC_OPEN_FAILED;
        file.error = QueryFailure(shown, RC_OPEN_FAILED, why);
        return file;
    }
    // A survey can succeed on a file the library refuses. Returning here keeps the kind and pages
    // unset, and the error text sends Json down its short form.
    if (survey.Refusal() != 0) {
        file.code = survey.Refusal();
        file.error = QueryFailure(shown, file.code);
        return file;
    }
    file.kind = survey.Kind();
    file.pageCount = survey.PageCount();
    file.pages = survey.Pages();
    file.findings = survey.AllFindings();
    return file;
}

void PrintText(const CheckedFile& f) {
    if (f.findings.empty()) {
        Printf("%s: %s, %u page%s, each reads as other programs show it\n", f.path.c_str(),
               KindText(f.kind).c_str(), f.pageCount, f.pageCount == 1 ? "" : "s");
        return;
    }
    Printf("%s: %s, %u page%s\n", f.path.c_str(), KindText(f.kind).c_str(), f.pageCount,
           f.pageCount == 1 ? "" : "s");
    for (const FindingItem& finding : f.findings) {
        // Page 0 stands for findings about the file as a whole, since pages count from 1.
        const std::string where =
            finding.page == 0 ? "file" : "page " + std::to_string(finding.page);
        Printf("  %s: %s: %s\n", where.c_str(), finding.code.c_str(), finding.text.c_str());
    }
}

std::string FindingJson(const FindingItem& f) {
    return "{\"code\": " + JsonString(f.code) + ", \"text\": " + JsonString(f.text) +
           ", \"count\": " + std::to_string(f.count) + ", \"unit\": " + JsonString(f.unit) + "}";
}

// The outer index is the page number itself, with 0 for the file. A page beyond the end of the
// table has no findings and gives "[]".
std::string FindingsJson(const std::vector<std::vector<FindingItem>>& byPage, uint16_t page) {
    std::string out = "[";
    if (page < byPage.size()) {
        for (const FindingItem& f : byPage[page]) {
            // The opening bracket is already one character, so a length above 1 means a finding
            // came before and a comma is due.
            if (out.size() > 1) out += ", ";
            out += FindingJson(f);
        }
    }
    return out + "]";
}

std::string Json(const CheckedFile& f) {
    if (!f.error.empty()) {
        return "{\"path\": " + JsonString(f.path) + ", \"error\": " + JsonString(f.error) +
               ", \"code\": " + JsonString(CodeName(f.code)) +
               ", \"result\": " + std::to_string(f.code) + "}";
    }
    const std::vector<std::vector<FindingItem>> byPage = GroupedByPage(f.findings);
    std::string out = "{\"path\": " + JsonString(f.path) +
                      ", \"kind\": " + JsonString(KindName(f.kind)) +
                      ", \"pageCount\": " + std::to_string(f.pageCount) +
                      ", \"findings\": " + FindingsJson(byPage, 0) + ", \"pages\": [";
    for (size_t i = 0; i < f.pages.size(); ++i) {
        const KqfPageFacts& p = f.pages[i];
        if (i != 0) out += ", ";
        out += "{\"page\": " + std::to_string(p.page) +
               ", \"findings\": " + FindingsJson(byPage, p.page) + "}";
    }
    return out + "]}";
}

}  // namespace

int RunCheck(Arguments& arguments) {
    const bool json = arguments.Flag("--json");
    std::vector<std::string> files;
    if (!arguments.Rest(&files)) return kExitUsage;
    if (files.empty()) {
        Complain("check needs at least one FILE");
        return kExitUsage;
    }
    int status = kExitOk;
    std::vector<std::string> objects;
    for (const std::string& path : files) {
        const CheckedFile file = Check(path);
        if (!file.error.empty()) {
            Complain(file.error);
            status = kExitFailed;
        } else {
            // Findings fail the command as errors do, and status never returns to OK, so one clean
            // file after a bad one cannot hide it.
            if (!file.findings.empty()) status = kExitFailed;
            if (!json) PrintText(file);
        }
        // Failed files get an object too, so the list matches the arguments one for one.
        if (json) objects.push_back(Json(file));
    }
    if (json) PrintJsonList(objects);
    return status;
}

}  // namespace kqbmp
