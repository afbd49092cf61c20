#pragma once
// AsyncEventQueue on the Windows message loop: each queue owns a hidden message-only window of the class
// "MV_QueueWindow" on the thread that created it; post() sends WM_APP with the two arguments to that
// window, and the thread's message loop (the host's, or deliver() when nobody pumps) fires the event.
// The window class is registered with the first queue of the library and unregistered with the last.

#include "base/AsyncEventQueue.h"

#include <cstddef>
#include <cstdint>

#include <windows.h>

class WindowsAsyncEventQueue final : public AsyncEventQueue {
public:
    static constexpr const wchar_t* kWindowClass = L"MV_QueueWindow";

    // A queue owned by the calling thread. When the window cannot be created every post fails.
    // Thread: the owning thread.
    WindowsAsyncEventQueue();
    ~WindowsAsyncEventQueue() override;

    // PostMessage to the queue's window; false when the window is missing or the thread's message queue is
    // full. Thread: any.
    bool post(int argument, std::intptr_t pointerArgument) noexcept override;

    // Fires the posts waiting in the thread's message queue for this window, in posting order, without
    // touching other messages; for threads whose loop does not run (tools, tests). Thread: owning.
    std::size_t deliver() override;

    // deliver() on every live queue owned by the calling thread. Thread: any (acts on its own queues).
    static std::size_t deliverAllOwnedByThisThread();

    // Whether the window class is registered (a queue of the library is alive). Thread: any.
    static bool windowClassRegistered();

    HWND window() const noexcept { return window_; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);

    HWND window_ = nullptr;
    DWORD owner_ = 0;
};
