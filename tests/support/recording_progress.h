// SPDX-License-Identifier: MIT
// A progress object that records the calls a reader makes, as a compact event list:
// "B3" for Begin(3), "P" for a round of PumpMessages, "S1" for Step(1), "E" for End().
#ifndef KQBITMAPIO_TESTS_RECORDING_PROGRESS_H
#define KQBITMAPIO_TESTS_RECORDING_PROGRESS_H

#include <cstdint>
#include <string>
#include <vector>

#include "image_io_progress.h"

namespace kqtest {

class RecordingProgress : public kq::CImageIOProgress {
  public:
    bool PumpMessages() override {
        events.push_back("P");
        return false;
    }
    bool Begin(int32_t total) override {
        events.push_back("B" + std::to_string(total));
        return true;
    }
    bool Step(int32_t done) override {
        events.push_back("S" + std::to_string(done));
        return true;
    }
    bool End() override {
        events.push_back("E");
        return true;
    }

    std::vector<std::string> events;
};

// The percentages a window target would be sent, without a window: Notify is where the window
// form sends each report.
class ReportingProgress : public kq::CLocalReadProgressMessage {
  public:
    ReportingProgress() : CLocalReadProgressMessage(reinterpret_cast<HWND>(1)) {}
    bool PumpMessages() override { return false; }
    void Notify(int32_t percent) override { reports.push_back(percent); }

    std::vector<int32_t> reports;
};

// What a reader that called Step(n) for every n in `steps` would report over a page of `total`
// units: 0 at Begin, every whole percentage that rises and stays below 100, then 100 at End.
inline std::vector<int32_t> ReportsOfSteps(int64_t total, const std::vector<int64_t>& steps) {
    std::vector<int32_t> reports{0};
    int64_t last = 0;
    for (int64_t done : steps) {
        const int64_t percent = total > 0 ? done * 100 / total : 0;
        if (last < percent && percent < 100) {
            last = percent;
            reports.push_back(static_cast<int32_t>(percent));
        }
    }
    reports.push_back(100);
    return reports;
}

// The counts of the "S<n>" events, in order.
inline std::vector<int64_t> StepCounts(const std::vector<std::string>& events) {
    std::vector<int64_t> counts;
    for (const std::string& event : events) {
        if (event[0] == 'S') counts.push_back(std::stoll(event.substr(1)));
    }
    return counts;
}

// "S<first>" to "S<last>", for building expected event lists.
inline void AppendSteps(std::vector<std::string>* events, int first, int last) {
    for (int done = first; done <= last; ++done) events->push_back("S" + std::to_string(done));
}

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_RECORDING_PROGRESS_H
