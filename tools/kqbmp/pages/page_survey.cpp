// SPDX-License-Identifier: MIT
#include "pages/page_survey.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "cli/cli_support.h"
#include "system/system_names.h"

namespace kqbmp {
namespace {

FindingItem ItemOf(const KqfFinding& f) {
    return FindingItem{f.page, f.code, f.text, f.unit, f.count};
}

}  // namespace

bool PageSurvey::Take(const std::string& path, std::string* why, uint16_t page) {
    int error = 0;
    survey_ = SurveyFile(path, page, &error);
    if (survey_ == nullptr) {
        *why = std::strerror(error);
        return false;
    }
    for (size_t i = 0; i < KqfFindingCount(survey_); ++i) {
        const uint16_t of = KqfFindingAt(survey_, i)->page;
        if (of >= findingsByPage_.size()) findingsByPage_.resize(size_t{of} + 1);
        findingsByPage_[of].push_back(i);
    }
    return true;
}

PageSurvey::~PageSurvey() {
    if (survey_ != nullptr) KqfFreeSurvey(survey_);
}

std::vector<KqfPageFacts> PageSurvey::Pages() const {
    std::vector<KqfPageFacts> out;
    for (size_t i = 0; i < KqfPagesDescribed(survey_); ++i) out.push_back(*KqfPageAt(survey_, i));
    return out;
}

std::vector<FindingItem> PageSurvey::FindingsOf(uint16_t page) const {
    static const std::vector<size_t> kNone;
    const auto indicesOf = [this](uint16_t p) -> const std::vector<size_t>& {
        return p < findingsByPage_.size() ? findingsByPage_[p] : kNone;
    };
    const std::vector<size_t>& file = indicesOf(0);
    const std::vector<size_t>& own = page == 0 ? kNone : indicesOf(page);
    std::vector<size_t> merged(file.size() + own.size());
    std::merge(file.begin(), file.end(), own.begin(), own.end(), merged.begin());
    std::vector<FindingItem> out;
    out.reserve(merged.size());
    for (size_t i : merged) out.push_back(ItemOf(*KqfFindingAt(survey_, i)));
    return out;
}

std::vector<FindingItem> PageSurvey::AllFindings() const {
    std::vector<FindingItem> out;
    for (size_t i = 0; i < KqfFindingCount(survey_); ++i)
        out.push_back(ItemOf(*KqfFindingAt(survey_, i)));
    return out;
}

std::vector<std::vector<FindingItem>> GroupedByPage(const std::vector<FindingItem>& findings) {
    std::vector<std::vector<FindingItem>> out(1);
    for (const FindingItem& f : findings) {
        if (f.page >= out.size()) out.resize(size_t{f.page} + 1);
        out[f.page].push_back(f);
    }
    return out;
}

std::string KindName(int kind) {
    if (kind == KQF_PLAIN) return "bmp";
    return kind == KQF_CONTAINER_MARK1 ? "container-mark1" : "container";
}

std::string KindText(int kind) {
    if (kind == KQF_PLAIN) return "plain BMP";
    if (kind == KQF_CONTAINER_MARK1) return "page container (first mark Tessalinko1)";
    return "page container (first mark Tessalinko)";
}

void WarnOfFindings(const std::string& path, uint16_t page, const std::string& afterwards) {
    PageSurvey survey;
    std::string ignored;
    if (survey.Take(path, &ignored, page)) WarnOfFindings(survey, path, page, afterwards);
}

void WarnOfFindings(const PageSurvey& survey, const std::string& path, uint16_t page,
                    const std::string& afterwards) {
    for (const FindingItem& f : page == 0 ? survey.AllFindings() : survey.FindingsOf(page)) {
        if (f.code == "refused") continue;
        const std::string where = f.page == 0 ? path : path + ", page " + std::to_string(f.page);
        Complain("warning: " + where + " reads here unlike in other programs: " + f.text + " (" +
                 f.code + ")" + afterwards);
    }
}

namespace {

bool IsOneOf(const std::string& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes) {
        if (code == c) return true;
    }
    return false;
}

// How pack can store a page with the finding `code` as other programs show it.
enum class Repair {
    kNone,
    kDecodeRuns,
    kLibraryPicture,
    kTurnRows,
    kMovePixels,
    kColours,
    kRounded
};

Repair RepairOf(const std::string& code, bool colourPage) {
    if (IsOneOf(code, {"rle-line-width", "rle-delta", "rle4-end", "rle4-padding"})) {
        return Repair::kDecodeRuns;
    }
    if (IsOneOf(code, {"compressed-24-bit", "cut-short", "size-image"})) {
        return Repair::kLibraryPicture;
    }
    // The library turns a top-down 1-bit page over into a taller one, so its reading is no
    // picture of what the file means; the file's own rows, turned, are.
    if (code == "top-down") return colourPage ? Repair::kLibraryPicture : Repair::kTurnRows;
    if (code == "pixel-offset") return Repair::kMovePixels;
    if (code == "bilevel-colours") return Repair::kColours;
    // Every page pack writes has the pixels per metre that read as the nearest dpi.
    if (code == "resolution") return Repair::kRounded;
    return Repair::kNone;
}

std::string OutcomeOf(Repair repair, bool normalize) {
    switch (repair) {
        case Repair::kNone:
            return normalize ? "--normalize cannot repair this" : "";
        case Repair::kLibraryPicture:
            return normalize ? "stored as kqbmp shows it"
                             : "--normalize stores it as kqbmp shows it";
        case Repair::kRounded:
            return "stored as they show it, in pixels per metre read as the nearest dpi";
        case Repair::kDecodeRuns:
        case Repair::kTurnRows:
        case Repair::kMovePixels:
        case Repair::kColours:
            break;
    }
    return normalize ? "stored as they show it" : "--normalize stores it as they show it";
}

}  // namespace

PackRepair FindingsForPack(const std::string& path, bool normalize,
                           std::vector<std::string>* warnings) {
    PackRepair repair;
    PageSurvey survey;
    std::string ignored;
    if (!survey.Take(path, &ignored, 1)) return repair;
    const std::vector<KqfPageFacts> pages = survey.Pages();
    const bool colourPage = !pages.empty() && pages[0].form == FORM_DIB;
    for (const FindingItem& f : survey.FindingsOf(1)) {
        if (f.code == "refused") continue;
        const Repair kind = RepairOf(f.code, colourPage);
        if (normalize) {
            repair.decodeRuns = repair.decodeRuns || kind == Repair::kDecodeRuns;
            repair.libraryPicture = repair.libraryPicture || kind == Repair::kLibraryPicture;
            repair.turnRows = repair.turnRows || kind == Repair::kTurnRows;
            repair.movePixels = repair.movePixels || kind == Repair::kMovePixels;
            repair.colours = repair.colours || kind == Repair::kColours;
        }
        const std::string outcome = OutcomeOf(kind, normalize);
        warnings->push_back("page 1 reads here unlike in other programs: " + f.text + " (" +
                            f.code + ")" + (outcome.empty() ? "" : "; " + outcome));
    }
    return repair;
}

}  // namespace kqbmp
