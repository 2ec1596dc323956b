// SPDX-License-Identifier: MIT
// A host's view of a read's progress: WM_READPROGRESS to its window while its queue keeps
// moving, or its callback with the queue left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "message_window.h"
#include "read_host.h"
#include "test_files.h"

namespace {

using kqtest::Bytes;

constexpr UINT kHostMessage = WM_USER + 7;
constexpr WPARAM kPostedDuringRead = 99;

// What the window saw, in order: "R<percent>" for a report, "M<n>" for a host message.
std::vector<std::string> g_windowEvents;
std::vector<LONG> g_callbackReports;
HWND g_window = nullptr;

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_READPROGRESS) {
        EXPECT_EQ(wParam, WPARAM{READPROGRESS_WPARAM});
        g_windowEvents.push_back("R" + std::to_string(lParam));
        // A message the host posts while the read runs: the read's next pump delivers it.
        if (lParam == 50) PostMessageA(g_window, kHostMessage, kPostedDuringRead, 0);
        return 0;
    }
    if (message == kHostMessage) {
        g_windowEvents.push_back("M" + std::to_string(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void WINAPI RecordPercent(LONG percent) {
    g_callbackReports.push_back(percent);
}

// A 24-bit page of 90000 pixel bytes: five chunks, so the queue is pumped five times.
Bytes ManyChunkPage() {
    kqtest::BmpFile file;
    file.info.width = 1000;
    file.info.height = 30;
    file.info.bitCount = 24;
    file.pixels.resize(90000);
    for (size_t i = 0; i < file.pixels.size(); ++i) file.pixels[i] = static_cast<uint8_t>(i * 7);
    return file.Build();
}

class ReadProgress : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = kqtest::NarrowPath(folder_.Write("page.bmp", ManyChunkPage()));
        g_windowEvents.clear();
        g_callbackReports.clear();
        g_window = window_.Handle();
    }
    void TearDown() override { kqtest::DrainMessageQueue(); }

    std::vector<std::string> Reports() const {
        std::vector<std::string> reports;
        for (const std::string& e : g_windowEvents) {
            if (e[0] == 'R') reports.push_back(e);
        }
        return reports;
    }

    kqtest::TempFolder folder_;
    std::string path_;
    kqtest::MessageWindow window_{"kqReadProgressTest", RecordingProcedure};
    kqtest::ReadHost host_;
    WORD result_ = 0;
};

TEST_F(ReadProgress, WindowGetsReportsAndTheQueueMovesBeforeEachChunk) {
    for (int n = 1; n <= 3; ++n) PostMessageA(window_.Handle(), kHostMessage, n, 0);
    ASSERT_TRUE(ReadImage(path_.c_str(), host_.Holder(), 1, window_.Handle(), MODE_DIB, &result_));
    // Begin reports 0 once the first chunk is in; the pump before copying it delivers what
    // was waiting, and the message posted at 50 % arrives before the read ends.
    ASSERT_GE(g_windowEvents.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(g_windowEvents.begin(), g_windowEvents.begin() + 4),
              (std::vector<std::string>{"R0", "M1", "M2", "M3"}));
    const auto at50 = std::find(g_windowEvents.begin(), g_windowEvents.end(), "R50");
    const auto during = std::find(g_windowEvents.begin(), g_windowEvents.end(), "M99");
    ASSERT_NE(at50, g_windowEvents.end());
    ASSERT_NE(during, g_windowEvents.end());
    EXPECT_LT(at50, during);
    EXPECT_EQ(g_windowEvents.back(), "R100");
    // Every whole percentage from 0 to 100 once, rising: 90000 bytes step through them all.
    std::vector<std::string> expected;
    for (int p = 0; p <= 100; ++p) expected.push_back("R" + std::to_string(p));
    EXPECT_EQ(Reports(), expected);
}

TEST_F(ReadProgress, CallbackGetsTheSameReportsAndTheQueueIsLeftAlone) {
    ASSERT_TRUE(ReadImage(path_.c_str(), host_.Holder(), 1, window_.Handle(), MODE_DIB, &result_));
    const std::vector<std::string> windowReports = Reports();
    g_windowEvents.clear();
    PostMessageA(window_.Handle(), kHostMessage, 1, 0);
    ASSERT_TRUE(KqReadImageA(path_.c_str(), host_.Holder(), 1, RecordPercent, MODE_DIB, &result_));
    std::vector<std::string> callbackReports;
    for (LONG p : g_callbackReports) callbackReports.push_back("R" + std::to_string(p));
    EXPECT_EQ(callbackReports, windowReports);
    EXPECT_TRUE(g_windowEvents.empty());
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, kHostMessage);
}

TEST_F(ReadProgress, AQuitRequestSurvivesTheRead) {
    PostMessageA(window_.Handle(), kHostMessage, 1, 0);
    PostQuitMessage(7);
    ASSERT_TRUE(ReadImage(path_.c_str(), host_.Holder(), 1, window_.Handle(), MODE_DIB, &result_));
    MSG message;
    bool quit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            EXPECT_EQ(message.wParam, WPARAM{7});
        }
    }
    EXPECT_TRUE(quit);
}

TEST_F(ReadProgress, NullTargetsReportNothing) {
    ASSERT_TRUE(ReadImage(path_.c_str(), host_.Holder(), 1, nullptr, MODE_DIB, &result_));
    ASSERT_TRUE(KqReadImageA(path_.c_str(), host_.Holder(), 1, nullptr, MODE_DIB, &result_));
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(g_callbackReports.empty());
    EXPECT_EQ(host_.Descriptor().wWidth, 1000);
}

}  // namespace
