// SPDX-License-Identifier: MIT
// The findings library for the tool: a file's survey (each page's description from its
// headers, and where the library's reading differs from what the file means) and the
// sentences every command that shows or packs a page gives of it.
#ifndef KQBMP_PAGE_SURVEY_H
#define KQBMP_PAGE_SURVEY_H

#include <string>
#include <vector>

#include "kqfindings.h"

namespace kqbmp {

struct FindingItem {
    uint16_t page;  // 0: the whole file
    std::string code, text, unit;
    uint64_t count;
};

class PageSurvey {
  public:
    // Surveys `path`, every page or only `page`; false, with the system's reason, when it
    // cannot be opened.
    bool Take(const std::string& path, std::string* why, uint16_t page = 0);
    PageSurvey() = default;
    PageSurvey(const PageSurvey&) = delete;
    PageSurvey& operator=(const PageSurvey&) = delete;
    ~PageSurvey();

    int Kind() const { return KqfFileKind(survey_); }
    uint16_t Refusal() const { return KqfFileRefusal(survey_); }
    uint32_t PageCount() const { return KqfPageCount(survey_); }
    std::vector<KqfPageFacts> Pages() const;
    // The findings of `page` and of the whole file, in the survey's order.
    std::vector<FindingItem> FindingsOf(uint16_t page) const;
    std::vector<FindingItem> AllFindings() const;

  private:
    KqfSurvey* survey_ = nullptr;
    // The survey's findings of each page ([0]: the whole file's), as indices in its order,
    // so that asking for every page's findings costs what they are, not pages x findings.
    std::vector<std::vector<size_t>> findingsByPage_;
};

// The finding of a page whose header is an OS/2 1.x one, which the library cannot read: what
// the information query answers for it comes from other fields.
constexpr const char* kOs2BitmapFinding = "os2-bitmap";

// Findings grouped by page: [p] holds page p's in their order, [0] the whole file's.
std::vector<std::vector<FindingItem>> GroupedByPage(const std::vector<FindingItem>& findings);

// "bmp", "container" or "container-mark1", as info and check name a file's kind.
std::string KindName(int kind);
// "plain BMP", "page container (first mark Tessalinko)", ...
std::string KindText(int kind);

// "warning: a.bmp, page 1 reads here unlike in other programs: TEXT (CODE)" on stderr for
// every finding of `page` (every page when 0) but refusals, which the read itself reports.
// `afterwards` ends each: what the command does about it.
void WarnOfFindings(const std::string& path, uint16_t page, const std::string& afterwards);
// The same from a survey already taken of every page of `path`.
void WarnOfFindings(const PageSurvey& survey, const std::string& path, uint16_t page,
                    const std::string& afterwards);

// How pack --normalize can store a BMP source's page as other programs show it.
struct PackRepair {
    bool decodeRuns = false;      // its run-length data decoded as the format means it
    bool runsToTheEnd = false;    // that data taken to the page's end, past a short biSizeImage
    bool libraryPicture = false;  // the page as kqbmp shows it, stored again
    bool turnRows = false;        // a top-down 1-bit page's rows stored bottom row first
    bool movePixels = false;      // the pixel data taken from where bfOffBits puts it
    bool colours = false;         // a 1-bit page in colours other than black and white as an
                                  // indexed page of those two colours
};

// The findings of the plain BMP file at `path` as pack's warnings ("page 1 reads here unlike
// in other programs: ..."), each saying what --normalize does or would do about it, and how
// --normalize repairs the page.
PackRepair FindingsForPack(const std::string& path, bool normalize,
                           std::vector<std::string>* warnings);

}  // namespace kqbmp

#endif  // KQBMP_PAGE_SURVEY_H
