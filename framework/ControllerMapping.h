#pragma once
// Which MIDI controller moves which parameter: 128 entries, one per controller number 0 to 127, each a
// parameter index, -1 (unassigned) or, from 0x100000 upward, an extra target a product may register
// (entry - 0x100000 is the target's position). A target is meant to sit on at most one controller; MIDI
// learn (assign) keeps it so.
//
// One mapping per loaded library (module-wide, edited on the main thread by MIDI learn and kept in the
// file "MidiControllerMap.mvm", see MidiControllerMapFile) and a private copy inside every processor,
// which the audio thread reads entry by entry without a lock. The copy is refreshed from the module's
// mapping through the 520-byte file layout, under the host adapter's lock.
//
// 520-byte layout, little-endian: "MVCM", version (32-bit, written as 1, read but not tested), then the
// 128 entries as 32-bit signed integers.

#include "base/NotifyEvent.h"
#include "base/UpdatedObject.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class ControllerMapping : public UpdatedObject {
public:
    static constexpr int kControllers = 128;
    static constexpr int32_t kUnassigned = -1;
    static constexpr int32_t kExtraTargetBase = 0x100000;
    static constexpr int32_t kVersion = 1;
    static constexpr std::size_t kLayoutBytes = 8 + 4 * kControllers; // 520
    using Layout = std::array<uint8_t, kLayoutBytes>;

    // Every entry unassigned. Thread: main.
    ControllerMapping();
    ~ControllerMapping() override;

    // The entry of a controller; -1 for a controller number outside 0..127. Thread: any (one atomic
    // read, so the audio thread may read while the main thread refreshes a copy).
    int32_t entry(int controller) const noexcept {
        if (controller < 0 || controller >= kControllers) return kUnassigned;
        return entries_[size_t(controller)].load(std::memory_order_relaxed);
    }

    // Sets one entry; a change marks the mapping modified and is announced (once per batch). Thread: main.
    void setEntry(int controller, int32_t target);
    // The first controller whose entry is target, or -1. Thread: main.
    int controllerOf(int32_t target) const noexcept;
    // MIDI learn: puts target on controller. Nothing happens when the controller already holds it;
    // otherwise the first controller that held the target is cleared and the controller's entry becomes
    // the target (whatever it held before is unassigned). Controller -1 only removes the target's
    // assignment; other controller numbers outside 0..127 do nothing. Thread: main.
    void assign(int controller, int32_t target);
    // Every entry -1. Thread: main.
    void clearAll();

    // Set by every change; cleared when the mapping is loaded or saved. Thread: main.
    bool modified() const noexcept { return modified_; }
    void setModified(bool modified) noexcept { modified_ = modified; }

    // Fired after a batch of changes. Thread: main.
    NotifyEvent changed;

    // The 520-byte layout of the current entries. Thread: main.
    void toLayout(Layout& out) const noexcept;
    // Takes all 128 entries from the layout, or nothing: false (mapping unchanged) when there are fewer
    // than 520 bytes or the magic is not "MVCM". Bytes beyond 520 are ignored. Thread: main.
    bool fromLayout(const uint8_t* data, std::size_t size);
    // Makes this mapping equal to other through the file layout (the processor's copy). Thread: main.
    void copyFrom(const ControllerMapping& other);

protected:
    void update() override;

private:
    std::array<std::atomic<int32_t>, kControllers> entries_;
    bool modified_ = false;
};
