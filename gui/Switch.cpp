/*
 * Implements a switch whose thumb sits at the normalised value along its axis. A left press starts
 * a gesture that mouseUp ends. On the thumb, the press starts a drag whose pixel deltas the
 * DragConverter turns into relative steps. Elsewhere, it jumps to valueAt, or resets when the
 * behaviour asks for it. Wheel input is sent through the same converter.
 */
#include "gui/Switch.h"

#include "gui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace gui {

Switch::Switch(UserInterface& ui) : RolloverValueControl(ui), converter_(ui) {
    // The default range is 0..1, and the stepped converter uses one step per value.
    maximum.assign(1);
    converter_.stepped = true;
    converter_.pixelsPerRange = 40.0f;
    converter_.steps = std::max(1, range());
}

Switch::~Switch() = default;

void Switch::setStyle(const Style& style) {
    style_ = style;
    repaint();
}

void Switch::rangeChanged() {
    // Keeps the converter's step count equal to the range, at least 1.
    converter_.steps = std::max(1, range());
}

float Switch::thumbLength() const {
    const bool horizontal = style_.orientation == Orientation::Horizontal;
    const float length = horizontal ? width() : height();
    if (style_.thumbLength > 0) return std::min(style_.thumbLength, length);
    if (style_.thumb)
        return std::min(horizontal ? style_.thumb->logicalWidth() : style_.thumb->logicalHeight(), length);
    // Without a set length or image, the thumb takes an equal share: range 1 gives length/2, and
    // range 4 gives length/5.
    return length / static_cast<float>(std::max(2, range() + 1));
}

Rect Switch::thumbRect() const {
    const bool horizontal = style_.orientation == Orientation::Horizontal;
    const float length = horizontal ? width() : height();
    const float t = thumbLength();
    // Horizontal switches grow to the right, vertical ones upwards.
    const float f = normalised();
    // For example, width 100, thumb 50 and f = 1 give start 50. A vertical switch at f = 1 starts
    // at 0, the top.
    const float start = horizontal ? (length - t) * f : (length - t) * (1.0f - f);
    return horizontal ? Rect(start, 0, start + t, height()) : Rect(0, start, width(), start + t);
}

int Switch::valueAt(Point p) const {
    const bool horizontal = style_.orientation == Orientation::Horizontal;
    const float t = thumbLength();
    const float length = (horizontal ? width() : height()) - t;
    const int n = range();
    if (length <= 0 || n <= 0) return minimum.value();
    // The thumb centre's offset from the start of its travel. Vertical positions are measured from
    // the bottom.
    float position = (horizontal ? p.x : height() - p.y) - t / 2;
    // Rounds to the nearest step. Width 100 and thumb 50 give length 50 and n 1; x 80 gives
    // position 55, so floor((55 + 25) / 50) = 1. The result is clamped to 0..n.
    const int v = static_cast<int>(std::floor((position * static_cast<float>(n) + length / 2) / length));
    return minimum.value() + std::max(0, std::min(n, v));
}

void Switch::mouseDown(int button, Point p, int flags) {
    RolloverValueControl::mouseDown(button, p, flags);
    if (button != kLeftButton) return;
    const int behaviour = behaviourFor(flags);
    // The group flag is set before the gesture begins.
    setGroupFlag((behaviour & kGroup) != 0);
    gesture(kBegin);
    if (behaviour & kReset) {
        // A reset returns with the gesture still open; mouseUp ends it.
        resetToDefault();
        return;
    }
    if (thumbRect().contains(p)) {
        // The whole travel of the thumb covers the range.
        const bool horizontal = style_.orientation == Orientation::Horizontal;
        // The thumb's full travel covers the whole range, and is at least 20 px so a short switch
        // is not oversensitive.
        converter_.pixelsPerRange = std::max(20.0f, (horizontal ? width() : height()) - thumbLength());
        dragging_ = true;
        converter_.press(p);
        lastPoint_ = p;
    } else {
        setAbsolute(valueAt(p));
    }
}

void Switch::mouseMoved(Point p, int flags) {
    if (dragging_) {
        const bool horizontal = style_.orientation == Orientation::Horizontal;
        // Vertical deltas are inverted, so dragging up increases the value.
        const float delta = horizontal ? p.x - lastPoint_.x : lastPoint_.y - p.y;
        lastPoint_ = p;
        const int steps = converter_.drag(delta, p, (behaviourFor(flags) & kFine) != 0);
        if (steps != 0) gesture(kChange, steps, true);
    }
    RolloverValueControl::mouseMoved(p, flags);
}

void Switch::mouseUp(int button, Point p, int flags) {
    // Ends the gesture opened by the left press, whichever way the press went.
    if (button == kLeftButton && inGesture()) {
        dragging_ = false;
        gesture(kEnd);
    }
    RolloverValueControl::mouseUp(button, p, flags);
}

bool Switch::wheel(int phase, int, Point, int flags, Point speed, Point distance) {
    // Wheel input is consumed but ignored while dragging.
    if (dragging_) return true;
    const bool horizontal = style_.orientation == Orientation::Horizontal;
    float s = horizontal ? speed.x : speed.y, d = horizontal ? distance.x : distance.y;
    // With nothing on the switch's own axis, the other axis is used, so a vertical wheel moves a
    // horizontal switch.
    if (s == 0 && d == 0) {
        s = horizontal ? speed.y : speed.x;
        d = horizontal ? distance.y : distance.x;
    }
    return wheelThrough(converter_, phase, flags, s, d, false);
}

bool Switch::wheelMoved(int phase, Point p, int flags, Point speed, Point distance) {
    // Forwards to wheel with axes 0.
    return wheel(phase, 0, p, flags, speed, distance);
}

void Switch::paint(Canvas& canvas) {
    RolloverValueControl::paint(canvas);
    const Rect r = localBounds();
    if (style_.background)
        canvas.drawImage(*style_.background, r);
    else if (style_.trackColour.a)
        canvas.fillRoundedRect(r, std::min(r.width(), r.height()) / 2, style_.trackColour);
    const Rect t = thumbRect();
    if (style_.thumb) {
        canvas.drawImage(*style_.thumb, t);
        // The highlight image is drawn over the thumb at the rollover alpha, and only when that
        // alpha is positive.
        if (style_.thumbHighlight && highlightAlpha() > 0)
            canvas.drawImage(*style_.thumbHighlight, t, highlightAlpha());
    } else {
        canvas.fillRoundedRect(t, std::min(t.width(), t.height()) / 2, style_.thumbColour);
    }
}

} // namespace gui
