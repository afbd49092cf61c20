#pragma once
// AsyncEventQueue for a plug-in without a message loop of its own: a post goes into a fixed-capacity
// lock-free multi-producer single-consumer ring and wakes the owning thread through a hook (the plug-in
// adapter's hook asks the host for a main-thread callback, where the adapter calls deliver()).

#include "base/AsyncEventQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

class LinuxAsyncEventQueue final : public AsyncEventQueue {
public:
    static constexpr std::size_t kDefaultCapacity = 1024;

    // A queue owned by the calling thread; capacity is rounded up to a power of two (at least 2).
    // Thread: the owning thread.
    explicit LinuxAsyncEventQueue(std::size_t capacity = kDefaultCapacity);
    ~LinuxAsyncEventQueue() override;

    // Never allocates, locks or waits; false when the queue is full. Thread: any.
    bool post(int argument, std::intptr_t pointerArgument) noexcept override;

    // Fires the posted events in posting order, at most one queue's capacity per call (events posted by
    // the handlers themselves beyond that wake the thread again). A handler may post to or destroy other
    // queues, but must not destroy the queue that is delivering. Thread: the owning thread.
    std::size_t deliver() override;

    void setWakeUp(WakeUpHook* hook) override;

    // The hook used by queues without their own. Thread: main.
    static void setDefaultWakeUp(WakeUpHook* hook);

    // deliver() on every live queue owned by the calling thread. Thread: any (acts on its own queues).
    static std::size_t deliverAllOwnedByThisThread();

    std::size_t capacity() const noexcept { return mask_ + 1; }

private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        int argument;
        std::intptr_t pointerArgument;
    };

    bool pop(int& argument, std::intptr_t& pointerArgument) noexcept;
    void wake() noexcept;

    std::unique_ptr<Cell[]> cells_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> enqueuePosition_{0};
    alignas(64) std::size_t dequeuePosition_ = 0;
    std::atomic<bool> wakePending_{false};
    std::atomic<WakeUpHook*> wakeUp_{nullptr};
    std::thread::id owner_;
    bool delivering_ = false;
};
