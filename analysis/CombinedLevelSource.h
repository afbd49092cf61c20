#pragma once
// The editor's view of an instance's output levels over all its channels: per value, the most extreme
// of the channels' values (the maximum for level detection). Slots may be empty (channels the layout
// does not have), except the first.
//
// Thread: main.

#include <vector>

#include "framework/ILevelSource.h"

class CombinedLevelSource : public ILevelSource {
public:
    // slots: how many sources it can combine (16 as the editor creates it).
    explicit CombinedLevelSource(int slots = 16);

    // Source i (null empties the slot). Not owned.
    void setSource(int i, ILevelSource* source) noexcept;
    ILevelSource* source(int i) const noexcept;
    int slotCount() const noexcept { return int(sources_.size()); }

    // The first source's detection (kMaximum without one).
    int32_t detection() const override;
    // The first source's value i combined with every further source present; -180 without a first.
    float level(int i) override;
    // Both resets reach every source present.
    void firstReset() override;
    void secondReset() override;

private:
    std::vector<ILevelSource*> sources_;
};
