#pragma once
// Carries an event from any thread to the thread that owns the queue. post(a, b) may be called anywhere;
// later, on the owning thread, the queue stores (a, b) as its current arguments and fires `event` with
// the queue itself as sender; handlers read the arguments back from the queue. Events arrive in posting
// order, none merged or dropped; a post into a full queue fails and is lost (posting is best effort).

#include "base/NotifyEvent.h"

#include <cstddef>
#include <cstdint>

class AsyncEventQueue {
public:
    // Asks the owning thread to call deliver() soon. Called from whichever thread posts, so it must not
    // block or allocate (the plug-in adapter's hook asks the host for a main-thread callback).
    class WakeUpHook {
    public:
        virtual void wakeUp() noexcept = 0;

    protected:
        ~WakeUpHook() = default;
    };

    AsyncEventQueue() = default;
    AsyncEventQueue(const AsyncEventQueue&) = delete;
    AsyncEventQueue& operator=(const AsyncEventQueue&) = delete;
    virtual ~AsyncEventQueue() = default;

    // Queues (argument, pointerArgument) for delivery; false when it could not be queued.
    // Thread: any (never allocates, locks or waits).
    virtual bool post(int argument, std::intptr_t pointerArgument) noexcept = 0;

    // Fires the posted events that are waiting, in posting order; returns how many fired. Where the
    // system's message loop delivers on its own this does nothing. Thread: the owning thread.
    virtual std::size_t deliver() { return 0; }

    // The hook called when a post needs a delivery; null falls back to the library-wide default
    // (Platform::setDefaultWakeUp). Only meaningful where the host drives delivery. Thread: main.
    virtual void setWakeUp(WakeUpHook* hook) {}

    // The arguments of the event being delivered. Thread: the owning thread, inside a handler.
    int argument() const noexcept { return argument_; }
    std::intptr_t pointerArgument() const noexcept { return pointerArgument_; }

    // Fired once per delivered post, with this queue as sender. Thread: the owning thread.
    NotifyEvent event;

protected:
    // Stores the arguments and fires the event. Thread: the owning thread.
    void dispatch(int argument, std::intptr_t pointerArgument) {
        argument_ = argument;
        pointerArgument_ = pointerArgument;
        event.fire(this);
    }

private:
    int argument_ = 0;
    std::intptr_t pointerArgument_ = 0;
};
