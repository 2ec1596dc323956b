// SPDX-License-Identifier: MIT
// The C interface of the vocabularies.
#include <cstring>

#include "kqfindings.h"
#include "vocabulary.h"

extern "C" {

// The bound for KqfFindingKindAt: indices run from 0 to one less than this.
size_t KqfFindingKinds(void) {
    return kqf::kFindingCodes;
}

// An index at or past the count gives null, so a caller may also walk the rows until null.
const KqfFindingKind* KqfFindingKindAt(size_t index) {
    return index < kqf::kFindingCodes ? &kqf::FindingKinds()[index] : nullptr;
}

// Matches the whole code, case included. A null `code` ends the loop before strcmp sees it and
// gives null, like an unknown code.
const KqfFindingKind* KqfFindingKindOf(const char* code) {
    for (size_t i = 0; code != nullptr && i < kqf::kFindingCodes; ++i) {
        if (std::strcmp(kqf::FindingKinds()[i].code, code) == 0) return &kqf::FindingKinds()[i];
    }
    return nullptr;
}

const char* KqfResultName(uint16_t code) {
    return kqf::ResultName(code);
}

const char* KqfResultSentence(uint16_t code) {
    return kqf::ResultSentence(code);
}

const char* KqfKindName(int kind) {
    return kqf::KindName(kind);
}

}  // extern "C"
