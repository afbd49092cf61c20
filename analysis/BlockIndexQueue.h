#pragma once
// A lock-free first-in first-out queue of block indices, sized once on the main thread for every block
// of a pool, so no push can ever find it full and neither side ever allocates, locks or waits.
//
// Method: a ring of cells, each with its own sequence number (the bounded multi-producer
// multi-consumer ring). A pusher claims a cell by advancing the enqueue position with compare-and-swap,
// stores the index and publishes the cell with a release store of its sequence; a popper claims the next
// published cell the same way. Both the audio thread (filling blocks, taking back the oldest block when
// the pool runs dry) and the main thread (collecting and returning blocks) push and pop, so both ends
// are multi-threaded. A cell claimed but not yet published reads as "empty" to a popper, which then
// simply returns false; nothing spins on another thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class BlockIndexQueue {
public:
    BlockIndexQueue() = default;
    BlockIndexQueue(const BlockIndexQueue&) = delete;
    BlockIndexQueue& operator=(const BlockIndexQueue&) = delete;

    // Makes room for at least `capacity` indices (rounded up to a power of two) and empties the queue.
    // Thread: main, while neither end is in use.
    void allocate(std::size_t capacity) {
        std::size_t n = 2;
        while (n < capacity)
            n <<= 1;
        cells_ = std::make_unique<Cell[]>(n);
        mask_ = n - 1;
        for (std::size_t i = 0; i < n; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
        enqueuePos_.store(0, std::memory_order_relaxed);
        dequeuePos_.store(0, std::memory_order_relaxed);
    }

    std::size_t capacity() const noexcept { return cells_ ? mask_ + 1 : 0; }

    // Appends an index; false only when the queue is full (never, when sized for the pool). Thread: any.
    bool push(uint32_t index) noexcept {
        if (!cells_) return false;
        std::size_t pos = enqueuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
            if (diff == 0) {
                if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.index = index;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = enqueuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    // Removes the oldest published index; false when there is none. Thread: any.
    bool pop(uint32_t& out) noexcept {
        if (!cells_) return false;
        std::size_t pos = dequeuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos + 1);
            if (diff == 0) {
                if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    out = cell.index;
                    cell.sequence.store(pos + mask_ + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = dequeuePos_.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct Cell {
        std::atomic<std::size_t> sequence{0};
        uint32_t index = 0;
    };

    std::unique_ptr<Cell[]> cells_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<std::size_t> enqueuePos_{0};
    alignas(64) std::atomic<std::size_t> dequeuePos_{0};
};
