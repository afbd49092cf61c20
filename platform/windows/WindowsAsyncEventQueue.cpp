/*
 * Each queue adds itself to a process-wide list under a mutex, the first one registering the
 * window class, then makes a message-only window whose user data points back at the queue so
 * windowProcedure can route WM_APP to dispatch(). post() may run on any thread: it puts a WM_APP
 * on that window and then wakes the owner through a hook, at most once until deliver() clears
 * wakePending_. deliver() drains only this window's WM_APP messages. deliverAllOwnedByThisThread()
 * copies the calling thread's queues out of the list and checks each one again before delivering.
 */
#include "platform/windows/WindowsAsyncEventQueue.h"

#include "base/Check.h"
#include "platform/windows/WindowsModule.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Used by queues whose own wakeUp_ is null; atomic because one thread sets it while posting
// threads read it.
std::atomic<AsyncEventQueue::WakeUpHook*> defaultWakeUp{nullptr};

// Live queues and the class registration count. Touched on creation, destruction and deliver-all only
// (never by post), so a mutex is fine here.
struct LiveQueues {
    std::mutex mutex;
    std::vector<WindowsAsyncEventQueue*> queues;
    ATOM windowClass = 0;
};

// A function-local static, built on first use, so a queue made during static initialisation still
// finds the list ready.
LiveQueues& liveQueues() {
    static LiveQueues live;
    return live;
}

// Lets deliverAllOwnedByThisThread skip a queue that an earlier queue's handler destroyed after
// the snapshot was taken.
bool isLive(WindowsAsyncEventQueue* queue) {
    LiveQueues& live = liveQueues();
    std::lock_guard<std::mutex> guard(live.mutex);
    return std::find(live.queues.begin(), live.queues.end(), queue) != live.queues.end();
}

} // namespace

WindowsAsyncEventQueue::WindowsAsyncEventQueue() : owner_(GetCurrentThreadId()) {
    const HINSTANCE instance = WindowsModule::handle();
    {
        LiveQueues& live = liveQueues();
        std::lock_guard<std::mutex> guard(live.mutex);
        // The class is registered only while no queue is alive, so creating queues one after
        // another registers it once.
        if (live.queues.empty() && live.windowClass == 0) {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = &WindowsAsyncEventQueue::windowProcedure;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = kWindowClass;
            live.windowClass = RegisterClassExW(&windowClass);
        }
        // Added even when the window below cannot be made, so the destructor's removal and the
        // class unregistration stay balanced.
        live.queues.push_back(this);
    }
    // HWND_MESSAGE makes a message-only window that is never shown; it belongs to the calling
    // thread, so its posts reach that thread's message queue.
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    // Until this is set, windowProcedure reads 0 for the queue and drops WM_APP; other messages go
    // to DefWindowProcW.
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WindowsAsyncEventQueue::~WindowsAsyncEventQueue() {
    // DestroyWindow has to come from the thread that created the window.
    VIREO_CHECK(GetCurrentThreadId() == owner_);
    // Posts still waiting for the window are discarded with it.
    if (window_) DestroyWindow(window_);
    LiveQueues& live = liveQueues();
    std::lock_guard<std::mutex> guard(live.mutex);
    live.queues.erase(std::remove(live.queues.begin(), live.queues.end(), this), live.queues.end());
    // The last queue out unregisters the class and resets windowClass, so a later queue registers
    // it again.
    if (live.queues.empty() && live.windowClass != 0) {
        UnregisterClassW(kWindowClass, WindowsModule::handle());
        live.windowClass = 0;
    }
}

bool WindowsAsyncEventQueue::post(int argument, std::intptr_t pointerArgument) noexcept {
    if (!window_) return false;
    // The argument goes through unsigned on the way in and back out in windowProcedure, so
    // negative values survive: -1 travels as 0xFFFFFFFF and arrives as -1.
    if (!PostMessageW(window_, WM_APP, static_cast<WPARAM>(static_cast<unsigned>(argument)),
                      static_cast<LPARAM>(pointerArgument)))
        return false;
    // Woken only after a successful post, so the woken thread finds the message waiting.
    wake();
    return true;
}

void WindowsAsyncEventQueue::wake() noexcept {
    // The queue's own hook wins over the default; with neither, delivery waits for whoever pumps
    // the thread's messages.
    WakeUpHook* hook = wakeUp_.load(std::memory_order_acquire);
    if (!hook) hook = defaultWakeUp.load(std::memory_order_acquire);
    if (!hook) return;
    // One wake-up per delivery round: later posts ride on the pending one.
    if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
    hook->wakeUp();
}

void WindowsAsyncEventQueue::setWakeUp(WakeUpHook* hook) {
    wakeUp_.store(hook, std::memory_order_release);
}

void WindowsAsyncEventQueue::setDefaultWakeUp(WakeUpHook* hook) {
    defaultWakeUp.store(hook, std::memory_order_release);
}

LRESULT CALLBACK WindowsAsyncEventQueue::windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_APP) {
        // The queue pointer that the constructor stored in the window's user data.
        auto* queue = reinterpret_cast<WindowsAsyncEventQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (queue) queue->dispatch(static_cast<int>(static_cast<unsigned>(w)), static_cast<std::intptr_t>(l));
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

std::size_t WindowsAsyncEventQueue::deliver() {
    VIREO_CHECK(GetCurrentThreadId() == owner_);
    // Cleared before draining: a post that lands after this point wakes the thread again.
    wakePending_.store(false, std::memory_order_release);
    std::size_t delivered = 0;
    MSG message;
    // Only this window's WM_APP messages: the thread's other messages stay for its own loop. A handler
    // may destroy this queue's window; the next peek then finds nothing.
    const HWND window = window_;
    // Filtering on this window and on the range WM_APP..WM_APP removes posts in posting order;
    // DispatchMessageW calls windowProcedure, which runs dispatch(). Posts made by handlers during
    // the loop are delivered in this same round.
    while (window && PeekMessageW(&message, window, WM_APP, WM_APP, PM_REMOVE)) {
        DispatchMessageW(&message);
        ++delivered;
    }
    return delivered;
}

std::size_t WindowsAsyncEventQueue::deliverAllOwnedByThisThread() {
    // The list is copied under the lock and delivered without it, so handlers can create or
    // destroy queues (which take the mutex) without deadlocking.
    std::vector<WindowsAsyncEventQueue*> mine;
    {
        LiveQueues& live = liveQueues();
        std::lock_guard<std::mutex> guard(live.mutex);
        for (WindowsAsyncEventQueue* queue : live.queues)
            if (queue->owner_ == GetCurrentThreadId()) mine.push_back(queue);
    }
    std::size_t delivered = 0;
    for (WindowsAsyncEventQueue* queue : mine)
        if (isLive(queue)) delivered += queue->deliver();
    return delivered;
}

bool WindowsAsyncEventQueue::windowClassRegistered() {
    LiveQueues& live = liveQueues();
    std::lock_guard<std::mutex> guard(live.mutex);
    return live.windowClass != 0;
}
