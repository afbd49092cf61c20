#include "platform/linux/LinuxAsyncEventQueue.h"

#include "base/Check.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::atomic<AsyncEventQueue::WakeUpHook*> defaultWakeUp{nullptr};

// Live queues, so a host callback can deliver every queue of its thread. Touched only on creation,
// destruction and delivery (never by post), so a mutex is fine here.
struct LiveQueues {
    std::mutex mutex;
    std::vector<LinuxAsyncEventQueue*> queues;
};

LiveQueues& liveQueues() {
    static LiveQueues live;
    return live;
}

bool isLive(LinuxAsyncEventQueue* queue) {
    LiveQueues& live = liveQueues();
    std::lock_guard<std::mutex> guard(live.mutex);
    return std::find(live.queues.begin(), live.queues.end(), queue) != live.queues.end();
}

std::size_t roundUpToPowerOfTwo(std::size_t n) {
    std::size_t size = 2;
    while (size < n)
        size <<= 1;
    return size;
}

} // namespace

LinuxAsyncEventQueue::LinuxAsyncEventQueue(std::size_t capacity)
    : cells_(new Cell[roundUpToPowerOfTwo(capacity)]), mask_(roundUpToPowerOfTwo(capacity) - 1),
      owner_(std::this_thread::get_id()) {
    for (std::size_t i = 0; i <= mask_; ++i) {
        cells_[i].sequence.store(i, std::memory_order_relaxed);
        cells_[i].argument = 0;
        cells_[i].pointerArgument = 0;
    }
    LiveQueues& live = liveQueues();
    std::lock_guard<std::mutex> guard(live.mutex);
    live.queues.push_back(this);
}

LinuxAsyncEventQueue::~LinuxAsyncEventQueue() {
    VIREO_CHECK(std::this_thread::get_id() == owner_);
    LiveQueues& live = liveQueues();
    std::lock_guard<std::mutex> guard(live.mutex);
    live.queues.erase(std::remove(live.queues.begin(), live.queues.end(), this), live.queues.end());
}

bool LinuxAsyncEventQueue::post(int argument, std::intptr_t pointerArgument) noexcept {
    // Bounded ring with a sequence number per cell: a producer claims a cell by advancing the enqueue
    // position, fills it, then publishes it by its sequence number. A cell whose sequence lags one lap
    // behind means the ring is full.
    std::size_t position = enqueuePosition_.load(std::memory_order_relaxed);
    Cell* cell = nullptr;
    for (;;) {
        cell = &cells_[position & mask_];
        const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position);
        if (difference == 0) {
            if (enqueuePosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        } else if (difference < 0) {
            return false;
        } else {
            position = enqueuePosition_.load(std::memory_order_relaxed);
        }
    }
    cell->argument = argument;
    cell->pointerArgument = pointerArgument;
    cell->sequence.store(position + 1, std::memory_order_release);
    wake();
    return true;
}

void LinuxAsyncEventQueue::wake() noexcept {
    WakeUpHook* hook = wakeUp_.load(std::memory_order_acquire);
    if (!hook) hook = defaultWakeUp.load(std::memory_order_acquire);
    // Without a hook nothing is marked pending, so the first post after a hook is installed wakes.
    if (!hook) return;
    // One wake-up per delivery round: later posts ride on the pending one.
    if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
    hook->wakeUp();
}

bool LinuxAsyncEventQueue::pop(int& argument, std::intptr_t& pointerArgument) noexcept {
    Cell& cell = cells_[dequeuePosition_ & mask_];
    const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
    if (sequence != dequeuePosition_ + 1) return false; // empty, or the next post is not published yet
    argument = cell.argument;
    pointerArgument = cell.pointerArgument;
    cell.sequence.store(dequeuePosition_ + mask_ + 1, std::memory_order_release);
    ++dequeuePosition_;
    return true;
}

std::size_t LinuxAsyncEventQueue::deliver() {
    VIREO_CHECK(std::this_thread::get_id() == owner_);
    if (delivering_) return 0; // re-entered from a handler: the outer call goes on delivering
    delivering_ = true;
    // Cleared before draining: a post that lands after this point wakes the thread again.
    wakePending_.store(false, std::memory_order_release);
    std::size_t delivered = 0;
    int argument = 0;
    std::intptr_t pointerArgument = 0;
    while (delivered <= mask_ && pop(argument, pointerArgument)) {
        ++delivered;
        dispatch(argument, pointerArgument);
    }
    delivering_ = false;
    if (delivered > mask_) wake(); // more than one ring's worth: let the host call again
    return delivered;
}

void LinuxAsyncEventQueue::setWakeUp(WakeUpHook* hook) {
    wakeUp_.store(hook, std::memory_order_release);
}

void LinuxAsyncEventQueue::setDefaultWakeUp(WakeUpHook* hook) {
    defaultWakeUp.store(hook, std::memory_order_release);
}

std::size_t LinuxAsyncEventQueue::deliverAllOwnedByThisThread() {
    std::vector<LinuxAsyncEventQueue*> mine;
    {
        LiveQueues& live = liveQueues();
        std::lock_guard<std::mutex> guard(live.mutex);
        for (LinuxAsyncEventQueue* queue : live.queues)
            if (queue->owner_ == std::this_thread::get_id()) mine.push_back(queue);
    }
    std::size_t delivered = 0;
    // A handler may destroy any queue of this thread; only queues still alive are visited.
    for (LinuxAsyncEventQueue* queue : mine)
        if (isLive(queue)) delivered += queue->deliver();
    return delivered;
}
