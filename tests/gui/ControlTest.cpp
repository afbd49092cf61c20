/*
 * Exercises the control tree through a FakeWindow whose root control receives the raw pointer,
 * wheel, key and gesture calls, with the fake platform's advance() driving every timed behaviour.
 * Probe records the virtual calls that reach it and the canvas state it is painted with, while
 * EventLog and HintRecorder record the signals and listener callbacks. The tests check hit
 * testing, capture, anchors, drag and click thresholds, the click, hint, wheel and hold delays,
 * dirty-rectangle propagation, key routing, destruction, painting with clips and opacity, and
 * backing-scale propagation.
 */
#include "FakePlatform.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Control.h"
#include "gui/RootControl.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace gui;
using guitest::FakeWindow;

namespace {

// A control that records what reaches it.
class Probe : public Control {
public:
    // Probe logs each override and then calls the Control base version, so default behaviour such
    // as capture, click detection and signal emission still runs and the tests see both the log
    // and its effects.
    explicit Probe(UserInterface& ui) : Control(ui) {}
    // Entries are "clicked", "rightClicked", "doubleClicked", "singleClicked", "down<button>",
    // "up<button>" and "key<code>", appended in arrival order.
    std::vector<std::string> log;
    std::vector<int> wheelPhases;
    bool acceptWheel = false;
    bool acceptKeys = false;
    std::vector<Rect> paintClips;
    std::vector<int> paintAlphas;

    void clicked() override {
        log.push_back("clicked");
        Control::clicked();
    }
    void rightClicked() override {
        log.push_back("rightClicked");
        Control::rightClicked();
    }
    void doubleClicked() override {
        log.push_back("doubleClicked");
        Control::doubleClicked();
    }
    void singleClicked() override {
        log.push_back("singleClicked");
        Control::singleClicked();
    }
    void mouseDown(int button, Point p, int flags) override {
        log.push_back("down" + std::to_string(button));
        Control::mouseDown(button, p, flags);
    }
    void mouseUp(int button, Point p, int flags) override {
        log.push_back("up" + std::to_string(button));
        Control::mouseUp(button, p, flags);
    }
    // Only the phase is kept; the return value tells the dispatcher whether this control takes the
    // wheel gesture, so a false lets it pass to an ancestor.
    bool wheel(int phase, int, Point, int, Point, Point) override {
        wheelPhases.push_back(phase);
        return acceptWheel;
    }
    // Returning acceptKeys decides whether the key stops here or goes on to the next control on
    // the focus path.
    bool keyPressed(int code, int, int) override {
        log.push_back("key" + std::to_string(code));
        return acceptKeys;
    }
    // Records the canvas clip and alpha at the moment of painting, which shows how paintAll
    // clipped and faded this control; nothing is drawn.
    void paint(Canvas& canvas) override {
        paintClips.push_back(canvas.clip());
        paintAlphas.push_back(canvas.alpha());
    }
};

// Creates the probe as a child of parent, so bounds are in the parent's coordinates.
Probe* addProbe(Control& parent, Rect bounds) {
    Probe* p = parent.create<Probe>();
    p->setBounds(bounds);
    return p;
}

// Counts the listed events of a control.
struct EventLog {
    std::vector<std::string> events;
    // Each handler ignores its argument and appends the signal's name, so the vector holds the
    // order in which the signals fired.
    void attach(Control& c) {
        c.Pressed.addFunction([this](void*) { events.push_back("Pressed"); });
        c.Moved.addFunction([this](void*) { events.push_back("Moved"); });
        c.Released.addFunction([this](void*) { events.push_back("Released"); });
        c.Clicked.addFunction([this](void*) { events.push_back("Clicked"); });
    }
};

// Receives hint changes only once the interface actually shows or clears a hint, not each
// setHintText call.
struct HintRecorder : UserInterface::Listener {
    std::vector<std::string> hints;
    void hintTextChanged(const std::string& text) override { hints.push_back(text); }
};

} // namespace

// An opacity of 240 is still too faint to hit, while 241 is enough; the loop reuses one probe and
// reassigns its opacity.
TEST(Control, HitThresholdNeedsOpacityAbove240) {
    FakeWindow w;
    Probe* c = addProbe(w.root(), Rect(10, 10, 50, 50));
    for (int opacity : {240, 241}) {
        c->opacity.assign(opacity);
        const bool hit = w.root().hitChild({20, 20}) == c;
        EXPECT_EQ(hit, opacity == 241) << opacity;
    }
    // Right and bottom edges are exclusive.
    EXPECT_EQ(w.root().hitChild({50, 20}), nullptr);
    // The left and top edges are inclusive, so (10, 10) hits while x = 50 on the right edge does
    // not.
    EXPECT_EQ(w.root().hitChild({10, 10}), c);
}

// The two probes overlap on 50..100; the press at (75, 75) goes to the later child only, and
// lastPoint is in its local coordinates: 75 - 50 = 25 on each axis.
TEST(Control, LaterChildGetsThePressAndTheCapture) {
    FakeWindow w;
    Probe* first = addProbe(w.root(), Rect(0, 0, 100, 100));
    Probe* second = addProbe(w.root(), Rect(50, 50, 150, 150));
    w.root().mousePress(Control::kLeftButton, {75, 75}, Control::kLeftButtonDown);
    EXPECT_TRUE(first->log.empty());
    ASSERT_EQ(second->log.size(), 1u);
    EXPECT_EQ(w.root().capturedControl(), second);
    EXPECT_EQ(second->lastPoint(), Point(25, 25));
    w.root().mouseRelease(Control::kLeftButton, {75, 75}, 0);
    EXPECT_EQ(w.root().capturedControl(), nullptr);
    EXPECT_EQ(second->log.back(), "clicked");
}

// The parent widens by 60 (100 to 160). A right anchor shifts the child 10..30 to 70..90, left and
// right stretch it to 10..90, no anchor shifts it by half (30) to 40..60, and left with top keeps
// it in place.
TEST(Control, AnchorsFollowAParentResize) {
    FakeWindow w;
    Probe* parent = addProbe(w.root(), Rect(0, 0, 100, 100));
    struct Case {
        int anchors;
        Rect expected;
    } cases[] = {
        {Control::kAnchorRight, Rect(70, 10, 90, 20)},
        {Control::kAnchorLeft | Control::kAnchorRight, Rect(10, 10, 90, 20)},
        {0, Rect(40, 10, 60, 20)},
        {Control::kAnchorLeft | Control::kAnchorTop, Rect(10, 10, 30, 20)},
    };
    std::vector<Probe*> children;
    for (const Case& c : cases) {
        Probe* child = addProbe(*parent, Rect(10, 10, 30, 20));
        child->anchors.assign(c.anchors);
        children.push_back(child);
    }
    parent->setBounds(Rect(0, 0, 160, 100));
    for (std::size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->bounds.value(), cases[i].expected) << "anchors " << cases[i].anchors;
}

// A release 3 px from the press still counts as a click while 5 px does not, so the drag threshold
// lies between them; the test splits at 4.
TEST(Control, SmallWobbleStillClicksButADragDoesNot) {
    for (float move : {3.0f, 5.0f}) {
        FakeWindow w;
        Probe* c = addProbe(w.root(), Rect(0, 0, 100, 100));
        EventLog log;
        log.attach(*c);
        w.root().mousePress(Control::kLeftButton, {20, 20}, Control::kLeftButtonDown);
        w.root().mouseMove({20 + move, 20}, Control::kLeftButtonDown);
        w.root().mouseRelease(Control::kLeftButton, {20 + move, 20}, 0);
        const bool clicked = std::find(log.events.begin(), log.events.end(), "Clicked") != log.events.end();
        EXPECT_EQ(clicked, move < 4.0f) << move;
        EXPECT_EQ(log.events.front(), "Moved"); // the move before the press
        EXPECT_NE(std::find(log.events.begin(), log.events.end(), "Pressed"), log.events.end());
        EXPECT_NE(std::find(log.events.begin(), log.events.end(), "Released"), log.events.end());
    }
}

// The press at (15, 15) and move to (45, 25) give a delta of (30, 10), moving 10..30 to 40..60 and
// 20..40. The move to x = 1000 stops the control's right edge at 400, where the root's right edge
// lies, and a drag never ends in a click.
TEST(Control, DraggableControlFollowsThePointerInsideItsParent) {
    FakeWindow w;
    Probe* c = addProbe(w.root(), Rect(10, 10, 30, 30));
    c->draggable.assign(true);
    w.root().mousePress(Control::kLeftButton, {15, 15}, Control::kLeftButtonDown);
    w.root().mouseMove({45, 25}, Control::kLeftButtonDown);
    EXPECT_EQ(c->bounds.value(), Rect(40, 20, 60, 40));
    w.root().mouseMove({1000, 25}, Control::kLeftButtonDown); // clamped to the parent
    EXPECT_EQ(c->bounds.value().right, 400.0f);
    w.root().mouseRelease(Control::kLeftButton, {1000, 25}, 0);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "clicked"), 0);
}

// With the secondary-control flag and no other modifier, a left press is delivered as button 1
// (the right button) with that flag removed; it does not capture, and the release yields
// rightClicked instead of clicked.
TEST(Control, SecondaryControlKeyTurnsALeftPressIntoARightClick) {
    FakeWindow w;
    Probe* c = addProbe(w.root(), Rect(0, 0, 100, 100));
    const int flags = Control::kLeftButtonDown | Control::kSecondaryControl;
    w.root().mousePress(Control::kLeftButton, {20, 20}, flags);
    EXPECT_EQ(c->lastButton(), Control::kRightButton);
    EXPECT_EQ(c->lastFlags() & Control::kSecondaryControl, 0);
    EXPECT_EQ(w.root().capturedControl(), nullptr); // right presses do not capture
    w.root().mouseRelease(Control::kLeftButton, {20, 20}, Control::kSecondaryControl);
    EXPECT_EQ(c->log, (std::vector<std::string>{"down1", "up1", "rightClicked"}));

    // With another modifier it stays a left press.
    c->log.clear();
    // Adding Shift keeps it a plain left press: buttons logged as 0 and a normal click.
    w.root().mousePress(Control::kLeftButton, {20, 20}, flags | Control::kShift);
    w.root().mouseRelease(Control::kLeftButton, {20, 20}, Control::kSecondaryControl | Control::kShift);
    EXPECT_EQ(c->log, (std::vector<std::string>{"down0", "up0", "clicked"}));
}

// With delayedSingleClick the single click fires 500 ms after the release, not at 499, so a second
// press can still turn it into a double click.
TEST(Control, DelayedSingleClickWaitsForTheDoubleClickInterval) {
    FakeWindow w;
    Probe* c = addProbe(w.root(), Rect(0, 0, 100, 100));
    c->delayedSingleClick.assign(true);
    w.root().mousePress(Control::kLeftButton, {20, 20}, Control::kLeftButtonDown);
    w.root().mouseRelease(Control::kLeftButton, {20, 20}, 0);
    w.platform.advance(499);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "singleClicked"), 0);
    w.platform.advance(1);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "singleClicked"), 1);

    // A double click cancels the waiting single click.
    c->log.clear();
    w.root().mousePress(Control::kLeftButton, {20, 20}, Control::kLeftButtonDown);
    w.root().mouseRelease(Control::kLeftButton, {20, 20}, 0);
    w.platform.advance(100);
    // The second press carries kDoubleClick within the waiting period, which drops the pending
    // single click for good, even after 1000 ms more.
    w.root().mousePress(Control::kLeftButton, {20, 20}, Control::kLeftButtonDown | Control::kDoubleClick);
    w.root().mouseRelease(Control::kLeftButton, {20, 20}, 0);
    w.platform.advance(1000);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "singleClicked"), 0);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "doubleClicked"), 1);
}

// A hint reaches listeners only after 1500 ms of standing; clearing it at 1499 ms means listeners
// never hear of it.
TEST(Control, HintShowsAfter1500MsAndNeverWhenClearedBefore) {
    FakeWindow w;
    HintRecorder hints;
    w.ui.addListener(&hints);
    w.ui.setHintText("Knob");
    w.platform.advance(1499);
    w.ui.setHintText("");
    w.platform.advance(5000);
    EXPECT_TRUE(hints.hints.empty());

    w.ui.setHintText("Knob");
    w.platform.advance(1500);
    EXPECT_EQ(hints.hints, (std::vector<std::string>{"Knob"}));
    // Once a hint is showing, a new text or an empty one is passed to the listeners at once, with
    // no delay.
    w.ui.setHintText("Switch"); // a shown hint switches at once
    EXPECT_EQ(hints.hints.back(), "Switch");
    w.ui.setHintText("");
    EXPECT_EQ(hints.hints.back(), "");

    // Hovering a control with a hint text sets it; leaving clears it.
    Probe* c = addProbe(w.root(), Rect(0, 0, 50, 50));
    c->hintText.assign("Probe hint");
    w.root().mouseMove({10, 10}, 0);
    EXPECT_EQ(w.ui.hintText(), "Probe hint");
    w.platform.advance(1500);
    EXPECT_EQ(hints.hints.back(), "Probe hint");
    w.root().mouseLeft();
    EXPECT_EQ(hints.hints.back(), "");
    w.ui.removeListener(&hints);
}

// The first wheel event of a gesture delivers kWheelBegin and then kWheelMove, and the accepting
// control captures the pointer with capture state 2.
TEST(Control, WheelGestureBeginsMovesAndEndsOnItsTarget) {
    FakeWindow w;
    Probe* c = addProbe(w.root(), Rect(0, 0, 100, 100));
    c->acceptWheel = true;
    w.root().mouseMove({20, 20}, 0);
    w.root().wheelEvent({20, 20}, 0, false, 1.0f, 0.01f);
    EXPECT_EQ(c->wheelPhases, (std::vector<int>{Control::kWheelBegin, Control::kWheelMove}));
    EXPECT_EQ(c->captureState(), 2);
    EXPECT_EQ(w.root().capturedControl(), c);
    // Still within 4 px: the capture holds and further events go to the same target.
    w.root().mouseMove({23, 20}, 0);
    EXPECT_EQ(c->captureState(), 2);
    w.platform.advance(300);
    w.root().wheelEvent({23, 20}, 0, false, 1.0f, 0.01f);
    EXPECT_EQ(c->wheelPhases.size(), 3u);
    // 500 ms after the last event the gesture ends and the capture goes.
    w.platform.advance(499);
    EXPECT_EQ(c->wheelPhases.size(), 3u);
    w.platform.advance(1);
    EXPECT_EQ(c->wheelPhases.back(), Control::kWheelEnd);
    EXPECT_EQ(c->captureState(), 0);

    // A move beyond 4 px releases a wheel capture.
    w.root().wheelEvent({20, 20}, 0, false, 1.0f, 0.01f);
    EXPECT_EQ(c->captureState(), 2);
    w.root().mouseMove({26, 20}, 0);
    EXPECT_EQ(c->captureState(), 0);
    EXPECT_EQ(w.root().capturedControl(), nullptr);
}

TEST(Control, WheelBubblesToTheAncestorThatAccepts) {
    FakeWindow w;
    Probe* outer = addProbe(w.root(), Rect(0, 0, 100, 100));
    Probe* inner = addProbe(*outer, Rect(10, 10, 50, 50));
    outer->acceptWheel = true;
    // Inner is hit first but declines, so it sees only the begin phase; the begin then moves up to
    // outer, which accepts and gets the following move and the capture.
    w.root().wheelEvent({20, 20}, Control::kShift | Control::kCtrl, false, -2.0f, 0.5f);
    // The begin phase finds the taker along the hit path; the gesture then stays with it.
    EXPECT_EQ(inner->wheelPhases, (std::vector<int>{Control::kWheelBegin}));
    EXPECT_EQ(outer->wheelPhases, (std::vector<int>{Control::kWheelBegin, Control::kWheelMove}));
    EXPECT_EQ(w.root().capturedControl(), outer);
}

// The child's local rectangle 10,20..30,40 inside the panel at 100,50 reaches the root as
// 110,70..130,90; taking the dirty rectangle also empties it.
TEST(Control, DirtyRectanglesReachTheRootInWindowCoordinates) {
    FakeWindow w;
    Probe* panel = addProbe(w.root(), Rect(100, 50, 300, 250));
    Probe* child = addProbe(*panel, Rect(10, 20, 30, 40));
    w.root().clearWindowDirtyRect();
    child->repaint();
    EXPECT_EQ(w.root().takeWindowDirtyRect(), Rect(110, 70, 130, 90));
    EXPECT_TRUE(w.root().windowDirtyRect().isEmpty());

    // A move dirties the old and the new place, once per batch.
    child->setLeftTop(50, 20);
    // Moving from left 10 to 50 dirties the old 110..130 and the new 150..170 columns, merged into
    // one rectangle 110..170.
    EXPECT_EQ(w.root().takeWindowDirtyRect(), Rect(110, 70, 170, 90));
    // Changes inside a batch reach the root once, when the batch closes.
    int invalidations = 0;
    w.root().Invalidated.addFunction([&](void*) { ++invalidations; });
    {
        // While the batch object lives, the two property changes only collect dirt; the root's
        // Invalidated signal fires once, when the batch is destroyed.
        UpdateBatch batch(*child);
        child->backgroundColour.assign(Color(1, 2, 3));
        child->opacity.assign(100);
        EXPECT_EQ(invalidations, 0);
    }
    EXPECT_EQ(invalidations, 1);
    // Dirty areas are clipped to the parent; an invisible parent passes nothing on.
    w.root().clearWindowDirtyRect();
    // The child now sits at window 150,70, so its local rectangle -100,-100..10,10 becomes
    // 50,-30..160,80, and clipping to the panel's 100,50..300,250 leaves 100,50..160,80.
    child->addDirty(Rect(-100, -100, 10, 10));
    EXPECT_EQ(w.root().takeWindowDirtyRect(), Rect(100, 50, 160, 80));
    panel->visible.assign(false);
    w.root().clearWindowDirtyRect();
    child->repaint();
    EXPECT_TRUE(w.root().windowDirtyRect().isEmpty());
}

// A key goes first to the focused field, then to each ancestor on the focus path, then to the
// root; returning false means no control took it. The Escape key is logged as code 9.
TEST(Control, KeysTravelTheFocusPathThenTheRoot) {
    FakeWindow w;
    Probe* panel = addProbe(w.root(), Rect(0, 0, 100, 100));
    Probe* field = addProbe(*panel, Rect(0, 0, 10, 10));
    field->takeFocus();
    EXPECT_FALSE(w.root().keyPress(Control::kKeyEscape, 0, 0));
    EXPECT_EQ(field->log, (std::vector<std::string>{"key9"}));
    EXPECT_EQ(panel->log, (std::vector<std::string>{"key9"}));
    panel->acceptKeys = true;
    field->log.clear();
    EXPECT_TRUE(w.root().keyPress(Control::kKeyCharacter, 'a', 0));
    // A left press clears the focus path.
    w.root().mousePress(Control::kLeftButton, {50, 50}, Control::kLeftButtonDown);
    w.root().mouseRelease(Control::kLeftButton, {50, 50}, 0);
    EXPECT_EQ(w.root().focusChild(), nullptr);
}

// The press on the child gives it the capture; deleting its parent must clear that capture and
// unregister both controls, so the component count returns to its starting value.
TEST(Control, DestroyingAControlDetachesItEverywhere) {
    FakeWindow w;
    const std::size_t before = w.ui.componentCount();
    Probe* panel = addProbe(w.root(), Rect(0, 0, 100, 100));
    Probe* child = addProbe(*panel, Rect(0, 0, 50, 50));
    w.root().mousePress(Control::kLeftButton, {10, 10}, Control::kLeftButtonDown);
    EXPECT_EQ(w.root().capturedControl(), child);
    delete panel;
    EXPECT_EQ(w.root().capturedControl(), nullptr);
    EXPECT_TRUE(w.root().children().empty());
    EXPECT_EQ(w.ui.componentCount(), before);
    w.root().mouseRelease(Control::kLeftButton, {10, 10}, 0); // nothing left to reach
}

// The child starts at panel position 50,50 and the panel is 100 wide and high, so its clip in its
// own coordinates is 0,0..50,50; the panel's opacity 128 reaches it as canvas alpha 128.
TEST(Control, PaintAllClipsAndMultipliesOpacity) {
    FakeWindow w;
    Probe* panel = addProbe(w.root(), Rect(10, 10, 110, 110));
    panel->opacity.assign(128);
    Probe* child = addProbe(*panel, Rect(50, 50, 150, 150)); // sticks out of the panel
    Probe* hidden = addProbe(*panel, Rect(0, 0, 10, 10));
    hidden->visible.assign(false);
    Bitmap target(400, 300);
    Canvas canvas(target, 1.0f);
    w.root().paintAll(canvas);
    ASSERT_EQ(child->paintClips.size(), 1u);
    EXPECT_EQ(child->paintClips[0], Rect(0, 0, 50, 50));
    EXPECT_EQ(child->paintAlphas[0], 128);
    EXPECT_TRUE(hidden->paintClips.empty());
    // paintAll leaves the canvas alpha and origin as it found them, after pushing a state for each
    // control.
    EXPECT_EQ(canvas.alpha(), 255);
    EXPECT_EQ(canvas.origin(), Point(0, 0));
}

// An opaque child over the panel's top 60 rows is excluded from the panel's own paint, leaving the
// clip 0,60..100,100.
TEST(Control, OpaqueChildCutsItsParentsPaint) {
    FakeWindow w;
    Probe* panel = addProbe(w.root(), Rect(0, 0, 100, 100));
    Probe* top = addProbe(*panel, Rect(0, 0, 100, 60));
    top->opaque.assign(true);
    EXPECT_EQ(panel->coveredRect(), Rect(0, 0, 100, 60));
    EXPECT_TRUE(panel->opaqueRect() == Rect(0, 0, 100, 60));
    Bitmap target(400, 300);
    Canvas canvas(target, 1.0f);
    w.root().paintAll(canvas);
    ASSERT_EQ(panel->paintClips.size(), 1u);
    EXPECT_EQ(panel->paintClips[0], Rect(0, 60, 100, 100));
    // Any opacity below full makes the child no longer count as opaque, so it covers nothing.
    top->opacity.assign(200); // no longer opaque
    EXPECT_TRUE(panel->coveredRect().isEmpty());
}

// With kPressAndHoldRightClick, holding a touch press still for 800 ms (not 799) gives a right
// click, and the following release gives no click.
TEST(Control, PressAndHoldBecomesARightClickOrADoubleClick) {
    FakeWindow w;
    Probe* c = addProbe(w.root(), Rect(0, 0, 100, 100));
    c->layoutFlags.assign(Control::kPressAndHoldRightClick);
    w.root().gesture({GestureRecord::kPress, {20, 20}, 0});
    w.platform.advance(799);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "rightClicked"), 0);
    w.platform.advance(1);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "rightClicked"), 1);
    w.root().gesture({GestureRecord::kRelease, {20, 20}, 0});
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "clicked"), 0); // the hold consumed the click

    // Without the flag a hold is a release and a double press; a move of 5 px cancels it.
    c->log.clear();
    // Without the flag the same 800 ms hold produces a double click; a move of 5 px before the
    // timer fires cancels it.
    c->layoutFlags.assign(0);
    w.root().gesture({GestureRecord::kPress, {20, 20}, 0});
    w.platform.advance(800);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "doubleClicked"), 1);
    w.root().gesture({GestureRecord::kRelease, {20, 20}, 0});
    c->log.clear();
    w.root().gesture({GestureRecord::kPress, {20, 20}, 0});
    w.root().gesture({GestureRecord::kMove, {25, 20}, 0});
    w.platform.advance(1000);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "doubleClicked"), 0);
    w.root().gesture({GestureRecord::kRelease, {25, 20}, 0});
}

TEST(Control, ModalFilterSwallowsInput) {
    FakeWindow w;
    Probe* c = addProbe(w.root(), Rect(0, 0, 100, 100));
    // While the filter is set, the press never reaches the probe; removing it restores normal
    // delivery, and the final release ends the press that got through.
    w.ui.setModalFilter([](int kind, Point, int) { return kind != 0; });
    w.root().mousePress(Control::kLeftButton, {20, 20}, Control::kLeftButtonDown);
    EXPECT_TRUE(c->log.empty());
    w.ui.setModalFilter(nullptr);
    w.root().mousePress(Control::kLeftButton, {20, 20}, Control::kLeftButtonDown);
    EXPECT_EQ(c->log.size(), 1u);
    w.root().mouseRelease(Control::kLeftButton, {20, 20}, 0);
}

// A drop reaches listeners only while acceptFiles is true, so only the second path is recorded.
TEST(Control, DroppedFilesReachListenersOnlyWhenAccepted) {
    FakeWindow w;
    struct Drops : UserInterface::Listener {
        std::vector<std::string> paths;
        void fileDropped(Point, const std::string& path) override { paths.push_back(path); }
    } drops;
    w.ui.addListener(&drops);
    w.ui.dropFile({1, 1}, "/tmp/a.mvp");
    w.ui.acceptFiles.assign(true);
    w.ui.dropFile({1, 1}, "/tmp/b.mvp");
    EXPECT_EQ(drops.paths, (std::vector<std::string>{"/tmp/b.mvp"}));
    w.ui.removeListener(&drops);
}

// Setting the device backing's scale calls backingScaleChanged down the tree, through the plain
// Control panel to the nested probe, and updates ui.backingScale; assigning backingScale updates
// the device backing and the image set in turn.
TEST(Control, BackingScaleReachesTheTree) {
    FakeWindow w;
    struct ScaleProbe : Control {
        using Control::Control;
        float scale = 0;
        void backingScaleChanged(float s) override {
            scale = s;
            Control::backingScaleChanged(s);
        }
    };
    auto* panel = w.root().create<Control>();
    auto* probe = panel->create<ScaleProbe>();
    w.ui.deviceBacking().setScale(2.0f);
    EXPECT_EQ(probe->scale, 2.0f);
    EXPECT_EQ(w.ui.backingScale.value(), 2.0f);
    w.ui.backingScale.assign(1.5f);
    EXPECT_EQ(probe->scale, 1.5f);
    EXPECT_EQ(w.ui.deviceBacking().scale(), 1.5f);
    EXPECT_EQ(w.ui.images().scale(), 1.5f);
}

// The root's blue background shows wherever no child paints, a red child paints its own area, and
// a child at opacity 0 leaves blue behind it.
TEST(Control, PaintedPixelsFollowBackgroundsAndOpacity) {
    FakeWindow w;
    w.root().backgroundColour.assign(Color(0, 0, 255));
    auto* panel = w.root().create<Control>();
    panel->setBounds(10, 10, 20, 20);
    panel->backgroundColour.assign(Color(255, 0, 0));
    auto* faded = w.root().create<Control>();
    faded->setBounds(50, 10, 20, 20);
    faded->backgroundColour.assign(Color(255, 255, 255));
    faded->opacity.assign(0);
    Bitmap target(400, 300);
    Canvas canvas(target, 1.0f);
    w.root().paintAll(canvas);
    EXPECT_EQ(target.colorAt(15, 15), Color(255, 0, 0));
    EXPECT_EQ(target.colorAt(5, 5), Color(0, 0, 255));
    EXPECT_EQ(target.colorAt(55, 15), Color(0, 0, 255)); // opacity 0 paints nothing
    faded->opacity.assign(255);
    // Only the left half of the faded control, columns 50..60, lies inside the pushed clip, so
    // after repainting at full opacity, column 65 keeps the blue from the first pass.
    canvas.pushClip(Rect(50, 10, 60, 30)); // a dirty region: half of the control
    w.root().paintAll(canvas);
    canvas.popClip();
    EXPECT_EQ(target.colorAt(55, 15), Color(255, 255, 255));
    EXPECT_EQ(target.colorAt(65, 15), Color(0, 0, 255));
}

// With kDragToAncestor the label passes the drag to its draggable parent; the delta of (20, 30)
// moves the panel from 10,10 to 30,40 while the label keeps its local bounds.
TEST(Control, DragFromAHandingChildMovesTheAncestor) {
    FakeWindow w;
    Probe* panel = addProbe(w.root(), Rect(10, 10, 110, 110));
    panel->draggable.assign(true);
    Probe* label = addProbe(*panel, Rect(0, 0, 50, 20));
    label->layoutFlags.assign(Control::kDragToAncestor);
    w.root().mousePress(Control::kLeftButton, {15, 15}, Control::kLeftButtonDown);
    w.root().mouseMove({35, 45}, Control::kLeftButtonDown);
    EXPECT_EQ(panel->bounds.value(), Rect(30, 40, 130, 140));
    EXPECT_EQ(label->bounds.value(), Rect(0, 0, 50, 20));
    w.root().mouseRelease(Control::kLeftButton, {35, 45}, 0);
    // After release the panel's drag state is 0, and the label reports no click because the press
    // became a drag.
    EXPECT_EQ(panel->dragState(), 0);
    EXPECT_EQ(std::count(label->log.begin(), label->log.end(), "clicked"), 0);
}

// After the hover and one tick with unchanged modifiers, one Moved has fired; a tick that brings a
// new modifier state emits one more Moved carrying that state, and repeating the same state adds
// none.
TEST(Control, PlatformTickFollowsModifiersAndClearsAStaleHover) {
    FakeWindow w;
    Probe* c = addProbe(w.root(), Rect(0, 0, 100, 100));
    int moves = 0;
    c->Moved.addFunction([&](void*) { ++moves; });
    w.root().mouseMove({20, 20}, 0);
    EXPECT_TRUE(c->isHovered());
    w.ui.platformTick(0, true);
    EXPECT_EQ(moves, 1);
    w.ui.platformTick(Control::kShift, true); // Shift went down: a move with it
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(c->lastFlags(), Control::kShift);
    w.ui.platformTick(Control::kShift, true);
    EXPECT_EQ(moves, 2);
    // A tick whose second argument is false clears the hover even though mouseLeft was never
    // called.
    w.ui.platformTick(Control::kShift, false); // the pointer left without a leave notice
    EXPECT_FALSE(c->isHovered());
}
