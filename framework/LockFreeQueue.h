#pragma once
// Bounded lock-free queues that carry work between threads without locks or allocation.
//
// LockFreeQueue is a ring of cells, each with its own sequence number (the classic bounded
// multi-producer multi-consumer ring): a producer claims a slot by advancing the enqueue position
// with compare-and-swap, writes the item and then publishes it by storing the cell's sequence with
// release order; a consumer claims the next published cell the same way. Neither side ever waits: a
// full queue makes push return false, an empty (or not yet published) cell makes pop return false.
// All storage is allocated by the constructor.
//
// Thread contract:
// - push: any number of threads at once (main thread under the adapter lock, audio thread).
// - pop / clear: any number of threads at once; in this system only the audio thread consumes.
// - peek: single consumer only (the audio thread), never concurrently with another pop.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

template <typename T, std::size_t Capacity> class LockFreeQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static_assert(std::is_trivially_copyable_v<T>, "items are copied between threads");

public:
    // Allocates every cell. Thread: main.
    LockFreeQueue() : cells_(new Cell[Capacity]) {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    static constexpr std::size_t capacity() noexcept { return Capacity; }

    // Appends an item; false when the queue is full (the item is dropped). Thread: any.
    bool push(const T& item) noexcept {
        std::size_t pos = enqueuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & kMask];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
            if (diff == 0) {
                if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.item = item;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false; // the consumer has not freed this cell yet: full
            } else {
                pos = enqueuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    // Removes the oldest published item into `out`; false when there is none. Thread: any.
    bool pop(T& out) noexcept {
        std::size_t pos = dequeuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & kMask];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos + 1);
            if (diff == 0) {
                if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    out = cell.item;
                    cell.sequence.store(pos + Capacity, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = dequeuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    // Copies the oldest published item without removing it. Thread: the single consumer.
    bool peek(T& out) const noexcept {
        const std::size_t pos = dequeuePos_.load(std::memory_order_relaxed);
        const Cell& cell = cells_[pos & kMask];
        if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return false;
        out = cell.item;
        return true;
    }

    // Drops every published item. Thread: consumer.
    void clear() noexcept {
        T dummy;
        while (pop(dummy)) {
        }
    }

    // True when nothing is published at the head. Thread: consumer (a snapshot elsewhere).
    bool empty() const noexcept {
        T dummy;
        return !peek(dummy);
    }

private:
    static constexpr std::size_t kMask = Capacity - 1;

    struct Cell {
        std::atomic<std::size_t> sequence{0};
        T item{};
    };

    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::size_t> enqueuePos_{0};
    alignas(64) std::atomic<std::size_t> dequeuePos_{0};
};
