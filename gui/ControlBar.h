#pragma once
// A row or column of cells (its children): fixed cells keep their length, flexible cells (with a
// FlexibleInfo) share the free length by weight within their minimum and maximum. Laid out on every
// resize and whenever a cell changes. Thread: the editor thread.

#include "gui/AnimatedControl.h"

#include <unordered_map>

namespace gui {

// Preferred length, minimum, maximum (0: none) and weight of a flexible cell (logical pixels).
struct FlexibleInfo {
    float preferred = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float weight = 1.0f;
};

// A flexible cell: a spacer, or a container for other controls.
class FlexibleControl : public Control {
public:
    FlexibleControl(UserInterface& ui, const FlexibleInfo& info = FlexibleInfo());
    FlexibleInfo info;
};

class ControlBar : public AnimatedControl {
public:
    explicit ControlBar(UserInterface& ui);
    ~ControlBar() override;

    // Placement of the free length before the first cell: 0 none, 1 half, 2 all.
    Property<int> alignment{this, 1};
    // The gap between cells, and the largest gap the free length may widen it to (below spacing: never).
    Property<float> spacing{this, 3.0f};
    Property<float> maximumSpacing{this, 0.0f};
    // The bar sets its own length to the used length.
    Property<bool> fit{this, false};
    // Cross-axis alignment of the cells: 0 top (left), 1 centre, 2 bottom (right), 3 stretch.
    Property<int> layout{this, 1};
    // End insets (along the bar) and side insets (across).
    Property<float> insetStart{this, 0.0f};
    Property<float> insetEnd{this, 0.0f};
    Property<float> insetBefore{this, 0.0f};
    Property<float> insetAfter{this, 0.0f};
    Property<Orientation> orientation{this, Orientation::Horizontal};

    // Makes a child flexible (or changes its limits).
    void setFlexible(Control& cell, const FlexibleInfo& info);
    void setFixed(Control& cell);
    // The flexible info of a cell, or null for a fixed cell.
    const FlexibleInfo* flexibleInfo(const Control& cell) const;
    // The device scale for snapping positions (logical x scale = device).
    void setSnapScale(float scale);

    // Lays out the cells now.
    void layoutCells();
    // Requests a layout at the end of the current update batch.
    void requestLayout();

    void childNotification(Control& control, int code) override;
    void propertyChanged(AbstractProperty* which) override;
    void resized() override;
    void backingScaleChanged(float scale) override;

protected:
    void update() override;
    void layoutChildren(float w0, float h0, float w1, float h1) override;

private:
    float snap(float x) const;
    std::unordered_map<const Control*, FlexibleInfo> flexible_;
    std::unordered_map<const Control*, float> fixedLength_;
    float scale_ = 1.0f;
    bool layoutPending_ = false;
    bool layingOut_ = false;
};

} // namespace gui
