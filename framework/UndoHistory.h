#pragma once
// Undo and redo, A/B compare: two stores of complete instance states, built from one snapshot format
// and one snapshot list. The model owns both; the editor decides when a step is recorded (the end of a
// gesture that changed something, a typed value, a loaded preset, ...) and drives undo, redo, the A/B
// switch and copy. Host automation, MIDI control changes and state restores by the host record nothing.
//
// A snapshot holds the label, the current-preset record (name, path, "Modified"), the A/B index that was
// current, the plain value of every parameter, the editor list and the custom settings. Restoring one
// sets every parameter inside one change group with flags 0 and asks for the processor's first reset, so
// the host hears every value and the processor is resynchronised once.
//
// The stores are not part of the instance state: a new or restored instance starts with empty stores
// and takes its first snapshots when the editor opens (GenericPlugin::initializeSnapshots).
//
// Threads: main.

#include "framework/GenericPlugin.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct GenericPlugin::Snapshot {
    bool empty = true;
    std::string label; // "Initial state" for the first state of the undo history
    std::string presetName;
    std::string presetPath;
    bool presetModified = false;
    int32_t compareIndex = 0;
    std::vector<float> values; // plain values in index order
    std::vector<uint8_t> editorList;
    std::map<std::string, std::string> customSettings;
};

class GenericPlugin::SnapshotList {
public:
    SnapshotList(GenericPlugin& owner, int slots);

    int size() const noexcept { return int(slots_.size()); }
    // The slot's snapshot (an empty one for a slot out of range).
    const Snapshot& at(int slot) const noexcept;
    // Takes the model's current state into the slot.
    void store(int slot, const std::string& label);
    // Puts the slot's state back into the model; an empty slot changes nothing.
    void restore(int slot);

private:
    GenericPlugin& owner_;
    std::vector<Snapshot> slots_;
};

class GenericPlugin::CompareStates {
public:
    static constexpr int kA = 0;
    static constexpr int kB = 1;

    explicit CompareStates(GenericPlugin& owner);

    // 0 (A) or 1 (B).
    int32_t currentIndex() const noexcept { return current_; }
    // Enables the copy button.
    bool changedSinceCopy() const noexcept { return changedSinceCopy_; }
    void setChangedSinceCopy(bool changed) noexcept { changedSinceCopy_ = changed; }
    bool initialised() const noexcept { return initialised_; }
    SnapshotList& snapshots() noexcept { return snapshots_; }

    // Makes index current, first storing the current state into the slot being left.
    void switchTo(int32_t index);
    // Switches to the other slot, restores it and records that as an undo step (the changed-since-copy
    // flag is left as it was).
    void toggle();
    // Stores the current state into the slot that is not current (A and B are then equal) and clears
    // the changed-since-copy flag.
    void copy();
    // Editor start: stores the current state into the current slot and copies it, once.
    void initialise();

private:
    GenericPlugin& owner_;
    int32_t current_ = kA;
    bool changedSinceCopy_ = false;
    bool initialised_ = false;
    SnapshotList snapshots_;
};

class GenericPlugin::UndoHistory {
public:
    static constexpr int kSlots = 100;
    static constexpr int32_t kMaxUndo = 99;
    static constexpr const char* kInitialLabel = "Initial state";

    explicit UndoHistory(GenericPlugin& owner);

    int32_t undoCount() const noexcept { return undoCount_; }
    int32_t redoCount() const noexcept { return redoCount_; }
    // The ring slot that holds the current (newest reachable) state.
    int32_t position() const noexcept { return position_; }
    bool canUndo() const noexcept { return undoCount_ > 0; }
    bool canRedo() const noexcept { return redoCount_ > 0; }
    SnapshotList& snapshots() noexcept { return snapshots_; }

    // Editor start: when the history is completely empty, the current state becomes slot 0 with the
    // label "Initial state".
    void initialise();
    // Records the current state as a new step (parameter: the index the step is about, or -1). Clears
    // the redo steps; at most 99 steps can be undone, older states are overwritten silently. Sets the
    // changed-since-copy flag unless touchCompare is false (an A/B toggle).
    void record(int parameter, bool touchCompare = true);
    // The gesture-end rule: records a step only when the current values differ from the newest state
    // (another count, or a value further than 1.1920929e-7 away). Returns whether it recorded.
    bool recordIfChanged(int parameter);
    // Steps back or forward; nothing while the count is 0. The A/B index follows the restored state.
    void undo();
    void redo();

private:
    void step(int32_t newPosition);

    GenericPlugin& owner_;
    int32_t redoCount_ = 0;
    int32_t undoCount_ = 0;
    int32_t position_ = 0;
    SnapshotList snapshots_;
};
