// SPDX-License-Identifier: MIT
// The calling thread's message queue and windows with their own procedures, as progress
// reporting uses them; against kqwin32 on Linux and the real API under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "kqbitmapio.h"
#include "message_window.h"

namespace {

// Checks posting, sending, filtering and quitting on the calling thread's message queue. A
// TestWindow hands its messages to RecordingProcedure, which logs those from WM_USER up in tSeen
// and answers with lParam plus one, so a test can tell both that the procedure ran and that its
// result came back. Tests that post messages drain the queue first, since leftovers from earlier
// work on the thread would be read before theirs.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Kept per thread: a window procedure runs on the thread that owns the window, so a send from
// another thread still lands in the list of the test that made the window.
thread_local std::vector<Seen> tSeen;

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER) {
        tSeen.push_back({window, message, wParam, lParam});
        // Differs from the 0 that a failed send gives: an lParam of 50 comes back as 51.
        return static_cast<LRESULT>(lParam) + 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class TestWindow : public kqtest::MessageWindow {
  public:
    TestWindow() : MessageWindow("KqQueueTestWindow", RecordingProcedure) { tSeen.clear(); }
};

void DrainQueue() {
    kqtest::DrainMessageQueue();
}

TEST(MessageQueue, PostedMessagesComeInOrderAndDispatchToTheirWindow) {
    TestWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    // Drained after the window exists, so that messages queued by its creation are gone too.
    DrainQueue();
    ASSERT_TRUE(PostMessageA(window.Handle(), WM_USER + 1, 7, 70));
    ASSERT_TRUE(PostMessageA(window.Handle(), WM_USER + 2, 8, 80));

    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u);  // still queued after a look
    int dispatched = 0;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++dispatched;
    }
    EXPECT_EQ(dispatched, 2);
    ASSERT_EQ(tSeen.size(), 2u);
    EXPECT_EQ(tSeen[0].message, WM_USER + 1u);
    EXPECT_EQ(tSeen[0].lParam, 70);
    EXPECT_EQ(tSeen[1].message, WM_USER + 2u);
}

// WM_QUIT is a state of the queue rather than a posted message: it is handed out once no posted
// message is left, even though it was requested first here.
TEST(MessageQueue, QuitComesAfterPostedMessagesWithItsExitCode) {
    DrainQueue();
    PostQuitMessage(42);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 5, 0, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 5u);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 42u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, RangeFilterLeavesOtherMessagesQueued) {
    DrainQueue();
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 9, 0, 0);
    MSG message;
    // Equal bounds let only this one message through, although WM_USER + 1 is ahead of it in the
    // queue.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 9u);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u);
}

TEST(MessageQueue, SendRunsTheProcedureAtOnceAndReturnsItsResult) {
    TestWindow window;
    EXPECT_EQ(SendMessageA(window.Handle(), WM_USER + 3, 11, 50), 51);
    ASSERT_EQ(tSeen.size(), 1u);
    EXPECT_EQ(tSeen[0].wParam, 11u);
    MSG message;
    // A send within one thread calls the procedure directly, so nothing was ever queued.
    EXPECT_FALSE(PeekMessageA(&message, window.Handle(), 0, 0, PM_NOREMOVE));
}

TEST(MessageQueue, SendFromAnotherThreadWaitsForTheOwnerToLook) {
    TestWindow window;
    LRESULT sentResult = 0;
    std::thread sender([&] { sentResult = SendMessageA(window.Handle(), WM_USER + 4, 0, 9); });
    MSG message;
    // Yield between looks: under a serialising scheduler (valgrind) a tight loop starves the
    // sender.
    while (tSeen.empty()) {
        // A send from another thread is delivered inside this call, even with PM_NOREMOVE; without
        // it the sender would stay blocked.
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The sender thread writes sentResult, so it may be read only after the join.
    sender.join();
    EXPECT_EQ(sentResult, 10);
    ASSERT_EQ(tSeen.size(), 1u);
    EXPECT_EQ(tSeen[0].message, WM_USER + 4u);
}

TEST(MessageQueue, SendToANonWindowFailsQuietly) {
    TestWindow window;
    HWND gone = window.Handle();
    DestroyWindow(gone);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(SendMessageA(gone, WM_USER, 0, 0), 0);
}

}  // namespace
