// SPDX-License-Identifier: MIT
// Per-thread message queues, window classes and windows.
//
// Every thread gets a queue the first time it is named. A window belongs to the thread that
// created it: posted messages go to that thread's queue, and a message sent from another thread
// waits in the owner's queue until the owner next looks at it (PeekMessageA), as on Windows.
// WM_QUIT is a flag, not a queue entry: PostQuitMessage sets it, and it is retrieved only once no
// posted message that the filter admits is left.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "kqwin32.h"

namespace {

// Lives on the stack of the thread waiting in SendMessageA, while the owner's queue holds only a
// pointer to it. It stays valid because the sender cannot return before done is set.
struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<SentMessage*> sent;
    bool quitPending = false;
    int quitCode = 0;
};

struct WindowRecord {
    WNDPROC procedure;
    DWORD ownerThread;
};

class MessageSystem {
  public:
    std::mutex mutex;
    // Shared by all waiting senders, hence notify_all on delivery: each one wakes and checks its
    // own done flag.
    std::condition_variable sentDone;
    std::map<DWORD, std::unique_ptr<ThreadQueue>> queues;
    std::map<std::string, WNDPROC> classes;
    std::map<HWND, WindowRecord> windows;
    uintptr_t nextWindow = 0x20000;
    ATOM nextAtom = 0xC000;

    // The thread's queue, made on first use; null, with the last error set, when there is no
    // memory for it. No exception leaves this layer: its callers are C hosts.
    ThreadQueue* QueueOf(DWORD thread) {
        try {
            std::unique_ptr<ThreadQueue>& queue = queues[thread];
            if (!queue) queue = std::make_unique<ThreadQueue>();
            return queue.get();
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }

    // The pointer is good only while the mutex is held, since DestroyWindow can erase the record;
    // callers copy out what they need before unlocking.
    const WindowRecord* FindWindow(HWND window) const {
        auto found = windows.find(window);
        return found == windows.end() ? nullptr : &found->second;
    }
};

MessageSystem& System() {
    static MessageSystem system;
    return system;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    // A 0, 0 pair means no filter. Otherwise both ends count: 0x0400 to 0x0400 admits WM_USER
    // alone.
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

// hwnd filter: null admits every message of the thread, (HWND)-1 only thread messages,
// anything else only that window's messages.
bool WindowAdmitted(HWND messageWindow, HWND filter) {
    if (filter == nullptr) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        return messageWindow == nullptr;
    }
    return messageWindow == filter;
}

// Runs the window procedures of messages that other threads sent to this one. Called with the
// lock held; releases it around each procedure.
void DeliverSentMessages(std::unique_lock<std::mutex>& lock, MessageSystem& system,
                         ThreadQueue& queue) {
    while (!queue.sent.empty()) {
        SentMessage* sent = queue.sent.front();
        // Removed before its procedure runs, so a PeekMessageA made inside that procedure cannot
        // deliver the same message twice.
        queue.sent.pop_front();
        const WindowRecord* record = system.FindWindow(sent->window);
        // A window destroyed since the send has no procedure left; the result is then 0 and the
        // sender is still woken.
        WNDPROC procedure = record ? record->procedure : nullptr;
        lock.unlock();
        LRESULT result =
            procedure ? procedure(sent->window, sent->message, sent->wParam, sent->lParam) : 0;
        lock.lock();
        sent->result = result;
        // Set under the lock, so the sender cannot miss it between its check and its wait. Once
        // the lock is released the sender may return, and the entry must not be touched again.
        sent->done = true;
        system.sentDone.notify_all();
    }
}

bool PostTo(DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageSystem& system = System();
    std::lock_guard<std::mutex> guard(system.mutex);
    MSG posted{};
    posted.hwnd = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    ThreadQueue* queue = system.QueueOf(thread);
    if (queue == nullptr) return false;
    try {
        queue->posted.push_back(posted);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

}  // namespace

extern "C" ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    MessageSystem& system = System();
    std::lock_guard<std::mutex> guard(system.mutex);
    try {
        if (!system.classes.emplace(windowClass->lpszClassName, windowClass->lpfnWndProc).second) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return system.nextAtom++;
}

extern "C" BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
    MessageSystem& system = System();
    std::lock_guard<std::mutex> guard(system.mutex);
    // Windows already created keep working, since each WindowRecord holds its own copy of the
    // procedure.
    if (className == nullptr || system.classes.erase(className) == 0) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    return TRUE;
}

extern "C" HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR, DWORD, int, int, int, int,
                                       HWND, HMENU, HINSTANCE, LPVOID) {
    MessageSystem& system = System();
    std::lock_guard<std::mutex> guard(system.mutex);
    auto found = className ? system.classes.find(className) : system.classes.end();
    if (found == system.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    HWND window = reinterpret_cast<HWND>(system.nextWindow);
    try {
        system.windows[window] = WindowRecord{found->second, GetCurrentThreadId()};
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    system.nextWindow += 0x10;
    return window;
}

extern "C" BOOL WINAPI DestroyWindow(HWND window) {
    WNDPROC procedure = nullptr;
    {
        MessageSystem& system = System();
        std::lock_guard<std::mutex> guard(system.mutex);
        const WindowRecord* record = system.FindWindow(window);
        // Only the thread that created a window may destroy it; another thread gets the same error
        // as for an unknown handle.
        if (record == nullptr || record->ownerThread != GetCurrentThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        procedure = record->procedure;
    }
    // Runs unlocked and with the window still in the table, so the procedure can post or send to
    // it while handling WM_DESTROY. Messages still queued for the window afterwards are dropped by
    // DispatchMessageA.
    procedure(window, WM_DESTROY, 0, 0);
    MessageSystem& system = System();
    std::lock_guard<std::mutex> guard(system.mutex);
    system.windows.erase(window);
    return TRUE;
}

extern "C" BOOL WINAPI IsWindow(HWND window) {
    MessageSystem& system = System();
    std::lock_guard<std::mutex> guard(system.mutex);
    return system.FindWindow(window) != nullptr ? TRUE : FALSE;
}

extern "C" LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

extern "C" BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return PostTo(GetCurrentThreadId(), nullptr, message, wParam, lParam) ? TRUE : FALSE;
    }
    DWORD owner = 0;
    {
        MessageSystem& system = System();
        std::lock_guard<std::mutex> guard(system.mutex);
        const WindowRecord* record = system.FindWindow(window);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Copied so that the lock can be released first: PostTo takes the same mutex, and calling
        // it from inside this scope would deadlock.
        owner = record->ownerThread;
    }
    return PostTo(owner, window, message, wParam, lParam) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
    // GetCurrentThreadId never gives out 0 as its first ids, so 0 names no thread.
    if (threadId == 0) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostTo(threadId, nullptr, message, wParam, lParam) ? TRUE : FALSE;
}

extern "C" void WINAPI PostQuitMessage(int exitCode) {
    MessageSystem& system = System();
    std::lock_guard<std::mutex> guard(system.mutex);
    ThreadQueue* queue = system.QueueOf(GetCurrentThreadId());
    if (queue == nullptr) return;
    queue->quitPending = true;
    queue->quitCode = exitCode;
}

extern "C" BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax,
                                    UINT removeFlags) {
    MessageSystem& system = System();
    std::unique_lock<std::mutex> lock(system.mutex);
    ThreadQueue* ours = system.QueueOf(GetCurrentThreadId());
    if (ours == nullptr) return FALSE;
    ThreadQueue& queue = *ours;
    DeliverSentMessages(lock, system, queue);
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (!WindowAdmitted(it->hwnd, window) || !InRange(it->message, filterMin, filterMax)) {
            continue;
        }
        *message = *it;
        if (remove) queue.posted.erase(it);
        return TRUE;
    }
    if (queue.quitPending && window == nullptr && InRange(WM_QUIT, filterMin, filterMax)) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(queue.quitCode);
        if (remove) queue.quitPending = false;
        return TRUE;
    }
    return FALSE;
}

// Only key messages are translated on Windows; this layer has no keyboard, so nothing is.
extern "C" BOOL WINAPI TranslateMessage(const MSG*) {
    return FALSE;
}

extern "C" LRESULT WINAPI DispatchMessageA(const MSG* message) {
    WNDPROC procedure = nullptr;
    {
        MessageSystem& system = System();
        std::lock_guard<std::mutex> guard(system.mutex);
        const WindowRecord* record = system.FindWindow(message->hwnd);
        // Covers thread messages too: their null hwnd is never in the table, so they are
        // dispatched to nothing.
        if (record == nullptr) return 0;
        procedure = record->procedure;
    }
    return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

extern "C" LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageSystem& system = System();
    std::unique_lock<std::mutex> lock(system.mutex);
    const WindowRecord* record = system.FindWindow(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (record->ownerThread == GetCurrentThreadId()) {
        WNDPROC procedure = record->procedure;
        lock.unlock();
        return procedure(window, message, wParam, lParam);
    }
    SentMessage sent{window, message, wParam, lParam};
    ThreadQueue* queue = system.QueueOf(record->ownerThread);
    if (queue == nullptr) return 0;
    try {
        queue->sent.push_back(&sent);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    system.sentDone.wait(lock, [&sent] { return sent.done; });
    return sent.result;
}
