/*
 * Keeps complete instance states in two snapshot lists: a ring of kSlots states for undo and redo,
 * and two slots for A/B compare. SnapshotList::store copies the model's state into a slot and
 * restore puts it back; both histories use it and only move indices and counters. Each undo
 * snapshot records which A/B slot was current, so stepping through the history switches A/B along
 * with it. The plugin creates both objects on first use, and initializeSnapshots seeds them when
 * the editor opens.
 */
#include "framework/UndoHistory.h"

#include "base/Check.h"
#include "framework/AbstractPluginParameter.h"

#include <algorithm>
#include <cmath>

namespace {
// Two plain values at most this far apart count as equal for recordIfChanged.
constexpr float kValueTolerance = 1.1920929e-7f;
} // namespace

// ---------------------------------------------------------------------------------------------------------
// SnapshotList

GenericPlugin::SnapshotList::SnapshotList(GenericPlugin& owner, int slots)
    : owner_(owner), slots_(size_t(std::max(slots, 0))) {}

const GenericPlugin::Snapshot& GenericPlugin::SnapshotList::at(int slot) const noexcept {
    static const Snapshot kEmpty;
    // An out-of-range slot yields one shared empty snapshot, whose empty values make
    // recordIfChanged see a size difference.
    return slot >= 0 && slot < size() ? slots_[size_t(slot)] : kEmpty;
}

void GenericPlugin::SnapshotList::store(int slot, const std::string& label) {
    VIREO_MAIN_THREAD();
    if (slot < 0 || slot >= size()) return;
    Snapshot& s = slots_[size_t(slot)];
    s.empty = false;
    s.label = label;
    s.presetName = owner_.presetName();
    s.presetPath = owner_.presetPath();
    s.presetModified = owner_.presetModified();
    // The A/B index is kept so that undo and redo can switch back to the compare slot that was
    // current.
    s.compareIndex = owner_.compareStates().currentIndex();
    owner_.parameters().getAllPlain(s.values);
    s.editorList = owner_.editorList();
    s.customSettings = owner_.customSettings();
}

void GenericPlugin::SnapshotList::restore(int slot) {
    VIREO_MAIN_THREAD();
    // Empty slots are skipped, so restoring a never-stored slot leaves the model as it is.
    if (slot < 0 || slot >= size() || slots_[size_t(slot)].empty) return;
    const Snapshot& s = slots_[size_t(slot)];
    GenericPlugin& m = owner_;
    // One group: the host hears every value and the processor is resynchronised and reset once.
    m.beginChangeGroup();
    m.parameters().setAllPlain(s.values);
    m.requestFirstReset();
    m.endChangeGroup();

    // Compared before setPresetRecord overwrites the path; only a change of path notifies the
    // adapter and listeners of a new preset.
    const bool otherPreset = s.presetPath != m.presetPath();
    m.setPresetRecord(s.presetName, s.presetPath);
    m.setPresetModified(s.presetModified);
    if (otherPreset) {
        if (Adapter* adapter = m.adapter()) adapter->stateChanged(0);
        m.notifyListener(kPresetChanged, 0);
    }
    // Editor list and custom settings follow the parameters, each with its own notification.
    m.editorList() = s.editorList;
    m.notifyListener(kEditorStateRestored, 0);
    m.customSettings() = s.customSettings;
    m.notifyListener(kCustomSettingsChanged, 0);
}

// ---------------------------------------------------------------------------------------------------------
// CompareStates

GenericPlugin::CompareStates::CompareStates(GenericPlugin& owner) : owner_(owner), snapshots_(owner, 2) {}

void GenericPlugin::CompareStates::switchTo(int32_t index) {
    if (index != kA && index != kB) return;
    // The current state is stored into the slot being left before current_ changes; nothing is
    // restored here, that is up to the caller.
    if (index == current_) return;
    snapshots_.store(current_, std::string());
    current_ = index;
}

void GenericPlugin::CompareStates::toggle() {
    // switchTo saves the current state into the slot left, then the other slot is restored and the
    // restored state becomes a new undo step without touching the changed-since-copy flag.
    switchTo(1 - current_);
    snapshots_.restore(current_);
    owner_.undoHistory().record(-1, false);
}

void GenericPlugin::CompareStates::copy() {
    snapshots_.store(1 - current_, std::string());
    changedSinceCopy_ = false;
}

void GenericPlugin::CompareStates::initialise() {
    // Runs once per object; later editor opens keep A and B as they are.
    if (initialised_) return;
    snapshots_.store(current_, std::string());
    copy();
    initialised_ = true;
}

// ---------------------------------------------------------------------------------------------------------
// UndoHistory

GenericPlugin::UndoHistory::UndoHistory(GenericPlugin& owner) : owner_(owner), snapshots_(owner, kSlots) {}

void GenericPlugin::UndoHistory::initialise() {
    // Seeds slot 0 only when nothing was ever recorded, so reopening the editor does not overwrite
    // the history.
    if (position_ != 0 || undoCount_ != 0 || redoCount_ != 0 || !snapshots_.at(0).empty) return;
    snapshots_.store(0, kInitialLabel);
}

void GenericPlugin::UndoHistory::record(int parameter, bool touchCompare) {
    // Ring arithmetic: from position 99 the next step goes to slot 0. With 100 slots and at most
    // 99 undo steps, the oldest reachable state is never the slot just overwritten.
    position_ = (position_ + 1) % kSlots;
    snapshots_.store(position_, std::string());
    redoCount_ = 0;
    undoCount_ = std::min(undoCount_ + 1, kMaxUndo);
    if (touchCompare) owner_.compareStates().setChangedSinceCopy(true);
}

bool GenericPlugin::UndoHistory::recordIfChanged(int parameter) {
    std::vector<float> current;
    owner_.parameters().getAllPlain(current);
    const std::vector<float>& newest = snapshots_.at(position_).values;
    // A size difference, such as against an empty slot, counts as a change and records.
    bool differs = current.size() != newest.size();
    for (size_t i = 0; !differs && i < current.size(); ++i)
        differs = std::fabs(current[i] - newest[i]) > kValueTolerance;
    if (differs) record(parameter);
    return differs;
}

void GenericPlugin::UndoHistory::step(int32_t newPosition) {
    // The position moves first so that the snapshot's A/B index is read from the target state;
    // switchTo then saves the pre-step state into the A/B slot being left before the target is
    // restored.
    position_ = newPosition;
    CompareStates& compare = owner_.compareStates();
    compare.switchTo(snapshots_.at(position_).compareIndex);
    snapshots_.restore(position_);
    compare.setChangedSinceCopy(true);
}

void GenericPlugin::UndoHistory::undo() {
    if (undoCount_ <= 0) return;
    // Steps back around the ring: from slot 0 to slot 99.
    step((position_ - 1 + kSlots) % kSlots);
    --undoCount_;
    // The redo count is capped at kSlots.
    redoCount_ = std::min(redoCount_ + 1, int32_t(kSlots));
}

void GenericPlugin::UndoHistory::redo() {
    if (redoCount_ <= 0) return;
    // Steps forward around the ring: from slot 99 to slot 0.
    step((position_ + 1) % kSlots);
    undoCount_ = std::min(undoCount_ + 1, kMaxUndo);
    --redoCount_;
}

// ---------------------------------------------------------------------------------------------------------
// GenericPlugin

GenericPlugin::UndoHistory& GenericPlugin::undoHistory() {
    // Created on first use, so any caller may reach the history before initializeSnapshots.
    if (!undo_) undo_ = std::make_unique<UndoHistory>(*this);
    return *undo_;
}

GenericPlugin::CompareStates& GenericPlugin::compareStates() {
    if (!compare_) compare_ = std::make_unique<CompareStates>(*this);
    return *compare_;
}

// Seeds the undo history first, then the A/B slots; both calls do nothing on later editor opens.
void GenericPlugin::initializeSnapshots() {
    VIREO_MAIN_THREAD();
    undoHistory().initialise();
    compareStates().initialise();
}
