#pragma once
// Controls that edit one integer value within minimum..maximum through gestures (begin, change, end),
// with modifier keys of fixed meaning, a linked group that moves together, and a drag converter that
// turns pointer movement and wheel turns into value steps. Thread: the editor thread.

#include "gui/AnimatedControl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gui {

class ValueControl;

// Told of every gesture of a control: kind 0 begin, 1 change, 2 end, with the control's value.
// The generic window binds controls to parameters through it. Thread: editor.
class ValueControlListener {
public:
    virtual ~ValueControlListener() = default;
    virtual void controlChanged(ValueControl& control, int kind, int value) = 0;
};

// Turns pointer and wheel movement into value steps with a speed-dependent sensitivity.
class DragConverter {
public:
    explicit DragConverter(UserInterface& ui);

    bool enabled = true;
    float fineFactor = 0.1f;
    bool stepped = false;
    float pixelsPerRange = 200.0f;
    int steps = 4096;
    float wheelFactor = 1.0f;

    // A press at p (logical pixels, any fixed frame): starts the dead zone and the speed stopwatch.
    void press(Point p);
    // Steps for a pointer movement: delta along the control's axis (up or right positive) and the
    // pointer's position (for the dead zone); fine when the behaviour has the fine bit.
    int drag(float delta, Point p, bool fine);
    // Steps for a wheel event: phase 0 begin (clears), 1 move; speed in notches per ms, distance in wheel
    // units along the control's axis.
    int wheel(int phase, float speed, float distance, bool fine);
    void reset();
    float remainder() const noexcept { return remainder_; }
    float lastSpeedFactor() const noexcept { return speedFactor_; }

private:
    UserInterface& ui_;
    float remainder_ = 0.0f;
    bool hasPress_ = false;
    Point pressPoint_;
    std::uint32_t pressTime_ = 0;
    std::uint32_t lastMove_ = 0;
    float speedFactor_ = 1.0f;
    int direction_ = 0;
};

class ValueControl : public AnimatedControl {
public:
    enum class TransformBehavior { None = 0, Mapping = 1 };
    // Behaviour bits of the modifier table.
    enum Behaviour { kReset = 1, kFine = 2, kGroup = 4 };
    enum GestureKind { kBegin = 0, kChange = 1, kEnd = 2 };

    explicit ValueControl(UserInterface& ui);
    ~ValueControl() override;

    // A reset or an absolute set by the control reports a change even when the value stays the same.
    Property<bool> notifyUnchangedResets{this, false};
    Property<int> maximum{this, 4096};
    Property<int> minimum{this, 0};
    // Always within minimum..maximum (clamped on every change).
    Property<int> value{this, 0};
    Property<int> defaultValue{this, 0};
    Property<TransformBehavior> transformBehavior{this, TransformBehavior::None};
    // What the host says of the bound parameter (mapped to a controller, automated) as a colour, drawn as
    // a thin outline over the control and its children; alpha 0: none.
    Property<Color> indicationColor{this, Color(0, 0, 0, 0)};

    // Fired (sender: this) after every change of the value, on gesture begin and on gesture end.
    NotifyEvent Changed, Begin, End;

    // The behaviour bits for input flags (masked to Shift, Alt, Ctrl and the secondary control key; an
    // exact match): Ctrl 1 reset, Shift 2 fine, Alt 4 group, Shift+Alt 6, Ctrl+Alt 5.
    virtual int behaviourFor(int flags) const;

    // Gestures. kind 0 begins (accumulator := value; Begin), 1 changes by delta steps (relative to the
    // value instead of the accumulator when asked), 2 ends (End). With group, the linked controls follow.
    void gesture(int kind, int delta = 0, bool relativeToValue = false);
    // Inside one gesture: sets the value (absolute set; notify unchanged resets applies).
    void setAbsolute(int v);
    // Inside one gesture: restores the default value.
    void resetToDefault();
    // A complete gesture (begin, set, end) to v; used by menus and clicks.
    void setValueInGesture(int v);
    bool inGesture() const noexcept { return inGesture_; }
    int accumulator() const noexcept { return accumulator_; }
    void setGroupFlag(bool on) noexcept { group_ = on; }
    bool groupFlag() const noexcept { return group_; }
    int range() const { return maximum.value() - minimum.value(); }
    // The value's position 0..1 within the range (0 for an empty range).
    float normalised() const;

    // Linked group: controls that move with this one while Alt is held.
    void linkWith(ValueControl& other);
    void unlink();
    std::vector<ValueControl*> linkedControls() const;

    void addListener(ValueControlListener* listener);
    void removeListener(ValueControlListener* listener);

    void propertyChanged(AbstractProperty* which) override;
    // Paints the control and its subtree, then the indication outline over them.
    void paintAll(Canvas& canvas) override;

protected:
    // The indication outline: a 1 px rounded rectangle along the bounds (a knob draws a ring).
    virtual void paintIndication(Canvas& canvas);
    // Called after the value changed (from anywhere); the default repaints.
    virtual void valueChanged();
    // Called after the range changed.
    virtual void rangeChanged() {}
    void notifyListeners(int kind);
    // The wheel through a drag converter (for knobs, switches and value buttons): begin starts a
    // gesture, move changes the value by the converter's steps (negated when invert), end ends it.
    // speed and distance are the components along the control's axis. Returns true (consumed).
    bool wheelThrough(DragConverter& converter, int phase, int flags, float speed, float distance,
                      bool invert);
    bool wheelGestureOpen() const noexcept { return wheelGesture_; }

private:
    void applyChange(int newValue, bool force);
    void clampValue();

    int accumulator_ = 0;
    bool inGesture_ = false;
    bool absoluteSet_ = false;
    bool group_ = false;
    bool rangeUpdating_ = false;
    bool propagating_ = false;
    bool wheelGesture_ = false;
    std::shared_ptr<std::vector<ValueControl*>> linked_;
    std::vector<ValueControlListener*> listeners_;
};

} // namespace gui
