#pragma once
// Outgoing event queue of one plug-in instance: parameter values and gestures on their way to the host.
//
// Any thread may push (the main thread for editor edits, the audio thread for changes that come from the
// processor); only the host's process and flush calls drain it, and never at the same time. The queue is
// a multi-producer single-consumer linked FIFO of fixed 56-byte slots addressed by 32-bit indices; free
// slots sit on a lock-free stack whose head carries a change tag, so a slot that is popped and pushed
// again between a reader's load and its compare-and-swap cannot be mistaken for the one it saw.
//
// The pool starts at 1024 slots and doubles up to 65536. Growing allocates memory, so it happens only on
// threads other than the audio thread (the thread inside a vireo::AudioThreadScope): an audio-thread push
// that finds the pool empty drops the event instead of allocating. Growth takes a lock that only
// non-audio threads ever take.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ClapEventQueue {
public:
    // Largest event a slot holds: a parameter-value event (a gesture event takes 20 bytes).
    static constexpr uint32_t kSlotBytes = 56;
    static constexpr uint32_t kInitialSlots = 1024;
    static constexpr uint32_t kMaxSlots = 65536;

    // Allocates the first 1024 slots. Thread: main.
    ClapEventQueue();
    ~ClapEventQueue();
    ClapEventQueue(const ClapEventQueue&) = delete;
    ClapEventQueue& operator=(const ClapEventQueue&) = delete;

    // Copies an event of `size` bytes (at most kSlotBytes) to the back of the queue. Returns false when the
    // event was dropped (too large, or no free slot and growth impossible or not allowed on this thread).
    // Thread: any.
    bool push(const void* event, uint32_t size) noexcept;

    // Hands every queued event to fn(const void* event) in first-in-first-out order; each slot is back in
    // the pool before fn sees the next one. Events pushed while draining may or may not be included.
    // Thread: the consumer (process or flush), one call at a time.
    template <class F> void drain(F&& fn) noexcept {
        alignas(8) unsigned char copy[kSlotBytes];
        beginDrain();
        for (uint32_t i = popQueued(); i != kNull; i = popQueued()) {
            Slot& s = slot(i);
            for (uint32_t b = 0; b < kSlotBytes; ++b)
                copy[b] = s.bytes[b];
            pushFree(i);
            fn(static_cast<const void*>(copy));
        }
        endDrain();
    }

    // Slots in the pool now. Thread: any.
    uint32_t capacity() const noexcept { return capacity_.load(std::memory_order_acquire); }
    // Events dropped since creation. Thread: any.
    uint32_t droppedCount() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t kNull = 0xFFFFFFFFu;
    static constexpr uint32_t kStub = 0xFFFFFFFEu;
    static constexpr uint32_t kChunkSlots = 1024;
    static constexpr uint32_t kMaxChunks = 64;

    struct Slot {
        std::atomic<uint32_t> next{kNull};     // queue link
        std::atomic<uint32_t> freeNext{kNull}; // free-stack link
        alignas(8) unsigned char bytes[kSlotBytes] = {};
    };

    Slot& slot(uint32_t index) noexcept {
        if (index == kStub) return stub_;
        return chunks_[index / kChunkSlots].load(std::memory_order_acquire)[index % kChunkSlots];
    }

    uint32_t popFree() noexcept;
    void pushFree(uint32_t index) noexcept;
    uint32_t popQueued() noexcept;
    void link(uint32_t index) noexcept;
    bool grow() noexcept;
    void beginDrain() noexcept;
    void endDrain() noexcept;

    static uint64_t pack(uint32_t index, uint32_t tag) noexcept { return (uint64_t(tag) << 32) | index; }
    static uint32_t indexOf(uint64_t word) noexcept { return uint32_t(word); }
    static uint32_t tagOf(uint64_t word) noexcept { return uint32_t(word >> 32); }

    std::array<std::atomic<Slot*>, kMaxChunks> chunks_{};
    std::atomic<uint32_t> chunkCount_{0};
    std::atomic<uint32_t> capacity_{0};
    std::atomic<uint64_t> freeHead_;
    std::atomic<uint32_t> head_; // last linked slot; producers exchange it
    uint32_t tail_;              // consumer's cursor
    Slot stub_;
    std::atomic<uint32_t> dropped_{0};
    std::atomic<bool> draining_{false};
    std::mutex growMutex_;
};
