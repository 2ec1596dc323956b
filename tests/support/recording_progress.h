// A progress object that records the calls a reader makes, as a compact event list:
// "B3" for Begin(3), "P" for a round of PumpMessages, "S1" for Step(1), "E" for End().
#ifndef KQBITMAPIO_TESTS_RECORDING_PROGRESS_H
#define KQBITMAPIO_TESTS_RECORDING_PROGRESS_H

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

// "S<first>" to "S<last>", for building expected event lists.
inline void AppendSteps(std::vector<std::string>* events, int first, int last) {
    for (int done = first; done <= last; ++done) events->push_back("S" + std::to_string(done));
}

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_RECORDING_PROGRESS_H
