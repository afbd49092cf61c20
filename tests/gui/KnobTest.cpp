/*
 * Drives knobs and switches through FakeWindow's root with mouse and wheel events. The fake clock
 * is advanced between moves because drag and wheel speed depend on elapsed time. A GestureLog
 * listener records each begin, change and end a control reports, so tests check both the resulting
 * value and that one press and release, or one burst of wheel notches, forms a single gesture.
 * Other tests call the angle mapping, range clamping, linking and modifier table directly, or
 * paint into bitmaps to check the rotated pointer.
 */
#include "FakePlatform.h"

#include "gui/Animator.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Knob.h"
#include "gui/RootControl.h"
#include "gui/Switch.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace gui;
using guitest::FakeWindow;

namespace {

// Records every controlChanged call in the order it arrives as (kind, value), so a test can
// compare the whole sequence or count one kind.
struct GestureLog : ValueControlListener {
    std::vector<std::pair<int, int>> calls; // kind, value
    void controlChanged(ValueControl&, int kind, int value) override { calls.emplace_back(kind, value); }
    int count(int kind) const {
        int n = 0;
        for (auto& c : calls)
            if (c.first == kind) ++n;
        return n;
    }
};

// A 4096-step knob with a base image at (100, 100), 50 x 50.
struct KnobWindow : FakeWindow {
    Knob* knob;
    GestureLog log;
    KnobWindow() {
        knob = root().create<Knob>();
        knob->setBounds(100, 100, 50, 50);
        Knob::Style style;
        style.base = std::make_shared<Bitmap>();
        knob->setStyle(style);
        knob->addListener(&log);
    }
    // Drags upwards by total px in steps of step px, msPerStep apart; returns the value afterwards.
    int dragUp(float total, float step, int msPerStep, int flags = 0) {
        Point p{125, 125};
        root().mousePress(Control::kLeftButton, p, Control::kLeftButtonDown | flags);
        // The epsilon stops float sums from adding an extra step: 200 px in 20 px steps gives
        // exactly ten moves. Each move follows msPerStep of clock time, so the knob sees the drag
        // speed.
        for (float moved = 0; moved < total - 0.001f; moved += step) {
            platform.advance(msPerStep);
            p.y -= step;
            root().mouseMove(p, Control::kLeftButtonDown | flags);
        }
        // The release passes the modifier flags without the left-button bit.
        root().mouseRelease(Control::kLeftButton, p, flags);
        return knob->value.value();
    }
};

Point onRing(const Knob& k, float degrees, float radius) {
    // Degrees run clockwise from the top and screen y grows downwards, hence the minus cosine: 90
    // degrees gives a point radius pixels to the right of the centre. The centre is converted to
    // root coordinates because events go to the root.
    const float a = degrees / 360.0f * 6.2831853f;
    const Point c = k.toRoot(k.centre());
    return {c.x + radius * std::sin(a), c.y - radius * std::cos(a)};
}

} // namespace

TEST(Knob, FastDragCoversTheRangeSlowDragATenthAndShiftATenth) {
    {
        KnobWindow w;
        // 200 px in steps of 20 px, 10 ms apart, is 2 px per ms, fast enough to cover the whole
        // range and clamp at 4096.
        EXPECT_EQ(w.dragUp(200, 20, 10), 4096); // 2 px per ms
        EXPECT_EQ(w.log.count(ValueControl::kBegin), 1);
        EXPECT_EQ(w.log.count(ValueControl::kEnd), 1);
    }
    {
        KnobWindow w;
        // The same distance at 2 px per second moves only about a tenth of the range.
        const int v = w.dragUp(200, 1, 500); // 2 px per second
        EXPECT_GT(v, 4096 * 0.08);
        EXPECT_LT(v, 4096 * 0.14);
    }
    {
        KnobWindow w;
        const int v = w.dragUp(200, 20, 10, Control::kShift);
        // Shift makes the fast drag fine: about a tenth of 4096, that is 410.
        EXPECT_NEAR(v, 410, 2);
    }
}

TEST(Knob, WobbleWithinTheDoubleClickTimeChangesNothing) {
    KnobWindow w;
    w.knob->value.assign(1000);
    // Moves of at most 3 px within 100 ms stay inside the fake platform's 4 px and 500 ms
    // double-click limits, so no change is reported.
    w.root().mousePress(Control::kLeftButton, {125, 125}, Control::kLeftButtonDown);
    w.platform.advance(50);
    w.root().mouseMove({127, 122}, Control::kLeftButtonDown);
    w.platform.advance(50);
    w.root().mouseMove({125, 128}, Control::kLeftButtonDown);
    w.root().mouseRelease(Control::kLeftButton, {125, 128}, 0);
    EXPECT_EQ(w.knob->value.value(), 1000);
    EXPECT_EQ(w.log.count(ValueControl::kChange), 0);
}

TEST(Knob, CtrlClickResetsInOneGesture) {
    for (bool notifyUnchanged : {false, true}) {
        for (int start : {1000, 2000}) {
            KnobWindow w;
            w.knob->defaultValue.assign(2000);
            w.knob->notifyUnchangedResets.assign(notifyUnchanged);
            w.knob->value.assign(start);
            int changedEvents = 0;
            // Changed events are counted apart from the listener, so the test can check that both
            // channels agree on whether the reset was reported.
            w.knob->Changed.addFunction([&](void*) { ++changedEvents; });
            w.root().mousePress(Control::kLeftButton, {125, 125}, Control::kLeftButtonDown | Control::kCtrl);
            // A 65 px upward drag would normally raise the value, but after a reset the value
            // stays at the default.
            w.root().mouseMove({125, 60}, Control::kLeftButtonDown | Control::kCtrl); // no drag after a reset
            w.root().mouseRelease(Control::kLeftButton, {125, 60}, Control::kCtrl);
            EXPECT_EQ(w.knob->value.value(), 2000);
            // A reset to the value the knob already had is reported only when
            // notifyUnchangedResets is on; begin and end come in either case.
            const bool reported = start != 2000 || notifyUnchanged;
            std::vector<std::pair<int, int>> expected{{ValueControl::kBegin, start}};
            if (reported) expected.push_back({ValueControl::kChange, 2000});
            expected.push_back({ValueControl::kEnd, 2000});
            EXPECT_EQ(w.log.calls, expected) << "start " << start << " notify " << notifyUnchanged;
            EXPECT_EQ(changedEvents, reported ? 1 : 0);
        }
    }
}

TEST(Knob, AnglesOfA300DegreeKnob) {
    KnobWindow w;
    Knob& k = *w.knob;
    // The 300-degree scale is centred on the top with a 60-degree gap at the bottom: 0 sits at 210
    // degrees, 4096 at 150 and the middle at 0. Angles are fractions of a turn, hence the factor
    // 360.
    EXPECT_NEAR(k.angleOfValue(0) * 360, 210.0f, 0.01f);
    EXPECT_NEAR(k.angleOfValue(4096) * 360, 150.0f, 0.01f);
    EXPECT_NEAR(k.angleOfValue(2048) * 360, 0.0f, 0.01f);
    EXPECT_EQ(k.valueOfAngle(0.0f), 2048);
    EXPECT_EQ(k.valueOfAngle(210.0f / 360), 0);
    EXPECT_EQ(k.valueOfAngle(150.0f / 360), 4096);
    EXPECT_EQ(k.valueOfAngle(0.5f), 0); // the bottom of the gap clamps
    // A point 10 px right of the centre is a quarter turn clockwise from the top.
    EXPECT_NEAR(k.pointerAngle(k.centre() + Point(10, 0)), 0.25f, 1e-5);
    // The start offset turns the whole scale.
    k.startOffset.assign(90.0f);
    EXPECT_NEAR(k.angleOfValue(2048) * 360, 90.0f, 0.01f);
    // A range above a full turn is clamped to 360.
    k.rotationRange.assign(500.0f);
    EXPECT_FLOAT_EQ(k.rotationRange.value(), 360.0f);
}

TEST(Knob, CircularDragFromTheIndicatorToTheTopSetsTheMiddle) {
    KnobWindow w;
    Knob& k = *w.knob;
    // 210 degrees is the angle of value 0, so the press lands on the indicator and starts a
    // circular drag.
    Point p = onRing(k, 210, 20); // ring 15..25 px on a 50 px knob
    w.root().mouseMove(p, 0);
    EXPECT_EQ(k.hoverState(), Knob::kHoverIndicator);
    w.root().mousePress(Control::kLeftButton, p, Control::kLeftButtonDown);
    EXPECT_EQ(k.knobDragState(), Knob::kDragCircular);
    for (float deg = 220; deg <= 360.0f; deg += 10) {
        w.platform.advance(20);
        w.root().mouseMove(onRing(k, deg, 20), Control::kLeftButtonDown);
    }
    w.root().mouseRelease(Control::kLeftButton, onRing(k, 360, 20), 0);
    // Ending at the top, 0 degrees, gives about the middle of the range.
    EXPECT_NEAR(k.value.value(), 2048, 8);
}

TEST(Knob, CircularDragThroughTheGapDoesNotJump) {
    KnobWindow w;
    Knob& k = *w.knob;
    // 3996 is 100 steps below the maximum, and the path from 150 to 240 degrees crosses the gap
    // towards the minimum's end at 210.
    k.value.assign(4096 - 100);
    Point p = onRing(k, k.angle() * 360, 20);
    w.root().mouseMove(p, 0);
    w.root().mousePress(Control::kLeftButton, p, Control::kLeftButtonDown);
    ASSERT_EQ(k.knobDragState(), Knob::kDragCircular);
    std::vector<int> values;
    for (float deg = 150; deg <= 240.0f; deg += 5) {
        w.root().mouseMove(onRing(k, deg, 20), Control::kLeftButtonDown);
        values.push_back(k.value.value());
    }
    // No reading may fall more than another 100 steps, so the value never wraps to the minimum
    // side.
    for (int v : values)
        EXPECT_GE(v, 4096 - 200) << "jumped to " << v;
    // Coming back to the scale near the maximum follows the pointer again.
    w.root().mouseMove(onRing(k, 140, 20), Control::kLeftButtonDown);
    EXPECT_NEAR(k.value.value(), k.valueOfAngle(140.0f / 360), 2);
    w.root().mouseRelease(Control::kLeftButton, onRing(k, 140, 20), 0);
}

TEST(Knob, WheelStepsWithSpeedAndFineKey) {
    KnobWindow w;
    w.root().mouseMove({125, 125}, 0);
    // One notch per 500 ms moves 0.2 % of the range.
    w.root().wheelEvent({125, 125}, 0, false, 1.0f, 1.0f / 500);
    // 0.2 % of 4096 is 8.19, which becomes 8.
    EXPECT_EQ(w.knob->value.value(), 8);
    EXPECT_EQ(w.knob->captureState(), 2);
    // After 600 ms without a notch the wheel gesture has closed, so begin and end are each logged
    // once.
    w.platform.advance(600);
    EXPECT_EQ(w.log.count(ValueControl::kBegin), 1);
    EXPECT_EQ(w.log.count(ValueControl::kEnd), 1);
    // Fast turning moves 10 % per notch; down turns back.
    w.root().wheelEvent({125, 125}, 0, false, -1.0f, -0.1f);
    // 10 % of 4096 is 409.6. Going down from 8 clamps at 0, and after the next pause 10 % up gives
    // 409.
    EXPECT_EQ(w.knob->value.value(), 0);
    w.platform.advance(600);
    w.root().wheelEvent({125, 125}, 0, false, 1.0f, 0.1f);
    EXPECT_EQ(w.knob->value.value(), 409);
}

TEST(Knob, SmallRangesMoveAtLeastOneStepPerNotch) {
    KnobWindow w;
    w.knob->maximum.assign(10);
    // Fractions accumulate across notches: 1.2, 2.4, 3.6 and 4.8 steps give values 1, 2, 3 and 4.
    w.root().wheelEvent({125, 125}, 0, false, 1.0f, 0.002f); // 30 wheel units: 1.2 steps
    EXPECT_EQ(w.knob->value.value(), 1);
    w.root().wheelEvent({125, 125}, 0, false, 1.0f, 0.002f);
    EXPECT_EQ(w.knob->value.value(), 2);
    w.root().wheelEvent({125, 125}, 0, false, 1.0f, 0.002f);
    EXPECT_EQ(w.knob->value.value(), 3);
    w.root().wheelEvent({125, 125}, 0, false, 1.0f, 0.002f);
    EXPECT_EQ(w.knob->value.value(), 4); // 4 x 1.2 = 4.8
    w.root().wheelEvent({125, 125}, 0, false, -0.1f, -0.002f);
    EXPECT_EQ(w.knob->value.value(), 3); // a new direction moves a whole step
}

TEST(ValueControl, RangeAndAccumulator) {
    FakeWindow w;
    auto* k = w.root().create<Knob>();
    k->maximum.assign(100);
    // 150 is above the maximum of 100 and is clamped to it.
    k->value.assign(150);
    EXPECT_EQ(k->value.value(), 100);
    k->minimum.assign(200); // reaches the maximum: the maximum follows
    // The maximum becomes one above the new minimum, 201, and the value is raised to 200.
    EXPECT_EQ(k->maximum.value(), 201);
    EXPECT_EQ(k->value.value(), 200);
    k->minimum.assign(0);
    k->maximum.assign(100);
    k->value.assign(90);
    // The accumulator is not clamped: a drag past the end has to come back before the value moves.
    k->gesture(ValueControl::kBegin);
    // 90 + 30 puts the accumulator at 120 and the value at the clamp of 100. Minus 20 gives 100,
    // still the clamp, and minus 15 gives 85.
    k->gesture(ValueControl::kChange, 30);
    EXPECT_EQ(k->value.value(), 100);
    k->gesture(ValueControl::kChange, -20);
    EXPECT_EQ(k->value.value(), 100);
    k->gesture(ValueControl::kChange, -15);
    EXPECT_EQ(k->value.value(), 85);
    k->gesture(ValueControl::kEnd);
}

TEST(ValueControl, AltMovesTheLinkedGroup) {
    KnobWindow w;
    auto* other = w.root().create<Knob>();
    other->setBounds(0, 0, 50, 50);
    other->value.assign(500);
    w.knob->linkWith(*other);
    GestureLog otherLog;
    other->addListener(&otherLog);
    // The knob starts at 0, so its value after the Alt drag is also the amount added to the linked
    // knob's 500.
    w.dragUp(10, 10, 10, Control::kAlt);
    EXPECT_GT(w.knob->value.value(), 0);
    EXPECT_EQ(other->value.value() - 500, w.knob->value.value());
    EXPECT_EQ(otherLog.count(ValueControl::kBegin), 1);
    EXPECT_EQ(otherLog.count(ValueControl::kEnd), 1);
    delete other; // leaves the group
    EXPECT_TRUE(w.knob->linkedControls().empty());
}

TEST(ValueControl, ModifierTableNeedsAnExactMatch) {
    FakeWindow w;
    auto* k = w.root().create<Knob>();
    EXPECT_EQ(k->behaviourFor(Control::kCtrl | Control::kLeftButtonDown), ValueControl::kReset);
    EXPECT_EQ(k->behaviourFor(Control::kShift), ValueControl::kFine);
    EXPECT_EQ(k->behaviourFor(Control::kAlt), ValueControl::kGroup);
    EXPECT_EQ(k->behaviourFor(Control::kShift | Control::kAlt), ValueControl::kFine | ValueControl::kGroup);
    EXPECT_EQ(k->behaviourFor(Control::kCtrl | Control::kAlt), ValueControl::kReset | ValueControl::kGroup);
    // A combination that is not in the table maps to 0, not to the behaviour of one of its keys;
    // the button bit in the first call did not stop the Ctrl match.
    EXPECT_EQ(k->behaviourFor(Control::kCtrl | Control::kShift), 0);
    EXPECT_EQ(k->behaviourFor(Control::kCtrl | Control::kSecondaryControl), 0);
}

TEST(Switch, ClickBesideTheThumbSetsTheClickedValue) {
    FakeWindow w;
    auto* s = w.root().create<Switch>();
    s->setBounds(0, 0, 100, 20);
    s->maximum.assign(3);
    GestureLog log;
    s->addListener(&log);
    // On a 100 px switch with values 0 to 3, a click at 90 px sets 3 and a click at 40 px sets 1,
    // each as one begin and end.
    w.root().mousePress(Control::kLeftButton, {90, 10}, Control::kLeftButtonDown);
    w.root().mouseRelease(Control::kLeftButton, {90, 10}, 0);
    EXPECT_EQ(s->value.value(), 3);
    EXPECT_EQ(log.count(ValueControl::kBegin), 1);
    EXPECT_EQ(log.count(ValueControl::kEnd), 1);
    w.root().mousePress(Control::kLeftButton, {40, 10}, Control::kLeftButtonDown);
    w.root().mouseRelease(Control::kLeftButton, {40, 10}, 0);
    EXPECT_EQ(s->value.value(), 1);
}

TEST(RolloverValueControl, HighlightFadesIn100AndOut300Milliseconds) {
    KnobWindow w;
    // A running 100 fps animator drives the fade through the fake timers that advance fires.
    w.ui.animator().frameRate.assign(100);
    w.ui.animator().running.assign(true);
    w.root().mouseMove({125, 125}, 0);
    EXPECT_TRUE(w.knob->rolledOver());
    w.platform.advance(50);
    // 50 ms into the 100 ms fade-in the fade is partial, and after 110 ms it is full.
    EXPECT_GT(w.knob->fade(), 0);
    EXPECT_LT(w.knob->fade(), 255);
    w.platform.advance(60);
    EXPECT_EQ(w.knob->fade(), 255);
    w.root().mouseMove({10, 10}, 0);
    // The fade-out takes 300 ms: it is partial after 200 ms and zero after 310 ms.
    w.platform.advance(200);
    EXPECT_GT(w.knob->fade(), 0);
    w.platform.advance(110);
    EXPECT_EQ(w.knob->fade(), 0);
    // Highlighted keeps it up after the pointer left.
    w.knob->highlighted.assign(true);
    w.platform.advance(110);
    EXPECT_EQ(w.knob->fade(), 255);
    w.knob->highlightOpacity.assign(128);
    EXPECT_EQ(w.knob->highlightAlpha(), 128);
}

TEST(Knob, PointerImageIsDrawnRotatedToTheValue) {
    FakeWindow w;
    auto* k = w.root().create<Knob>();
    k->setBounds(0, 0, 20, 20);
    Knob::Style style;
    style.base = std::make_shared<Bitmap>(20, 20);
    auto pointer = std::make_shared<Bitmap>(20, 20);
    // A 2 px wide bar from y 1 to 8, above the centre (10, 10).
    for (int y = 1; y < 9; ++y)
        for (int x = 9; x < 11; ++x)
            pointer->row(y)[x] = 0xFFFFFFFFu; // a bar pointing up
    style.pointer[0] = pointer;
    k->setStyle(style);
    auto paint = [&] {
        Bitmap target(20, 20);
        Canvas canvas(target, 1.0f);
        w.root().paintAll(canvas);
        return target;
    };
    k->value.assign(2048); // straight up
    Bitmap up = paint();
    EXPECT_GT(up.colorAt(10, 4).a, 200);
    EXPECT_EQ(up.colorAt(7, 15).a, 0);
    // At 210 degrees, a point 6 px out lies near (10 − 3, 10 + 5.2), so the rotated bar covers (7,
    // 15) and leaves (10, 4) empty.
    k->value.assign(0); // 210 degrees: down and to the left
    Bitmap low = paint();
    EXPECT_EQ(low.colorAt(10, 4).a, 0);
    EXPECT_GT(low.colorAt(7, 15).a, 100);
}

TEST(Switch, DraggingTheThumbAcrossItsTravelMovesThroughTheRange) {
    FakeWindow w;
    auto* s = w.root().create<Switch>();
    s->setBounds(0, 0, 100, 20);
    s->maximum.assign(1);
    // At value 0 the thumb is at the left, so pressing at 10 px grabs it without a jump.
    w.root().mousePress(Control::kLeftButton, {10, 10}, Control::kLeftButtonDown);
    EXPECT_EQ(s->value.value(), 0); // on the thumb: no jump
    // Dragging 50 px right in 10 ms steps carries the thumb across its travel to value 1.
    for (float x = 20; x <= 60; x += 10) {
        w.platform.advance(10);
        w.root().mouseMove({x, 10}, Control::kLeftButtonDown);
    }
    w.root().mouseRelease(Control::kLeftButton, {60, 10}, 0);
    EXPECT_EQ(s->value.value(), 1);
    // Ctrl resets.
    s->defaultValue.assign(0);
    // With Ctrl the click sets the default, 0, instead of the value under the pointer.
    w.root().mousePress(Control::kLeftButton, {80, 10}, Control::kLeftButtonDown | Control::kCtrl);
    w.root().mouseRelease(Control::kLeftButton, {80, 10}, Control::kCtrl);
    EXPECT_EQ(s->value.value(), 0);
}
