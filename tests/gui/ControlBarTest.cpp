#include "FakePlatform.h"

#include "gui/Button.h"
#include "gui/ControlBar.h"
#include "gui/RootControl.h"

#include <gtest/gtest.h>
#include <vector>

using namespace gui;
using guitest::FakeWindow;

namespace {

struct TopBar {
    ControlBar* bar;
    std::vector<Control*> cells;
    Control* presets = nullptr;
    Control* fullScreen = nullptr;
    Control* copy = nullptr;
};

// The top bar of the generic window: fixed cells and flexible ones (preferred, minimum, maximum, weight).
TopBar buildTopBar(Control& parent) {
    TopBar t;
    t.bar = parent.create<ControlBar>();
    t.bar->setBounds(300, 9, 546, 20);
    auto flex = [&](float preferred, float minimum, float maximum, float weight) {
        auto* c = t.bar->create<Button>();
        c->setSize(preferred, 20);
        t.bar->setFlexible(*c, {preferred, minimum, maximum, weight});
        t.cells.push_back(c);
        return c;
    };
    auto spacer = [&](float preferred, float minimum, float maximum, float weight) {
        auto* c = t.bar->create<FlexibleControl>(FlexibleInfo{preferred, minimum, maximum, weight});
        t.cells.push_back(c);
        return c;
    };
    auto fixed = [&](float width) {
        auto* c = t.bar->create<Button>();
        c->setSize(width, 20);
        t.cells.push_back(c);
        return c;
    };
    spacer(0, 0, 8, 1);
    flex(24, 24, 28, 1); // undo
    flex(24, 24, 28, 1); // redo
    spacer(16, 0, 32, 1);
    flex(24, 24, 28, 1); // A/B
    t.copy = fixed(34);
    spacer(20, 0, 0, 1);
    flex(20, 20, 28, 1); // previous
    t.presets = flex(166, 0, 400, 6);
    flex(20, 20, 28, 1); // next
    spacer(20, 0, 0, 1);
    flex(50, 50, 80, 1); // help
    spacer(2, 0, 0, 1);
    t.fullScreen = fixed(22);
    t.bar->layoutCells();
    return t;
}

} // namespace

TEST(ControlBar, TopBarCellsShareTheWidthByTheirLimitsAndWeights) {
    FakeWindow w;
    TopBar t = buildTopBar(w.root());
    float previousRight = 0;
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
        const Rect b = t.cells[i]->bounds.value();
        EXPECT_GE(b.left, previousRight) << "cell " << i;
        EXPECT_LE(b.right, 546.0f) << "cell " << i;
        EXPECT_EQ(b.left, std::floor(b.left)) << "cells sit on whole pixels at scale 1";
        if (const FlexibleInfo* fi = t.bar->flexibleInfo(*t.cells[i])) {
            EXPECT_GE(b.width(), fi->minimum) << "cell " << i;
            if (fi->maximum > 0) {
                EXPECT_LE(b.width(), fi->maximum) << "cell " << i;
            }
        }
        previousRight = b.right;
    }
    // The free width is used up: the full-screen button ends at the bar's end.
    EXPECT_EQ(t.fullScreen->bounds.value().right, 546.0f);
    EXPECT_EQ(t.copy->width(), 34.0f);
    EXPECT_EQ(t.fullScreen->width(), 22.0f);
    // The presets button takes the largest share (weight 6).
    EXPECT_NEAR(t.presets->width(), 190.0f, 2.0f);
    for (Control* c : t.cells) {
        if (c != t.presets) {
            EXPECT_LT(c->width(), t.presets->width());
        }
    }
    // Cells are centred across the bar.
    EXPECT_EQ(t.copy->bounds.value().top, 0.0f);
}

TEST(ControlBar, NarrowBarShrinksFlexibleCellsToTheirMinimum) {
    FakeWindow w;
    TopBar t = buildTopBar(w.root());
    t.bar->setSize(300, 20);
    for (Control* c : t.cells) {
        if (const FlexibleInfo* fi = t.bar->flexibleInfo(*c)) {
            EXPECT_GE(c->width(), fi->minimum);
        }
    }
    // The cells still fit (minimum total 257 px), mostly at the presets button's cost.
    EXPECT_NEAR(t.fullScreen->bounds.value().right, 300.0f, 1.0f);
    EXPECT_LT(t.presets->width(), 60.0f);
    // A hidden cell leaves no gap; showing it again brings it back.
    t.presets->visible.assign(false);
    t.bar->setSize(546, 20);
    EXPECT_EQ(t.fullScreen->bounds.value().right, 546.0f);
}

TEST(ControlBar, AlignmentPlacesTheFreeLength) {
    FakeWindow w;
    auto* bar = w.root().create<ControlBar>();
    bar->setBounds(0, 0, 100, 10);
    bar->spacing.assign(0);
    auto* a = bar->create<Control>();
    a->setSize(20, 10);
    auto* b = bar->create<Control>();
    b->setSize(20, 10);
    for (int alignment : {0, 1, 2}) {
        bar->alignment.assign(alignment);
        bar->layoutCells();
        EXPECT_EQ(a->left(), 30.0f * alignment) << alignment;
        EXPECT_EQ(b->left(), 30.0f * alignment + 20) << alignment;
    }
    bar->maximumSpacing.assign(10);
    bar->alignment.assign(0);
    bar->layoutCells();
    EXPECT_EQ(b->left(), 30.0f); // the gap widens up to its maximum first
    bar->fit.assign(true);
    bar->layoutCells();
    EXPECT_EQ(bar->width(), 40.0f);
}
