#pragma once
// A lock-free single-slot mailbox that brings an object built on the main thread to the audio thread,
// with a return path for the objects the audio thread no longer uses (deleted on the main thread).
//
//     main:  handover.post(std::make_unique<T>(...));
//     audio: current = handover.exchange(current);   // at a block start
//     main:  handover.collect();                      // later, e.g. on the next request
//
// Objects that allocate when built (kernels, response caches) thus never allocate or free on the audio
// thread, and the audio thread never waits for the main thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

#include "base/Check.h"

template <class T> class Handover {
public:
    static constexpr std::size_t kRetiredSlots = 4;

    Handover() = default;
    // Deletes anything still in the slots. Thread: main, after the audio thread stopped using it.
    ~Handover() {
        delete incoming_.exchange(nullptr);
        collect();
    }
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;

    // Offers an object; one not yet taken is replaced (and deleted). Thread: main.
    void post(std::unique_ptr<T> object) {
        VIREO_MAIN_THREAD();
        // An object the audio thread has not taken yet can no longer be taken after the exchange.
        delete incoming_.exchange(object.release(), std::memory_order_acq_rel);
    }
    // The object posted last, or null. The caller owns it until it retires it. Thread: audio.
    T* take() noexcept {
        if (incoming_.load(std::memory_order_relaxed) == nullptr) return nullptr;
        return incoming_.exchange(nullptr, std::memory_order_acq_rel);
    }
    // Gives an object back for deletion on the main thread; false (keep it, try again later) when every
    // return slot is full. Null is accepted. Thread: audio.
    bool retire(T* object) noexcept {
        if (!object) return true;
        // Only the audio thread fills slots and only the main thread empties them.
        for (auto& slot : retired_) {
            if (slot.load(std::memory_order_acquire) == nullptr) {
                slot.store(object, std::memory_order_release);
                return true;
            }
        }
        return false;
    }
    // True when a retire would succeed. Thread: audio.
    bool canRetire() const noexcept {
        for (const auto& slot : retired_)
            if (slot.load(std::memory_order_acquire) == nullptr) return true;
        return false;
    }
    // The object to use from now on: the posted one, with `current` retired, when there is one and a
    // return slot is free; otherwise `current`. Thread: audio.
    T* exchange(T* current) noexcept {
        if (!pending() || !canRetire()) return current;
        T* next = take();
        if (!next) return current;
        retire(current); // a slot is free: only this thread fills them
        return next;
    }
    // Deletes the retired objects. Thread: main.
    void collect() {
        VIREO_MAIN_THREAD();
        for (auto& slot : retired_)
            delete slot.exchange(nullptr, std::memory_order_acq_rel);
    }
    bool pending() const noexcept { return incoming_.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<T*> incoming_{nullptr};
    std::array<std::atomic<T*>, kRetiredSlots> retired_{};
};
