// SPDX-License-Identifier: MIT
/* The findings library's survey for JavaScript: the survey's own accessors, and one call per
 * field of a page's facts and of a finding, so that no record layout crosses into JavaScript. */
#include <emscripten/emscripten.h>
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "kqfindings.h"

/* The survey of `page` of the file at `path` (0 for every page); null when it cannot be opened,
 * with errno's value in `*error`. */
EMSCRIPTEN_KEEPALIVE KqfSurvey* KqwSurvey(const char* path, int page, int* error) {
    return KqfSurveyPageA(path, (uint16_t)page, error);
}

EMSCRIPTEN_KEEPALIVE void KqwFreeSurvey(KqfSurvey* survey) {
    KqfFreeSurvey(survey);
}

EMSCRIPTEN_KEEPALIVE int KqwFileKind(const KqfSurvey* survey) {
    return KqfFileKind(survey);
}

EMSCRIPTEN_KEEPALIVE int KqwFileRefusal(const KqfSurvey* survey) {
    return KqfFileRefusal(survey);
}

EMSCRIPTEN_KEEPALIVE uint32_t KqwPageCount(const KqfSurvey* survey) {
    return KqfPageCount(survey);
}

EMSCRIPTEN_KEEPALIVE uint32_t KqwPagesDescribed(const KqfSurvey* survey) {
    return (uint32_t)KqfPagesDescribed(survey);
}

/* The facts of described page `index`: its number and the read's result code (0: it reads). */
EMSCRIPTEN_KEEPALIVE int KqwPageNumber(const KqfSurvey* survey, uint32_t index) {
    return KqfPageAt(survey, index)->page;
}

EMSCRIPTEN_KEEPALIVE int KqwPageRefusal(const KqfSurvey* survey, uint32_t index) {
    return KqfPageAt(survey, index)->refusal;
}

EMSCRIPTEN_KEEPALIVE uint32_t KqwFindingCount(const KqfSurvey* survey) {
    return (uint32_t)KqfFindingCount(survey);
}

EMSCRIPTEN_KEEPALIVE int KqwFindingPage(const KqfSurvey* survey, uint32_t index) {
    return KqfFindingAt(survey, index)->page;
}

EMSCRIPTEN_KEEPALIVE const char* KqwFindingCode(const KqfSurvey* survey, uint32_t index) {
    return KqfFindingAt(survey, index)->code;
}

EMSCRIPTEN_KEEPALIVE const char* KqwFindingText(const KqfSurvey* survey, uint32_t index) {
    return KqfFindingAt(survey, index)->text;
}

/* The count as a double, which holds every count a file can give exactly (below 2^53). */
EMSCRIPTEN_KEEPALIVE double KqwFindingCount64(const KqfSurvey* survey, uint32_t index) {
    return (double)KqfFindingAt(survey, index)->count;
}

EMSCRIPTEN_KEEPALIVE const char* KqwFindingUnit(const KqfSurvey* survey, uint32_t index) {
    return KqfFindingAt(survey, index)->unit;
}

/* The system's sentence for an errno value, as the file system of the module gives it. */
EMSCRIPTEN_KEEPALIVE const char* KqwErrorText(int error) {
    return strerror(error);
}
