// SPDX-License-Identifier: MIT
#include "pages/page_survey.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "system/system_names.h"
#include "system/temporary_files.h"

namespace kqbmp {
namespace {

FindingItem ItemOf(const KqfFinding& f) {
    return FindingItem{f.page, f.code, f.text, f.unit, f.count};
}

}  // namespace

// Keeps the survey for the object's lifetime and indexes its findings by page, with page 0 for
// those of the whole file. Call it once per object, and use the other methods only after it
// returned true, since they hand survey_ straight to the library. On failure `why` gets the
// system's text for the error.
bool PageSurvey::Take(const std::string& path, std::string* why, uint16_t page) {
    int error = 0;
    survey_ = SurveyByName(path, page, &error);
    if (survey_ == nullptr) {
        *why = std::strerror(error);
        return false;
    }
    for (size_t i = 0; i < KqfFindingCount(survey_); ++i) {
        const uint16_t of = KqfFindingAt(survey_, i)->page;
        // The list grows only as far as the highest page with a finding: one on page 3 makes four
        // entries. Indices are added in rising order, which the merge in FindingsOf relies on.
        if (of >= findingsByPage_.size()) findingsByPage_.resize(size_t{of} + 1);
        findingsByPage_[of].push_back(i);
    }
    return true;
}

PageSurvey::~PageSurvey() {
    // survey_ is null after a Take that failed.
    if (survey_ != nullptr) KqfFreeSurvey(survey_);
}

std::vector<KqfPageFacts> PageSurvey::Pages() const {
    std::vector<KqfPageFacts> out;
    for (size_t i = 0; i < KqfPagesDescribed(survey_); ++i) out.push_back(*KqfPageAt(survey_, i));
    return out;
}

// The findings of the whole file together with those of `page`, in the survey's own order. File
// indices 0 and 4 with page indices 2 and 5 come out as 0, 2, 4, 5.
std::vector<FindingItem> PageSurvey::FindingsOf(uint16_t page) const {
    // An empty list to refer to, for pages past the end of findingsByPage_.
    static const std::vector<size_t> kNone;
    const auto indicesOf = [this](uint16_t p) -> const std::vector<size_t>& {
        return p < findingsByPage_.size() ? findingsByPage_[p] : kNone;
    };
    const std::vector<size_t>& file = indicesOf(0);
    // Page 0 is already in `file`; taking it again would list each of its findings twice.
    const std::vector<size_t>& own = page == 0 ? kNone : indicesOf(page);
    // Sized in full beforehand, because std::merge writes through a plain iterator and does not
    // grow the vector.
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

// Entry 0 exists even when there are no findings. Pages after the last one with a finding have no
// entry, so check the size before indexing by page.
std::vector<std::vector<FindingItem>> GroupedByPage(const std::vector<FindingItem>& findings) {
    std::vector<std::vector<FindingItem>> out(1);
    for (const FindingItem& f : findings) {
        if (f.page >= out.size()) out.resize(size_t{f.page} + 1);
        out[f.page].push_back(f);
    }
    return out;
}

std::string KindName(int kind) {
    const char* name = KqfKindName(kind);
    // A std::string must not be built from a null pointer, so a kind without a name becomes an
    // empty one.
    return name != nullptr ? name : "";
}

std::string KindText(int kind) {
    if (kind == KQF_PLAIN) return "plain BMP";
    if (kind == KQF_CONTAINER_MARK1) return "page container (first mark Tessalinko1)";
    return "page container (first mark Tessalinko)";
}

// Surveys the file just for the warnings. When the survey fails, nothing is printed and the reason
// is dropped.
void WarnOfFindings(const std::string& path, uint16_t page, const std::string& afterwards) {
    PageSurvey survey;
    std::string ignored;
    if (survey.Take(path, &ignored, page)) WarnOfFindings(survey, path, page, afterwards);
}

void WarnOfFindings(const PageSurvey& survey, const std::string& path, uint16_t page,
                    const std::string& afterwards) {
    // Page 0 asks for the findings of all pages; another number gives that page's and the whole
    // file's.
    for (const FindingItem& f : page == 0 ? survey.AllFindings() : survey.FindingsOf(page)) {
        if (f.code == KQF_REFUSED) continue;
        const std::string shown = ShownName(path);
        const std::string where = f.page == 0 ? shown : shown + ", page " + std::to_string(f.page);
        Complain("warning: " + where + " reads here unlike in other programs: " + f.text + " (" +
                 f.code + ")" + afterwards);
    }
}

namespace {

// How pack can store a page with the finding `code` as other programs show it: the finding
// table's KQF_REPAIR_ for the page's kind.
int RepairOf(const std::string& code, bool colourPage) {
    // A code that the finding table does not know counts as having no repair.
    const KqfFindingKind* kind = KqfFindingKindOf(code.c_str());
    if (kind == nullptr) return KQF_REPAIR_NONE;
    return colourPage ? kind->colourRepair : kind->bilevelRepair;
}

// The words added to a pack warning. They are empty only for a finding without a repair when
// --normalize is off. KQF_REPAIR_ROUNDED reads the same either way, and the repairs not named in
// the switch share the last line.
std::string OutcomeOf(int repair, bool normalize) {
    switch (repair) {
        case KQF_REPAIR_NONE:
            return normalize ? "--normalize cannot repair this" : "";
        case KQF_REPAIR_AS_SHOWN:
            return normalize ? "stored as kqbmp shows it"
                             : "--normalize stores it as kqbmp shows it";
        case KQF_REPAIR_ROUNDED:
            return "stored as they show it, in pixels per metre read as the nearest dpi";
    }
    return normalize ? "stored as they show it" : "--normalize stores it as they show it";
}

}  // namespace

// Looks at page 1 only. If the survey fails, the repair comes back as constructed and no warning
// is added.
PackRepair FindingsForPack(const std::string& path, bool normalize,
                           std::vector<std::string>* warnings) {
    PackRepair repair;
    PageSurvey survey;
    std::string ignored;
    if (!survey.Take(path, &ignored, 1)) return repair;
    const std::vector<KqfPageFacts> pages = survey.Pages();
    // The table lists separate repairs for colour and bilevel pages; with no page described, the
    // bilevel ones are used.
    const bool colourPage = !pages.empty() && pages[0].form == FORM_DIB;
    for (const FindingItem& f : survey.FindingsOf(1)) {
        if (f.code == KQF_REFUSED) continue;
        const int kind = RepairOf(f.code, colourPage);
        // Without --normalize no repair is requested, but the warnings are still collected.
        if (normalize) {
            // Flags add up over the findings, so one page can need several repairs.
            // KQF_REPAIR_DECODE_ALL_RUNS sets both decodeRuns and runsToTheEnd.
            repair.decodeRuns = repair.decodeRuns || kind == KQF_REPAIR_DECODE_RUNS ||
                                kind == KQF_REPAIR_DECODE_ALL_RUNS;
            repair.libraryPicture = repair.libraryPicture || kind == KQF_REPAIR_AS_SHOWN;
            repair.turnRows = repair.turnRows || kind == KQF_REPAIR_TURN_ROWS;
            repair.movePixels = repair.movePixels || kind == KQF_REPAIR_MOVE_PIXELS;
            repair.colours = repair.colours || kind == KQF_REPAIR_COLOURS;
            repair.runsToTheEnd = repair.runsToTheEnd || kind == KQF_REPAIR_DECODE_ALL_RUNS;
        }
        const std::string outcome = OutcomeOf(kind, normalize);
        warnings->push_back("page 1 reads here unlike in other programs: " + f.text + " (" +
                            f.code + ")" + (outcome.empty() ? "" : "; " + outcome));
    }
    return repair;
}

}  // namespace kqbmp
