#pragma once
// A fixed-capacity lock-free queue of calls (a target and two 32-bit arguments) that any thread may post
// and the editor thread drains. A full queue refuses the post. Targets cancel their pending calls when
// destroyed (on the editor thread), so a drained call never reaches a deleted target.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace gui {

class CallQueue;

// The receiver of posted calls. Thread: call() runs on the draining thread (the editor thread).
class CallTarget {
public:
    virtual ~CallTarget();
    virtual void call(std::int32_t a, std::int32_t b) = 0;

private:
    friend class CallQueue;
    // Queues that may hold calls for this target (set on post; cleared with the queue).
    std::atomic<CallQueue*> queues_[2] = {nullptr, nullptr};
};

class CallQueue {
public:
    // capacity is rounded up to a power of two (at least 2).
    explicit CallQueue(std::size_t capacity = 1024);
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Thread: any. False when the queue is full (the call is dropped) or target is null. Never allocates,
    // never blocks.
    bool post(CallTarget* target, std::int32_t a, std::int32_t b);
    // Runs the queued calls in posting order; calls posted while draining run in the next drain. Returns
    // how many ran. Thread: the one consumer (the editor thread, or the render thread under the window
    // lock).
    std::size_t drain();
    // Voids every queued call for target. Thread: the consumer.
    void cancel(CallTarget* target);
    std::size_t capacity() const noexcept { return mask_ + 1; }

private:
    struct Slot {
        std::atomic<std::size_t> sequence;
        std::atomic<CallTarget*> target;
        std::int32_t a;
        std::int32_t b;
    };
    std::unique_ptr<Slot[]> slots_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> head_{0}; // next slot to fill
    alignas(64) std::size_t tail_ = 0;             // next slot to drain
};

} // namespace gui
