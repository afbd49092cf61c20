/*
 * Lays out the visible children along one axis: fixed cells keep their current length, while
 * flexible cells share the free length by weight over repeated passes. The flexible settings come
 * from the flexible_ map, or else from a FlexibleControl's own info. Leftover length first widens
 * the gaps up to maximumSpacing and is then placed by alignment. Property changes, child
 * notifications and setFlexible only mark a layout as pending; update() runs it later, and
 * resized() runs it at once. layingOut_ stops the bounds changes made during layout from asking
 * for more layouts. Edges are snapped to the device grid at scale_.
 */
#include "gui/ControlBar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace gui {

FlexibleControl::FlexibleControl(UserInterface& ui, const FlexibleInfo& flexible)
    : Control(ui), info(flexible) {}

ControlBar::ControlBar(UserInterface& ui) : AnimatedControl(ui) {}

ControlBar::~ControlBar() = default;

void ControlBar::setFlexible(Control& cell, const FlexibleInfo& info) {
    // The map is keyed by address, so calling this again replaces the limits; childNotification
    // erases the entry when the child is removed.
    flexible_[&cell] = info;
    requestLayout();
}

void ControlBar::setFixed(Control& cell) {
    // A relayout is requested only if an entry was actually erased; a FlexibleControl stays
    // flexible through its own info.
    if (flexible_.erase(&cell)) requestLayout();
}

const FlexibleInfo* ControlBar::flexibleInfo(const Control& cell) const {
    auto it = flexible_.find(&cell);
    if (it != flexible_.end()) return &it->second;
    // Entries from setFlexible take precedence over a FlexibleControl's own info.
    if (auto* f = dynamic_cast<const FlexibleControl*>(&cell)) return &f->info;
    return nullptr;
}

void ControlBar::setSnapScale(float scale) {
    // Non-positive scales are ignored because snap divides by scale_.
    if (scale > 0 && scale != scale_) {
        scale_ = scale;
        requestLayout();
    }
}

void ControlBar::backingScaleChanged(float scale) {
    setSnapScale(scale);
    AnimatedControl::backingScaleChanged(scale);
}

float ControlBar::snap(float x) const {
    // At scale 2, x = 10.3 gives floor(21.3) / 2 = 10.5, while x = 10.1 gives floor(20.9) / 2 =
    // 10.
    return std::floor(scale_ * x + 0.7f) / scale_;
}

void ControlBar::requestLayout() {
    layoutPending_ = true;
    requestUpdate();
}

void ControlBar::update() {
    // Any pending layout is applied before the base update runs.
    if (layoutPending_) layoutCells();
    AnimatedControl::update();
}

void ControlBar::resized() {
    layoutCells();
    AnimatedControl::resized();
}

void ControlBar::layoutChildren(float, float, float, float) {
    // Cells are placed by the bar, not by their anchors.
}

void ControlBar::propertyChanged(AbstractProperty* which) {
    if (which == &alignment || which == &spacing || which == &maximumSpacing || which == &fit ||
        which == &layout || which == &insetStart || which == &insetEnd || which == &insetBefore ||
        which == &insetAfter || which == &orientation) {
        requestLayout();
        return;
    }
    AnimatedControl::propertyChanged(which);
}

void ControlBar::childNotification(Control& control, int code) {
    // While layingOut_ is set, the bounds changes that layoutCells makes itself are ignored here.
    if (&control != this && control.currentParent() == this && !layingOut_) {
        if (code == kChildAdded || code == kVisibilityChanged || code == kBoundsChanged) requestLayout();
    }
    // Removal is handled apart from the parent check, which no longer holds once the child has
    // left.
    if (&control != this && code == kChildRemoved) {
        flexible_.erase(&control);
        requestLayout();
    }
    AnimatedControl::childNotification(control, code);
}

void ControlBar::layoutCells() {
    layoutPending_ = false;
    // The pending flag is cleared even when a re-entrant call returns early.
    if (layingOut_) return;
    layingOut_ = true;
    const bool horizontal = orientation.value() == Orientation::Horizontal;
    const float barLength = horizontal ? width() : height();
    const float crossLength = horizontal ? height() : width();

    struct Cell {
        Control* control;
        bool flexible;
        FlexibleInfo info;
        float length;
        bool saturated;
    };
    std::vector<Cell> cells;
    for (Control* c : children()) {
        if (!c->visible.value()) continue;
        const FlexibleInfo* fi = flexibleInfo(*c);
        const float length = fi ? fi->preferred : (horizontal ? c->width() : c->height());
        // A fixed cell with no length is left out entirely, but a flexible cell is kept even with
        // a preferred length of 0.
        if (!fi && length <= 0) continue;
        cells.push_back({c, fi != nullptr, fi ? *fi : FlexibleInfo(), length, false});
    }

    auto usedLength = [&]() {
        float used = insetStart.value() + insetEnd.value();
        for (std::size_t i = 0; i < cells.size(); ++i)
            used += cells[i].length + (i > 0 ? spacing.value() : 0.0f);
        return used;
    };
    float totalWeight = 0;
    for (const Cell& c : cells)
        if (c.flexible && c.info.weight > 0) totalWeight += c.info.weight;

    // Share the free length by weight; a cell that cannot take its share any more drops out.
    for (int pass = 0; pass < 64 && totalWeight > 0.01f; ++pass) {
        // w is negative when the cells overflow the bar, so the shares shrink flexible cells
        // toward their minimum.
        float w = barLength - usedLength();
        if (std::fabs(w) <= 0.01f) break;
        float remaining = totalWeight;
        bool changed = false;
        for (Cell& c : cells) {
            if (!c.flexible || c.info.weight <= 0 || c.saturated || remaining <= 0) continue;
            const float a = c.info.weight;
            // Each cell divides whatever is still undistributed: with w = 100 and weights 1 and 3,
            // the first cell gets 100/4 = 25 and the second gets 3 × 75/3 = 75.
            float share = a * w / remaining;
            // The share is truncated to whole device pixels: at scale 2, a share of 10.37 becomes
            // trunc(20.74) / 2 = 10.
            share = std::trunc(share * scale_) / scale_;
            const float maximum = c.info.maximum > 0 ? c.info.maximum : std::numeric_limits<float>::max();
            // The minimum is applied last, so it wins over a smaller maximum.
            const float next = std::max(c.info.minimum, std::min(maximum, c.length + share));
            w -= share;
            remaining -= a;
            // A cell that cannot move by more than 0.01 drops out, and its weight leaves the total
            // for later passes.
            if (std::fabs(next - c.length) <= 0.01f) {
                c.saturated = true;
                totalWeight -= a;
            } else {
                c.length = next;
                changed = true;
            }
        }
        // The loop stops once no cell changed; the 64-pass cap bounds it either way.
        if (!changed) break;
    }

    float used = usedLength();
    float gap = spacing.value();
    float free = barLength - used;
    // With free = 30, four cells, spacing 3 and maximumSpacing 10: extra = min(10, 7) = 7, gap =
    // 10, and free = 30 − 21 = 9.
    if (free > 0 && cells.size() > 1 && maximumSpacing.value() > gap) {
        const float gaps = static_cast<float>(cells.size() - 1);
        const float extra = std::min(free / gaps, maximumSpacing.value() - gap);
        gap += extra;
        free -= extra * gaps;
    }
    float lead = 0;
    // When free is negative, no lead is added, so overflowing cells still start at insetStart.
    if (free > 0) {
        if (alignment.value() == 1) lead = free / 2;
        if (alignment.value() == 2) lead = free;
    }

    const float crossStart = insetBefore.value();
    const float crossAvailable = crossLength - insetBefore.value() - insetAfter.value();
    float position = insetStart.value() + lead;
    for (const Cell& c : cells) {
        float thickness = horizontal ? c.control->height() : c.control->width();
        // A cell without a cross size is stretched in every layout mode.
        if (layout.value() == 3 || thickness <= 0) thickness = crossAvailable;
        float cross = crossStart;
        if (layout.value() == 1) cross += (crossAvailable - thickness) / 2;
        if (layout.value() == 2) cross += crossAvailable - thickness;
        // Both edges are snapped, not the length, so neighbouring cells meet on the same device
        // pixel; position itself accumulates unsnapped.
        const float a0 = snap(position), a1 = snap(position + c.length);
        const float b0 = snap(cross), b1 = snap(cross + thickness);
        c.control->bounds.assign(horizontal ? Rect(a0, b0, a1, b1) : Rect(b0, a0, b1, a1));
        position += c.length + gap;
    }
    // The flag is cleared before setSize, so any layout that the size change triggers is not
    // blocked.
    layingOut_ = false;
    // used was measured before the gaps were widened and the cells aligned, so fit shrinks the bar
    // to the cells, the base spacing and the insets.
    if (fit.value()) {
        const Rect b = bounds.value();
        if (horizontal)
            setSize(used, b.height());
        else
            setSize(b.width(), used);
    }
}

} // namespace gui
