#include "host/ClapEventQueue.h"

#include "base/Check.h"

#include <cstring>
#include <new>

ClapEventQueue::ClapEventQueue() : freeHead_(pack(kNull, 0)), head_(kStub), tail_(kStub) {
    // The first chunk is allocated here, where allocation is allowed whatever thread we are on.
    std::lock_guard<std::mutex> guard(growMutex_);
    grow();
}

ClapEventQueue::~ClapEventQueue() {
    for (auto& c : chunks_)
        delete[] c.load(std::memory_order_relaxed);
}

bool ClapEventQueue::push(const void* event, uint32_t size) noexcept {
    if (event == nullptr || size == 0 || size > kSlotBytes) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    uint32_t index = popFree();
    if (index == kNull && !vireo::AudioThreadScope::active()) {
        std::lock_guard<std::mutex> guard(growMutex_);
        index = popFree(); // another thread may have grown the pool meanwhile
        if (index == kNull && grow()) index = popFree();
    }
    if (index == kNull) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Slot& s = slot(index);
    std::memcpy(s.bytes, event, size);
    if (size < kSlotBytes) std::memset(s.bytes + size, 0, kSlotBytes - size);
    link(index);
    return true;
}

uint32_t ClapEventQueue::popFree() noexcept {
    uint64_t head = freeHead_.load(std::memory_order_acquire);
    while (indexOf(head) != kNull) {
        // The slot may be taken and relinked by another thread before our exchange; then the tag differs
        // and the exchange fails, so the possibly stale link read here is never installed.
        const uint32_t next = slot(indexOf(head)).freeNext.load(std::memory_order_relaxed);
        if (freeHead_.compare_exchange_weak(head, pack(next, tagOf(head) + 1), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            return indexOf(head);
    }
    return kNull;
}

void ClapEventQueue::pushFree(uint32_t index) noexcept {
    Slot& s = slot(index);
    uint64_t head = freeHead_.load(std::memory_order_relaxed);
    do {
        s.freeNext.store(indexOf(head), std::memory_order_relaxed);
    } while (!freeHead_.compare_exchange_weak(head, pack(index, tagOf(head) + 1), std::memory_order_release,
                                              std::memory_order_relaxed));
}

void ClapEventQueue::link(uint32_t index) noexcept {
    slot(index).next.store(kNull, std::memory_order_relaxed);
    const uint32_t prev = head_.exchange(index, std::memory_order_acq_rel);
    slot(prev).next.store(index, std::memory_order_release);
}

uint32_t ClapEventQueue::popQueued() noexcept {
    uint32_t tail = tail_;
    uint32_t next = slot(tail).next.load(std::memory_order_acquire);
    if (tail == kStub) {
        if (next == kNull) return kNull;
        tail_ = tail = next;
        next = slot(tail).next.load(std::memory_order_acquire);
    }
    if (next != kNull) {
        tail_ = next;
        return tail;
    }
    // `tail` is the last linked slot unless a producer has exchanged the head but not linked yet; then we
    // leave it for the next drain rather than wait.
    if (tail != head_.load(std::memory_order_acquire)) return kNull;
    link(kStub);
    next = slot(tail).next.load(std::memory_order_acquire);
    if (next != kNull) {
        tail_ = next;
        return tail;
    }
    return kNull;
}

bool ClapEventQueue::grow() noexcept {
    const uint32_t have = chunkCount_.load(std::memory_order_relaxed);
    if (have >= kMaxChunks) return false;
    const uint32_t add = have == 0 ? 1 : (have < kMaxChunks - have ? have : kMaxChunks - have);
    uint32_t added = 0;
    for (; added < add; ++added) {
        Slot* chunk = new (std::nothrow) Slot[kChunkSlots];
        if (chunk == nullptr) break;
        chunks_[have + added].store(chunk, std::memory_order_release);
    }
    if (added == 0) return false;
    chunkCount_.store(have + added, std::memory_order_relaxed);
    capacity_.store((have + added) * kChunkSlots, std::memory_order_release);
    // Publish the new slots last, so a thread that pops one also sees its chunk pointer.
    for (uint32_t i = (have + added) * kChunkSlots; i-- > have * kChunkSlots;)
        pushFree(i);
    return true;
}

void ClapEventQueue::beginDrain() noexcept {
    [[maybe_unused]] const bool wasDraining = draining_.exchange(true, std::memory_order_acquire);
    VIREO_CHECK(!wasDraining); // process and flush never overlap
}

void ClapEventQueue::endDrain() noexcept {
    draining_.store(false, std::memory_order_release);
}
