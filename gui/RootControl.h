#pragma once
// The root of one window's control tree. The platform layer injects raw input here (mouse presses,
// moves, releases, wheel events, keys, the pointer leaving the window) and paints what the root reports
// as dirty: windowDirtyRect() grows with every invalidation below the root (Invalidated fires), and the
// platform takes it (takeWindowDirtyRect) when it paints. Thread: the editor thread; the lock (from
// LockedObject) is held while painting is suspended, so a render thread and the editor thread never paint
// at the same time.

#include "base/LockedObject.h"
#include "gui/Control.h"

#include <memory>

namespace gui {

class Timer;

class RootControl : public Control, public LockedObject {
public:
    explicit RootControl(UserInterface& ui);
    ~RootControl() override;

    Property<bool> fullScreen{this, false};
    // Lines per wheel notch (system setting; 3 when unknown): vertical distance = notches x lines x 10.
    Property<float> wheelLinesPerNotch{nullptr, 3.0f};

    // Fired (sender: the root) when the captured control changed, when full screen changed, and whenever
    // the window dirty region grew (the platform schedules a paint).
    NotifyEvent CaptureChanged, FullScreenChanged, Invalidated;

    bool isRoot() const noexcept override { return true; }

    // --- Input from the platform (points in logical window coordinates) ---
    // button 0 left, 1 right; flags as Control::InputFlag.
    void mousePress(int button, Point p, int flags);
    void mouseMove(Point p, int flags);
    void mouseRelease(int button, Point p, int flags);
    // The pointer left the window: hover is cleared from the root.
    void mouseLeft();
    // The system cancelled the mouse mode: while a press is in progress, a release of the left button at
    // (-1, -1) without flags goes to the mouse target.
    void mouseCancelled();
    // Modifier keys changed without pointer movement: a move at the last point with the new flags.
    void modifiersChanged(int flags);
    // One wheel event: horizontal (or vertical with Shift and Ctrl, which are then removed) distance =
    // notches x 25 on x; otherwise notches x lines per notch x 10 on y. speed in notches per millisecond.
    void wheelEvent(Point p, int flags, bool horizontal, float notches, float speed);
    // A key along the focus path, then the root; true when consumed (otherwise the platform forwards it).
    bool keyPress(int code, int character, int flags);
    // Touch and pen input (press-and-hold turns into a long press after 800 ms).
    void gesture(const GestureRecord& record);

    // --- Capture ---
    Control* capturedControl() const noexcept { return captured_; }
    // The captured control, else the root.
    Control& mouseTarget() noexcept { return captured_ ? *captured_ : *this; }
    // Gives the capture to control (null releases); the previous holder gets releaseCapture.
    virtual void setCapture(Control* control, int state = 1);
    bool pressInProgress() const noexcept { return pressInProgress_; }
    // The control the current wheel gesture goes to, or null.
    Control* wheelTarget() const noexcept { return wheelTarget_; }
    bool wheelGestureActive() const noexcept { return wheelActive_; }
    // Ends a wheel capture (keys do this when no press is in progress).
    void endWheelCapture();

    // --- Painting ---
    const Rect& windowDirtyRect() const noexcept { return windowDirty_; }
    // Returns the window dirty region and clears it.
    Rect takeWindowDirtyRect();
    void clearWindowDirtyRect() { windowDirty_ = Rect(); }
    void invalidate(const Rect& rect) override;
    // Suspends painting count times (the root's lock is held until unlockPainting balances it).
    virtual void lockPainting(int count = 1);
    virtual void unlockPainting();
    bool paintingLocked() const noexcept { return paintLocks_ > 0; }
    // Told when the window stops painting for good (the accelerated window stops its render thread).
    virtual void endPainting() {}
    virtual void enterFullScreen() {}
    virtual void leaveFullScreen() {}

    void propertyChanged(AbstractProperty* which) override;

    // Called by ~Control and when a control leaves the tree: drops every pointer to the control.
    void forget(Control* control);
    // For controls: starts the delayed single click of control (the double-click interval).
    void startSingleClick(Control* control);
    // For controls: a move at p (root coordinates) ends a wheel capture beyond 4 px from its point.
    void checkWheelCapture(Point p);

private:
    void singleClickFired();
    void fireSingleClickNow();
    void wheelTimerFired();
    void longPressFired();

    Control* captured_ = nullptr;
    bool convertedPress_ = false;
    bool pressInProgress_ = false;
    Point pressPointRoot_;
    // Wheel gesture.
    Control* wheelTarget_ = nullptr;
    Control* wheelCapture_ = nullptr;
    bool wheelActive_ = false;
    int wheelAxes_ = 0;
    Point wheelCapturePoint_;
    std::unique_ptr<Timer> wheelTimer_;
    // Delayed single click.
    std::unique_ptr<Timer> singleClickTimer_;
    Control* singleClickControl_ = nullptr;
    Point singleClickPoint_;
    // Press-and-hold.
    std::unique_ptr<Timer> longPressTimer_;
    Point longPressPoint_;
    Point lastWindowPoint_;
    int lastWindowFlags_ = 0;
    Rect windowDirty_;
    int paintLocks_ = 0;
};

} // namespace gui
