/*
 * Shows an integer value as text and changes it by dragging, by the wheel, or by a reset press.
 * Each change is wrapped in begin and end gesture calls. A left press arms a drag, moving more
 * than 4 px on either axis starts it, and mouseUp ends it.
 */
#include "gui/FloatValueButton.h"

#include "gui/Canvas.h"

#include <cmath>

namespace gui {

// maximum is set before the converter's step count is taken from the range; rangeChanged keeps the
// count at least 1.
FloatValueButton::FloatValueButton(UserInterface& ui) : Button(ui), converter_(ui) {
    maximum.assign(4096);
    converter_.steps = std::max(1, range());
}

FloatValueButton::~FloatValueButton() = default;

void FloatValueButton::rangeChanged() {
    converter_.steps = std::max(1, range());
}

std::string FloatValueButton::valueText() const {
    return formatter_ ? formatter_(value.value()) : std::to_string(value.value());
}

void FloatValueButton::mouseDown(int button, Point p, int flags) {
    Button::mouseDown(button, p, flags);
    // The base handler always runs first; inactive buttons and double clicks stop here.
    if (button != kLeftButton || !active.value() || (flags & kDoubleClick)) return;
    const int behaviour = behaviourFor(flags);
    if (behaviour & kReset) {
        setGroupFlag((behaviour & kGroup) != 0);
        gesture(kBegin);
        resetToDefault();
        gesture(kEnd);
        return;
    }
    armed_ = true;
    pressPoint_ = p;
    lastPoint_ = p;
}

void FloatValueButton::mouseMoved(Point p, int flags) {
    if (armed_ && !dragging_ &&
        (std::fabs(p.x - pressPoint_.x) > 4.0f || std::fabs(p.y - pressPoint_.y) > 4.0f)) {
        dragging_ = true;
        setGroupFlag((behaviourFor(flags) & kGroup) != 0);
        gesture(kBegin);
        converter_.press(p);
        converter_.reset(); // the arming distance already was the dead zone
        lastPoint_ = p;
    } else if (dragging_) {
        // Moving the pointer up gives a positive delta: going from y = 50 to y = 40 gives +10.
        const float delta = lastPoint_.y - p.y;
        lastPoint_ = p;
        const int steps = converter_.drag(delta, p, (behaviourFor(flags) & kFine) != 0);
        if (steps != 0) gesture(kChange, steps, true);
    }
    Button::mouseMoved(p, flags);
}

void FloatValueButton::mouseUp(int button, Point p, int flags) {
    if (button == kLeftButton) {
        armed_ = false;
        if (dragging_) {
            dragging_ = false;
            gesture(kEnd);
        }
    }
    Button::mouseUp(button, p, flags);
}

bool FloatValueButton::wheel(int phase, int, Point, int flags, Point speed, Point distance) {
    // The wheel is swallowed while a drag is in progress.
    if (dragging_) return true;
    float s = speed.y, d = distance.y;
    // The horizontal axis is used only when both the vertical speed and distance are zero.
    if (s == 0 && d == 0) {
        s = speed.x;
        d = distance.x;
    }
    return wheelThrough(converter_, phase, flags, s, d, false);
}

bool FloatValueButton::wheelMoved(int phase, Point p, int flags, Point speed, Point distance) {
    return wheel(phase, 0, p, flags, speed, distance);
}

void FloatValueButton::paint(Canvas& canvas) {
    paintButton(canvas, valueText());
}

LevelButton::LevelButton(UserInterface& ui) : FloatValueButton(ui) {}

std::string LevelButton::valueText() const {
    return FloatValueButton::valueText() + " dB";
}

} // namespace gui
