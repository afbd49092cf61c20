#pragma once
// AsyncEventQueue on the Windows message loop: each queue owns a hidden message-only window of the class
// "MV_QueueWindow" on the thread that created it; post() sends WM_APP with the two arguments to that
// window, and the thread's message loop (the host's, or deliver() when nobody pumps) fires the event.
// The window class is registered with the first queue of the library and unregistered with the last.
// Where a wake-up hook is installed (the plug-in adapter's asks the host for a main-thread callback),
// a post also wakes the owning thread through it, so delivery does not depend on who pumps messages: the
// host's loop or deliver(), whichever runs first, fires each post once.

#include "base/AsyncEventQueue.h"

#include <atomic>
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

    void setWakeUp(WakeUpHook* hook) override;

    // The hook used by queues without their own. Thread: main.
    static void setDefaultWakeUp(WakeUpHook* hook);

    // deliver() on every live queue owned by the calling thread. Thread: any (acts on its own queues).
    static std::size_t deliverAllOwnedByThisThread();

    // Whether the window class is registered (a queue of the library is alive). Thread: any.
    static bool windowClassRegistered();

    HWND window() const noexcept { return window_; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    void wake() noexcept;

    HWND window_ = nullptr;
    DWORD owner_ = 0;
    std::atomic<bool> wakePending_{false};
    std::atomic<WakeUpHook*> wakeUp_{nullptr};
};
