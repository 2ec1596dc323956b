// SPDX-License-Identifier: MIT
// The report rule both progress implementations follow, on their m_lastPercent and m_total.
#ifndef KQBITMAPIO_PROGRESS_PERCENT_RULE_H
#define KQBITMAPIO_PROGRESS_PERCENT_RULE_H

#include <cstdint>

#include "image_io_progress.h"

namespace kq {

// Step: true (and `lastPercent` raised) when `done` gives a whole percentage above the last one
// reported and below 100.
inline bool StepRises(int32_t& lastPercent, int32_t total, int32_t done, int32_t* percent) {
    const int32_t now = WholePercent(done, total);
    if (!(lastPercent < now && now < 100)) return false;
    lastPercent = now;
    *percent = now;
    return true;
}

// End: true (and `lastPercent` set to 100) unless 100 was reported already.
inline bool EndReports(int32_t& lastPercent) {
    if (lastPercent >= 100) return false;
    lastPercent = 100;
    return true;
}

}  // namespace kq

#endif  // KQBITMAPIO_PROGRESS_PERCENT_RULE_H
