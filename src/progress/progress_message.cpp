// SPDX-License-Identifier: MIT
// Progress to a host window, with the calling thread's queue kept moving.
#include "image_io_progress.h"
#include "percent_rule.h"

namespace kq {

// A quit request is not ours to take: it is posted again, with its exit code, for the host's
// own message loop, and pumping stops for this round so the read does not spin on it.
bool CLocalReadProgressMessage::PumpMessages() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

bool CLocalReadProgressMessage::Begin(int32_t total) {
    m_total = total;
    m_lastPercent = 0;
    if (m_hwnd != nullptr) Notify(0);
    return true;
}

bool CLocalReadProgressMessage::Step(int32_t done) {
    if (m_hwnd == nullptr) return true;
    int32_t percent = 0;
    if (StepRises(m_lastPercent, m_total, done, &percent)) Notify(percent);
    return true;
}

bool CLocalReadProgressMessage::End() {
    if (m_hwnd != nullptr && EndReports(m_lastPercent)) Notify(100);
    return true;
}

void CLocalReadProgressMessage::Notify(int32_t percent) {
    SendMessageA(m_hwnd, WM_READPROGRESS, READPROGRESS_WPARAM, static_cast<LPARAM>(percent));
}

}  // namespace kq
