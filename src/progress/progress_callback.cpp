// SPDX-License-Identifier: MIT
// Progress to a host callback.
#include "image_io_progress.h"
#include "percent_rule.h"

namespace kq {

bool CLocalProgressCallback::Begin(int32_t total) {
    m_total = total;
    // Step compares against this, so each Begin starts the reports afresh.
    m_lastPercent = 0;
    if (m_callback != nullptr) m_callback(0);
    return true;
}

bool CLocalProgressCallback::Step(int32_t done) {
    if (m_callback == nullptr) return true;
    int32_t percent = 0;
    // Of 200 units, the first stays at 0 percent, silent; the second reports 1.
    if (StepRises(m_lastPercent, m_total, done, &percent)) m_callback(percent);
    return true;
}

bool CLocalProgressCallback::End() {
    // Null is tested first, so 100 is recorded only when delivered.
    if (m_callback != nullptr && EndReports(m_lastPercent)) m_callback(100);
    return true;
}

}  // namespace kq
