// SPDX-License-Identifier: MIT
// Progress reports, by callback and by window message, and the message pump.
#include <gtest/gtest.h>

#include <vector>

#include "image_io_progress.h"
#include "kqbitmapio.h"
#include "message_window.h"

namespace {

using kq::CLocalProgressCallback;
using kq::CLocalReadProgressMessage;

// Drives the progress objects through Begin, Step and End and compares the percentages they report
// with exact lists. CLocalProgressCallback reports through RecordReport into gReports;
// CLocalReadProgressMessage reports to a window whose procedure fills gWindowReports and counts
// other messages in gOtherMessages. These globals outlive a test, so the tests clear gReports
// themselves and the ProgressWindow constructor resets the other two. Further tests cover the
// message pump and NextRisingCount, which picks the counts at which a step is worth making.
std::vector<LONG> gReports;  // the callback has no context pointer
void WINAPI RecordReport(LONG percent) {
    gReports.push_back(percent);
}

struct WindowReport {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<WindowReport> gWindowReports;
int gOtherMessages = 0;

LRESULT CALLBACK ProgressWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Has to come before the WM_USER test: WM_READPROGRESS is 0x500 and WM_USER is 0x400, so the
    // reports would otherwise be counted as other messages.
    if (message == WM_READPROGRESS) {
        gWindowReports.push_back({message, wParam, lParam});
        return 0;
    }
    if (message >= WM_USER) {
        ++gOtherMessages;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class ProgressWindow : public kqtest::MessageWindow {
  public:
    ProgressWindow()
        : MessageWindow("KqProgressTestWindow", ProgressWindowProcedure), handle(Handle()) {
        // A fatal gtest check returns from the function, which a constructor does not allow, so
        // this one only records the failure.
        EXPECT_NE(handle, nullptr);
        // Reset once the window exists, so that nothing received during its creation is counted.
        gWindowReports.clear();
        gOtherMessages = 0;
    }
    std::vector<LPARAM> Percentages() const {
        std::vector<LPARAM> out;
        for (const WindowReport& report : gWindowReports) {
            // Checked here so that every test reading the percentages also covers wParam; it is
            // non-fatal because this function returns a value.
            EXPECT_EQ(report.wParam, READPROGRESS_WPARAM);
            out.push_back(report.lParam);
        }
        return out;
    }
    const HWND handle;
};

// Runs Begin(total), Step(1..total) and End() on a progress object.
template <typename Progress>
void RunPage(Progress& progress, int32_t total) {
    progress.Begin(total);
    for (int32_t done = 1; done <= total; ++done) progress.Step(done);
    progress.End();
}

TEST(ProgressCallback, SevenUnitsReportTheRisingPercentagesThenOneHundred) {
    gReports.clear();
    CLocalProgressCallback progress(RecordReport);
    RunPage(progress, 7);
    // Percentages are rounded down: 1 of 7 gives 14, 3 of 7 gives 42 and 6 of 7 gives 85. The 100
    // must appear once, although both the last step and End reach it.
    EXPECT_EQ(gReports, (std::vector<LONG>{0, 14, 28, 42, 57, 71, 85, 100}));
}

TEST(ProgressCallback, ThousandUnitsReportEachWholePercentOnce) {
    gReports.clear();
    CLocalProgressCallback progress(RecordReport);
    progress.Begin(1000);
    for (int32_t done = 1; done <= 9; ++done) progress.Step(done);
    // 9 of 1000 is still 0 percent, which Begin has already reported, so none of the nine steps
    // adds anything.
    EXPECT_EQ(gReports, std::vector<LONG>{0});
    progress.Step(10);
    // Jumps from 1 percent to 99; the percentages passed over are not filled in.
    progress.Step(999);
    progress.Step(1000);
    // Step(1000) adds nothing, because the 100 is left for End.
    EXPECT_EQ(gReports, (std::vector<LONG>{0, 1, 99}));
    progress.End();
    // A second End must not report 100 again.
    progress.End();
    EXPECT_EQ(gReports, (std::vector<LONG>{0, 1, 99, 100}));
    progress.Begin(4);  // a new page counts from 0 again
    progress.Step(2);
    EXPECT_EQ(gReports, (std::vector<LONG>{0, 1, 99, 100, 0, 50}));
}

TEST(ProgressCallback, CountsAbove32BitProductsStayExact) {
    gReports.clear();
    CLocalProgressCallback progress(RecordReport);
    const int32_t total = 100000000;  // done * 100 leaves the 32-bit range from 21,474,837 on
    progress.Begin(total);
    // Each step is 1,000,000 units, exactly one percent. At 22,000,000 the product with 100 is
    // 2,200,000,000, more than a signed 32-bit integer holds.
    for (int32_t done = total / 100; done < total; done += total / 100) progress.Step(done);
    // One unit short of the total is still 99 percent, so this adds no report.
    progress.Step(total - 1);
    progress.End();
    std::vector<LONG> expected{0};
    for (LONG percent = 1; percent <= 99; ++percent) expected.push_back(percent);
    expected.push_back(100);
    EXPECT_EQ(gReports, expected);
}

TEST(ProgressCallback, NullTargetAndZeroTotalReportNothingAndDoNotFault) {
    CLocalProgressCallback silent(nullptr);
    RunPage(silent, 7);
    EXPECT_EQ(silent.m_total, 7);  // the count still starts

    gReports.clear();
    CLocalProgressCallback progress(RecordReport);
    progress.Step(5);  // before any Begin
    // With a total of 0, Begin still reports 0 and End still reports 100, while the step between
    // them must be ignored and must not divide by zero.
    progress.Begin(0);
    progress.Step(3);
    progress.End();
    EXPECT_EQ(gReports, (std::vector<LONG>{0, 100}));
}

TEST(ProgressCallback, NeverTouchesTheMessageQueue) {
    kqtest::DrainMessageQueue();
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    CLocalProgressCallback progress(RecordReport);
    // False although a message is waiting: this object's pump leaves the queue alone, and the peek
    // below still finds the message.
    EXPECT_FALSE(progress.PumpMessages());
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u);
}

TEST(NextRisingCount, StepsOnlyThereReportLikeAStepAfterEveryUnit) {
    for (int32_t total : {1, 7, 99, 100, 101, 1000, 12345, 20000}) {
        gReports.clear();
        CLocalProgressCallback everyUnit(RecordReport);
        RunPage(everyUnit, total);
        const std::vector<LONG> expected = gReports;

        gReports.clear();
        CLocalProgressCallback atBoundaries(RecordReport);
        atBoundaries.Begin(total);
        int calls = 0;
        for (int64_t done = 0; done < total;) {
            // The result must be greater than the count passed in, or this loop would not end.
            done = kq::NextRisingCount(done, total);
            atBoundaries.Step(static_cast<int32_t>(done));
            ++calls;
        }
        atBoundaries.End();
        EXPECT_EQ(gReports, expected) << "total " << total;
        // A total of 1000 needs the full 100 calls: 99 for the rises to 1 through 99 percent and
        // one to reach the total.
        EXPECT_LE(calls, 100) << "total " << total;
    }
}

TEST(ProgressMessage, WindowGetsTheReportsAsWmReadProgress) {
    ProgressWindow window;
    CLocalReadProgressMessage progress(window.handle);
    RunPage(progress, 7);
    // No message loop has run by now, so the reports must have reached the procedure during
    // RunPage itself.
    EXPECT_EQ(window.Percentages(), (std::vector<LPARAM>{0, 14, 28, 42, 57, 71, 85, 100}));
    for (const WindowReport& report : gWindowReports) {
        // Written as a number, so that a changed WM_READPROGRESS constant fails here.
        EXPECT_EQ(report.message, static_cast<UINT>(0x500));
    }
}

TEST(ProgressMessage, NullWindowReportsNothing) {
    ProgressWindow window;
    CLocalReadProgressMessage progress(nullptr);
    RunPage(progress, 7);
    EXPECT_TRUE(window.Percentages().empty());
}

TEST(ProgressMessage, PumpDispatchesEveryPendingMessage) {
    ProgressWindow window;
    for (int i = 0; i < 3; ++i) PostMessageA(window.handle, WM_USER + 7, 0, 0);
    CLocalReadProgressMessage progress(nullptr);  // the pump does not need a target
    int handled = 0;
    while (progress.PumpMessages()) ++handled;
    EXPECT_EQ(handled, 3);
    // The loop above counts what the pump took; this counts what reached the window, so a message
    // removed but not dispatched would show.
    EXPECT_EQ(gOtherMessages, 3);
}

TEST(ProgressMessage, QuitRequestSurvivesThePumpWithItsExitCode) {
    ProgressWindow window;
    PostMessageA(window.handle, WM_USER + 7, 0, 0);
    PostQuitMessage(7);
    CLocalReadProgressMessage progress(window.handle);
    int handled = 0;
    while (progress.PumpMessages()) ++handled;
    // Only the posted message counts; the quit ends the loop and stays available to the host.
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(progress.PumpMessages());  // a later round stops at the quit again

    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
    // The quit comes out once, however many pump rounds have met it.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
