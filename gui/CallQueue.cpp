#include "gui/CallQueue.h"

namespace gui {

// A bounded multi-producer queue: each slot's sequence number tells producers when it is free and the
// consumer when it is filled, so posting needs one compare-and-swap and no lock.

CallTarget::~CallTarget() {
    for (auto& q : queues_) {
        if (CallQueue* queue = q.load(std::memory_order_acquire)) queue->cancel(this);
    }
}

CallQueue::CallQueue(std::size_t capacity) {
    std::size_t n = 2;
    while (n < capacity)
        n <<= 1;
    slots_ = std::make_unique<Slot[]>(n);
    mask_ = n - 1;
    for (std::size_t i = 0; i < n; ++i) {
        slots_[i].sequence.store(i, std::memory_order_relaxed);
        slots_[i].target.store(nullptr, std::memory_order_relaxed);
    }
}

CallQueue::~CallQueue() = default;

bool CallQueue::post(CallTarget* target, std::int32_t a, std::int32_t b) {
    if (!target) return false;
    // Remember the queue in the target, so that its destruction voids its pending calls.
    for (auto& q : target->queues_) {
        CallQueue* expected = nullptr;
        if (q.load(std::memory_order_acquire) == this) break;
        if (q.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) break;
        if (expected == this) break;
    }
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos & mask_];
        const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                slot.target.store(target, std::memory_order_relaxed);
                slot.a = a;
                slot.b = b;
                slot.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false; // full
        } else {
            pos = head_.load(std::memory_order_relaxed);
        }
    }
}

std::size_t CallQueue::drain() {
    // Only what was queued when draining began runs now.
    const std::size_t end = head_.load(std::memory_order_acquire);
    std::size_t count = 0;
    while (tail_ != end) {
        Slot& slot = slots_[tail_ & mask_];
        if (slot.sequence.load(std::memory_order_acquire) != tail_ + 1) break; // still being written
        CallTarget* target = slot.target.exchange(nullptr, std::memory_order_relaxed);
        const std::int32_t a = slot.a, b = slot.b;
        slot.sequence.store(tail_ + mask_ + 1, std::memory_order_release);
        ++tail_;
        if (target) {
            target->call(a, b);
            ++count;
        }
    }
    return count;
}

void CallQueue::cancel(CallTarget* target) {
    const std::size_t end = head_.load(std::memory_order_acquire);
    for (std::size_t pos = tail_; pos != end; ++pos) {
        Slot& slot = slots_[pos & mask_];
        if (slot.sequence.load(std::memory_order_acquire) != pos + 1) continue; // not yet published
        CallTarget* expected = target;
        slot.target.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed);
    }
}

} // namespace gui
