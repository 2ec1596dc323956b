// SPDX-License-Identifier: MIT
// Progress of one page read, as the readers report it: Begin(total) once, Step(done) as units
// are placed, End() once; PumpMessages() before every chunk, until it returns false.
//
// Both implementations report the same way: Begin always reports 0; Step reports only when the
// whole percentage rises and stays below 100; only End reports 100, and only once. A null
// target reports nothing.
#ifndef KQBITMAPIO_PROGRESS_IMAGE_IO_PROGRESS_H
#define KQBITMAPIO_PROGRESS_IMAGE_IO_PROGRESS_H

#include <cstdint>

#include "kqbitmapio.h"

namespace kq {

class CImageIOProgress {
  public:
    virtual ~CImageIOProgress() = default;
    // Handles one pending message of the calling thread; false when there was none.
    virtual bool PumpMessages() { return false; }
    virtual bool Begin(int32_t /*total*/) { return true; }
    virtual bool Step(int32_t /*done*/) { return true; }
    virtual bool End() { return true; }
};

// Reports WM_READPROGRESS to a window and keeps the calling thread's queue moving.
class CLocalReadProgressMessage : public CImageIOProgress {
  public:
    explicit CLocalReadProgressMessage(HWND window) : m_hwnd(window) {}
    bool PumpMessages() override;
    bool Begin(int32_t total) override;
    bool Step(int32_t done) override;
    bool End() override;
    // Sends one report; SendMessageA's result is of no interest.
    virtual void Notify(int32_t percent);

    int32_t m_lastPercent = 0;
    int32_t m_total = 0;
    HWND m_hwnd;
};

// Reports to the host's stdcall callback; never touches the message queue.
class CLocalProgressCallback : public CImageIOProgress {
  public:
    explicit CLocalProgressCallback(ReadProgressProc callback) : m_callback(callback) {}
    bool Begin(int32_t total) override;
    bool Step(int32_t done) override;
    bool End() override;

    int32_t m_lastPercent = 0;
    int32_t m_total = 0;
    ReadProgressProc m_callback;
};

// The whole percentage of `done` out of `total`, exact for every 32-bit count (the product is
// formed in 64 bits); 0 while `total` is 0 or less.
int32_t WholePercent(int32_t done, int32_t total);

// The smallest count above `done` at which WholePercent rises, or `total` once no further rise
// below 100 is possible. A reader that moves data in bulk calls Step only at these counts and
// makes exactly the reports that a Step after every unit would make.
int64_t NextRisingCount(int64_t done, int32_t total);

}  // namespace kq

#endif  // KQBITMAPIO_PROGRESS_IMAGE_IO_PROGRESS_H
