// SPDX-License-Identifier: MIT
// A window of the test's own procedure, and an empty message queue to start from.
#ifndef KQBITMAPIO_TESTS_MESSAGE_WINDOW_H
#define KQBITMAPIO_TESTS_MESSAGE_WINDOW_H

#include "kqbitmapio.h"

namespace kqtest {

inline void DrainMessageQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// A message-only window (parent HWND_MESSAGE): under headless wine an ordinary top-level window
// does not live. The class is registered on first use; registering it again fails harmlessly.
class MessageWindow {
  public:
    MessageWindow(const char* className, WNDPROC procedure) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = className;
        RegisterClassA(&windowClass);
        handle_ = CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                  nullptr);
        DrainMessageQueue();
    }
    ~MessageWindow() { DestroyWindow(handle_); }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return handle_; }

  private:
    HWND handle_;
};

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_MESSAGE_WINDOW_H
