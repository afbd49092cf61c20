/*
 * Routes one window's raw input to its controls and collects what must be repainted. Presses,
 * moves, releases and touch go to mouseTarget(), which is the captured control or else the root.
 * Keys walk up from the deepest focused control. Wheel events go to a target chosen when a gesture
 * starts, and that target may take a wheel capture. Three timers do delayed work: the wheel
 * gesture ends 500 ms after its last event, a single click waits out the double-click time, and a
 * touch press that is held becomes a long press after 800 ms. forget clears every stored control
 * pointer when a control or its ancestor goes away.
 */
#include "gui/RootControl.h"

#include "gui/Timer.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// wheelEvent restarts the wheel timer with this period on every event, so a gesture ends only
// after this long with no wheel input.
constexpr int kWheelGestureMs = 500;
constexpr int kLongPressMs = 800;
// checkWheelCapture ends a wheel capture once the pointer moves more than this many pixels on
// either axis from where the capture began.
constexpr float kWheelCaptureSlop = 4.0f;

// True when c is control or one of its descendants.
bool within(const Control* c, const Control* control) {
    // Walks up the parent chain. A null c gives false, so forget leaves empty pointers alone.
    for (; c; c = c->currentParent())
        if (c == control) return true;
    return false;
}

// Clamps wheel speed into -1..1. For example, 2.5 becomes 1 and -3 becomes -1.
float clampUnit(float v) {
    return std::max(-1.0f, std::min(1.0f, v));
}

} // namespace

RootControl::RootControl(UserInterface& ui)
    : Control(ui), wheelTimer_(ui.createTimer()), singleClickTimer_(ui.createTimer()),
      longPressTimer_(ui.createTimer()) {
    // Each timer calls back into a member of the root. The destructor stops all three before
    // tearing anything down.
    wheelTimer_->Expired.add(this, &RootControl::wheelTimerFired);
    singleClickTimer_->Expired.add(this, &RootControl::singleClickFired);
    longPressTimer_->Expired.add(this, &RootControl::longPressFired);
}

RootControl::~RootControl() {
    wheelTimer_->stop();
    singleClickTimer_->stop();
    longPressTimer_->stop();
    // The children go while the root is still whole, so they can unregister from it.
    while (!children().empty())
        delete children().back();
    // Drops any painting locks still outstanding so the LockedObject lock is not left held.
    while (paintLocks_ > 0)
        unlockPainting();
}

void RootControl::propertyChanged(AbstractProperty* which) {
    // Full screen is handled here (hooks, then the event) and is not passed on to Control.
    if (which == &fullScreen) {
        if (fullScreen.value())
            enterFullScreen();
        else
            leaveFullScreen();
        FullScreenChanged.fire(this);
        return;
    }
    Control::propertyChanged(which);
}

// --- Capture ---

void RootControl::setCapture(Control* control, int state) {
    // Giving the capture to its current holder only updates the state: no releaseCapture and no
    // CaptureChanged.
    if (control == captured_) {
        if (control) control->captureState_ = state;
        return;
    }
    Control* previous = captured_;
    // The new holder is recorded before the previous one gets releaseCapture, so during that call
    // the root already points at the new holder.
    captured_ = control;
    // A wheel capture held by the control that loses the capture ends with it.
    if (previous && previous == wheelCapture_) wheelCapture_ = nullptr;
    if (previous) {
        previous->captureState_ = 0;
        previous->releaseCapture();
    }
    if (control) control->captureState_ = state;
    CaptureChanged.fire(this);
}

void RootControl::endWheelCapture() {
    Control* c = wheelCapture_;
    wheelCapture_ = nullptr;
    // The capture is released only if the wheel-capturing control still holds it; a capture that a
    // press took over in the meantime is kept.
    if (c && captured_ == c) setCapture(nullptr);
}

void RootControl::checkWheelCapture(Point p) {
    // Acts only while the wheel-capturing control still holds the capture. Example: capture point
    // (100, 100), move to (103, 105): dy 5 > 4 ends it.
    if (!wheelCapture_ || captured_ != wheelCapture_) return;
    if (std::fabs(p.x - wheelCapturePoint_.x) > kWheelCaptureSlop ||
        std::fabs(p.y - wheelCapturePoint_.y) > kWheelCaptureSlop)
        endWheelCapture();
}

void RootControl::forget(Control* control) {
    // The root itself is never forgotten.
    if (!control || control == this) return;
    // Clears pointers to control or to any of its descendants. CaptureChanged fires, but the
    // control gets no releaseCapture.
    if (within(captured_, control)) {
        captured_ = nullptr;
        CaptureChanged.fire(this);
    }
    if (within(wheelCapture_, control)) wheelCapture_ = nullptr;
    if (within(wheelTarget_, control)) wheelTarget_ = nullptr;
    if (within(singleClickControl_, control)) {
        singleClickControl_ = nullptr;
        singleClickTimer_->stop();
    }
}

// --- Mouse ---

void RootControl::mousePress(int button, Point p, int flags) {
    if (!userInterface().filterInput(0, p, flags)) return;
    // A pending single click exists only while its timer runs.
    if (singleClickTimer_->enabled.value()) {
        // A second press of a double click cancels the waiting single click; any other press delivers it.
        if (flags & kDoubleClick) {
            singleClickTimer_->stop();
            singleClickControl_ = nullptr;
        } else {
            fireSingleClickNow();
        }
    }
    // A left press whose modifiers are exactly kSecondaryControl becomes a right press.
    // convertedPress_ makes the matching release convert too.
    convertedPress_ = false;
    if (button == kLeftButton && (flags & kModifierMask) == kSecondaryControl) {
        button = kRightButton;
        flags &= ~kSecondaryControl;
        convertedPress_ = true;
    }
    pressInProgress_ = true;
    lastWindowPoint_ = p;
    lastWindowFlags_ = flags;
    pressPointRoot_ = p;
    {
        Control& target = mouseTarget();
        // A move marked kPreEventMove lets the target see the press position first. mouseTarget is
        // then read again because that move may have changed the capture.
        target.dispatchMove(target.fromRoot(p), flags | kPreEventMove);
    }
    Control& target = mouseTarget();
    target.dispatchPress(button, target.fromRoot(p), flags);
}

void RootControl::mouseMove(Point p, int flags) {
    if (!userInterface().filterInput(1, p, flags)) return;
    lastWindowPoint_ = p;
    lastWindowFlags_ = flags;
    if (singleClickTimer_->enabled.value()) {
        // Once the pointer moves further than the double-click distance from the first click, no
        // double click can follow, so the single click is delivered now.
        const float d = userInterface().delegate().doubleClickDistance();
        if (std::fabs(p.x - singleClickPoint_.x) > d || std::fabs(p.y - singleClickPoint_.y) > d)
            fireSingleClickNow();
    }
    Control& target = mouseTarget();
    target.dispatchMove(target.fromRoot(p), flags);
}

void RootControl::mouseRelease(int button, Point p, int flags) {
    if (!userInterface().filterInput(2, p, flags)) return;
    // Converts the release that belongs to a converted press, whatever modifiers are held now.
    if (convertedPress_ && button == kLeftButton) {
        button = kRightButton;
        flags &= ~kSecondaryControl;
    }
    convertedPress_ = false;
    lastWindowPoint_ = p;
    lastWindowFlags_ = flags;
    {
        Control& target = mouseTarget();
        target.dispatchMove(target.fromRoot(p), flags | kPreEventMove);
    }
    Control& target = mouseTarget();
    target.dispatchRelease(button, target.fromRoot(p), flags);
    // Cleared only after dispatch, so release handlers still see a press in progress.
    pressInProgress_ = false;
}

void RootControl::mouseLeft() {
    clearHover();
}

void RootControl::mouseCancelled() {
    // Without a press there is nothing to cancel.
    if (!pressInProgress_) return;
    convertedPress_ = false;
    Control& target = mouseTarget();
    target.cancelMouse();
    target.dispatchRelease(kLeftButton, Point(-1, -1), 0);
    // Releases a capture with state 1 (setCapture's default) when the root's own capture state is
    // 0.
    if (captured_ && captureState() == 0 && captured_->captureState() == 1) setCapture(nullptr);
    pressInProgress_ = false;
}

void RootControl::modifiersChanged(int flags) {
    const int keys = kShift | kAlt | kCtrl | kSystemKey;
    if ((flags & keys) == (lastWindowFlags_ & keys)) return;
    // Only Shift, Alt, Ctrl and the system key are replaced; other flags, such as buttons, are
    // kept from the last move.
    mouseMove(lastWindowPoint_, (lastWindowFlags_ & ~keys) | (flags & keys));
}

// --- Single click ---

void RootControl::startSingleClick(Control* control) {
    singleClickControl_ = control;
    singleClickPoint_ = lastWindowPoint_;
    // At least 1 ms, so a zero or negative double-click time from the delegate still starts the
    // timer.
    singleClickTimer_->start(std::max(1, userInterface().delegate().doubleClickTime()));
}

void RootControl::fireSingleClickNow() {
    singleClickTimer_->stop();
    Control* c = singleClickControl_;
    // Cleared before singleClicked runs, so a handler that calls startSingleClick keeps its new
    // pending click.
    singleClickControl_ = nullptr;
    if (c) c->singleClicked();
}

void RootControl::singleClickFired() {
    fireSingleClickNow();
}

// --- Wheel ---

void RootControl::wheelEvent(Point p, int flags, bool horizontal, float notches, float speed) {
    if (!userInterface().filterInput(3, p, flags)) return;
    // Shift+Ctrl turns a vertical wheel into a horizontal one and removes those two flags.
    if (!horizontal && (flags & (kShift | kCtrl)) == (kShift | kCtrl)) {
        horizontal = true;
        flags &= ~(kShift | kCtrl);
    }
    const int axis = horizontal ? kAxisX : kAxisY;
    // For example, 2 notches vertical at 3 lines give (0, 60), and 2 notches horizontal give (50,
    // 0).
    const Point distance =
        horizontal ? Point(notches * 25.0f, 0) : Point(0, notches * wheelLinesPerNotch.value() * 10.0f);
    const Point speeds = horizontal ? Point(clampUnit(speed), 0) : Point(0, clampUnit(speed));
    lastWindowPoint_ = p;

    // Offers a phase to from and then to each ancestor up to the root. The first control that
    // returns true is the taker; null means none took it.
    auto offer = [&](Control* from, int phase, Point s, Point d) -> Control* {
        for (Control* c = from; c; c = c->currentParent()) {
            if (c->wheel(phase, wheelAxes_, c->fromRoot(p), flags, s, d)) return c;
            if (c == this) break;
        }
        return nullptr;
    };
    auto takeCapture = [&](Control* c) {
        // No wheel capture is taken during a mouse press or by the root. State 2 marks a wheel
        // capture, and the point is kept for checkWheelCapture.
        if (!c || pressInProgress_ || c == this) return;
        if (captured_ != c) setCapture(c, 2);
        c->captureState_ = 2;
        wheelCapture_ = c;
        wheelCapturePoint_ = p;
    };

    // The first event of a gesture picks its target: the captured control during a press,
    // otherwise the deepest child hit-tested down from the root.
    if (!wheelActive_) {
        wheelActive_ = true;
        wheelAxes_ = axis;
        Control* hit = this;
        if (pressInProgress_ && captured_) {
            hit = captured_;
        } else {
            Point q = p;
            while (Control* c = hit->hitChild(q)) {
                // Converts the point into the child's coordinates before testing the next level.
                q = {q.x - c->left(), q.y - c->top()};
                hit = c;
            }
        }
        Control* taker = offer(hit, kWheelBegin, Point(), Point());
        // If nobody takes the begin phase, the hit control stays the target for the moves.
        wheelTarget_ = taker ? taker : hit;
        takeCapture(taker);
    }
    // Axes accumulate over the gesture, so the end phase is sent for each axis used.
    wheelAxes_ |= axis;
    wheelTimer_->start(kWheelGestureMs);
    // Zero distance only starts or extends the gesture.
    if (distance.x == 0 && distance.y == 0) return;
    // forget may have cleared the target mid-gesture, in which case moves go to the root.
    if (!wheelTarget_) wheelTarget_ = this;
    Control* taker = offer(wheelTarget_, kWheelMove, speeds, distance);
    takeCapture(taker);
}

void RootControl::wheelTimerFired() {
    wheelTimer_->stop();
    // A wheel capture takes precedence over the target chosen at the gesture's start.
    Control* target = wheelCapture_ ? wheelCapture_ : wheelTarget_;
    const int axes = wheelAxes_;
    // The gesture state is reset before the target is called, so its handlers see no active
    // gesture.
    wheelActive_ = false;
    wheelAxes_ = 0;
    wheelTarget_ = nullptr;
    if (target) {
        const Point q = target->fromRoot(lastWindowPoint_);
        for (int axis : {int(kAxisX), int(kAxisY)})
            if (axes & axis) target->wheel(kWheelEnd, axis, q, lastWindowFlags_, Point(), Point());
        target->wheelEnded();
    }
    endWheelCapture();
}

// --- Keys ---

bool RootControl::keyPress(int code, int character, int flags) {
    // Filtered keys are reported as consumed, so the platform does not forward them.
    if (!userInterface().filterInput(4, lastWindowPoint_, flags)) return true;
    if (!pressInProgress_) endWheelCapture();
    Control* deepest = this;
    while (deepest->focusChild())
        deepest = deepest->focusChild();
    // The deepest focused control is asked first, then its parents below the root; the root's own
    // keyPressed comes last.
    for (Control* c = deepest; c && c != this; c = c->currentParent())
        if (c->keyPressed(code, character, flags)) return true;
    return keyPressed(code, character, flags);
}

// --- Touch ---

void RootControl::gesture(const GestureRecord& record) {
    const Point p = record.point;
    switch (record.kind) {
    case GestureRecord::kPress:
        longPressPoint_ = p;
        // The long-press timer starts before the press is dispatched.
        longPressTimer_->start(kLongPressMs);
        mousePress(kLeftButton, p, record.flags | kLeftButtonDown);
        break;
    case GestureRecord::kMove:
        if (longPressTimer_->enabled.value() &&
            (std::fabs(p.x - longPressPoint_.x) > 4.0f || std::fabs(p.y - longPressPoint_.y) > 4.0f))
            longPressTimer_->stop();
        mouseMove(p, record.flags | kLeftButtonDown);
        break;
    // Every other gesture kind ends the touch as a left release.
    default:
        longPressTimer_->stop();
        mouseRelease(kLeftButton, p, record.flags);
        break;
    }
    // After the mouse translation, the raw record goes to the mouse target, which the press or
    // release may have changed.
    Control& target = mouseTarget();
    target.gestureEvent(record, target.fromRoot(p));
}

void RootControl::longPressFired() {
    longPressTimer_->stop();
    Control& target = mouseTarget();
    // The long press is reported at the original press point.
    target.longPress(target.fromRoot(longPressPoint_));
}

// --- Painting ---

void RootControl::invalidate(const Rect& rect) {
    // Clipped to the root. Nothing outside it counts, and an empty result fires no event.
    Rect r = rect.intersected(localBounds());
    if (r.isEmpty()) return;
    // The region only grows until the platform takes or clears it.
    windowDirty_ = windowDirty_.united(r);
    Invalidated.fire(this);
}

Rect RootControl::takeWindowDirtyRect() {
    Rect r = windowDirty_;
    windowDirty_ = Rect();
    return r;
}

void RootControl::lockPainting(int count) {
    // Each count takes the lock once; unlockPainting gives back one at a time.
    for (int i = 0; i < count; ++i) {
        lock();
        ++paintLocks_;
    }
}

void RootControl::unlockPainting() {
    // Unlocks beyond the locks taken are ignored, so the lock is never released more often than it
    // was taken.
    if (paintLocks_ <= 0) return;
    --paintLocks_;
    unlock();
}

} // namespace gui
