/*
 * DragConverter turns pointer drags and wheel events into whole value steps, carrying the
 * fractions between events. ValueControl keeps its value inside minimum..maximum and runs
 * begin/change/end gestures that fire Begin, Changed and End and tell ValueControlListeners. A
 * gesture keeps an unclamped accumulator beside the clamped value. When group_ is set, each
 * gesture step is repeated on the controls that share this one's linked vector, and propagating_
 * keeps it from echoing back. setAbsolute, resetToDefault and a lone change open and close a
 * gesture themselves when none is open.
 */
#include "gui/ValueControl.h"

#include "gui/Canvas.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// Pointer movement within this many pixels of the press in both axes is ignored until the
// double-click time has passed.
constexpr float kDeadZone = 4.0f; // px

float sign(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

} // namespace

// --- Drag converter ---

DragConverter::DragConverter(UserInterface& ui) : ui_(ui) {}

void DragConverter::reset() {
    remainder_ = 0.0f;
    hasPress_ = false;
    direction_ = 0;
}

void DragConverter::press(Point p) {
    hasPress_ = true;
    pressPoint_ = p;
    pressTime_ = ui_.now();
    lastMove_ = pressTime_;
    remainder_ = 0.0f;
    direction_ = 0;
}

int DragConverter::drag(float delta, Point p, bool fine) {
    const std::uint32_t now = ui_.now();
    // The press gate: until the pointer leaves the dead zone or the double-click time ends, drags
    // return 0 and lastMove_ stays current; after that the press is forgotten.
    if (hasPress_) {
        const bool near =
            std::fabs(p.x - pressPoint_.x) <= kDeadZone && std::fabs(p.y - pressPoint_.y) <= kDeadZone;
        // The unsigned difference cast to signed stays correct across the clock's wrap.
        const auto sincePress = static_cast<std::int32_t>(now - pressTime_);
        if (near && sincePress <= ui_.delegate().doubleClickTime()) {
            lastMove_ = now;
            return 0;
        }
        hasPress_ = false;
    }
    // At least 20 ms, so a burst of closely spaced events cannot inflate the speed.
    const float dt =
        static_cast<float>(std::max<std::int32_t>(static_cast<std::int32_t>(now - lastMove_), 20));
    // Speed factor 0..1: for example, 5 px in 100 ms gives 0.05 × 10 = 0.5, and 30 px in 100 ms is
    // capped at 0.1, giving 1.0.
    speedFactor_ = std::min(std::fabs(delta) / dt, 0.1f) * 10.0f;
    lastMove_ = now;
    if (fine)
        delta *= fineFactor;
    else if (enabled && !stepped && steps > 99)
        delta *= fineFactor + (1.0f - fineFactor) * speedFactor_;
    float pixels = pixelsPerRange;
    // The range spans at most 20 px per step and at least 1 px; for example, 10 steps with
    // pixelsPerRange 500 uses 200 px.
    if (pixels >= 20.0f * static_cast<float>(steps)) pixels = 20.0f * static_cast<float>(steps);
    if (pixels <= 0) pixels = 1.0f;
    // Fractions carry over: with 100 steps over 200 px, a 1 px move gives 0.5 and returns 0, and
    // the next 1 px move reaches 1.0 and returns 1.
    const float raw = static_cast<float>(steps) * delta / pixels + remainder_;
    // Stepped controls lean 0.4 toward the move, so raw 0.6 already gives a step; the remainder,
    // taken from raw, then becomes −0.4.
    const float biased = stepped ? raw + 0.4f * sign(delta) : raw;
    // Truncation toward zero keeps negative drags symmetric with positive ones.
    const int result = static_cast<int>(biased);
    remainder_ = raw - static_cast<float>(result);
    return result;
}

int DragConverter::wheel(int phase, float speed, float distance, bool fine) {
    if (phase == 0) {
        remainder_ = 0.0f;
        hasPress_ = false;
        direction_ = 0;
        return 0;
    }
    // Phase 0 resets the state; phases other than 0 and 1 return 0.
    if (phase != 1) return 0;
    float s;
    if (steps > 99) {
        // Large ranges move in proportion to the wheel speed times wheelFactor.
        s = static_cast<float>(steps) * speed * wheelFactor;
        if (fine) s *= fineFactor;
        s += remainder_;
    } else {
        // Small ranges use 0.04 steps per unit of distance, so one step needs 25 units.
        s = 0.04f * distance + remainder_;
        const int dir = distance > 0 ? 1 : (distance < 0 ? -1 : 0);
        if (dir != 0 && dir != direction_) {
            // The first event in a new direction moves at least one whole step.
            direction_ = dir;
            // For example, distance 5 in a new direction gives s 0.2, returns a whole step and
            // clears the remainder; an s that is already at least 1 in that direction takes the
            // normal path.
            if (std::fabs(s) < 1.0f || sign(s) != static_cast<float>(dir)) {
                remainder_ = 0.0f;
                return dir;
            }
        }
    }
    const int result = static_cast<int>(s);
    remainder_ = s - static_cast<float>(result);
    return result;
}

// --- Value control ---

ValueControl::ValueControl(UserInterface& ui) : AnimatedControl(ui) {}

ValueControl::~ValueControl() {
    unlink();
}

int ValueControl::behaviourFor(int flags) const {
    // Only these exact modifier sets count, and flags outside the mask are ignored; Ctrl+Shift,
    // for example, gives 0.
    switch (flags & (kShift | kAlt | kCtrl | kSecondaryControl)) {
    case kCtrl:
        return kReset;
    case kShift:
        return kFine;
    case kAlt:
        return kGroup;
    case kShift | kAlt:
        return kFine | kGroup;
    case kCtrl | kAlt:
        return kReset | kGroup;
    default:
        return 0;
    }
}

float ValueControl::normalised() const {
    const int n = range();
    // An empty range gives 0 instead of dividing by zero.
    return n > 0 ? static_cast<float>(value.value() - minimum.value()) / static_cast<float>(n) : 0.0f;
}

void ValueControl::clampValue() {
    const int v = std::max(minimum.value(), std::min(maximum.value(), value.value()));
    if (v != value.value()) value.assign(v);
}

void ValueControl::propertyChanged(AbstractProperty* which) {
    if (which == &minimum || which == &maximum) {
        // The guard stops the re-entrant notification while the other bound is adjusted, keeping
        // minimum below maximum: with maximum 10, setting minimum to 12 makes the maximum 13.
        if (!rangeUpdating_) {
            rangeUpdating_ = true;
            if (which == &minimum && minimum.value() >= maximum.value()) maximum.assign(minimum.value() + 1);
            if (which == &maximum && maximum.value() <= minimum.value()) minimum.assign(maximum.value() - 1);
            rangeUpdating_ = false;
        }
        clampValue();
        rangeChanged();
        repaint();
        return;
    }
    if (which == &value) {
        const int v = std::max(minimum.value(), std::min(maximum.value(), value.value()));
        if (v != value.value()) {
            // The out-of-range notification returns here, so Changed and valueChanged see only the
            // clamped value.
            value.assign(v); // notifies again with the clamped value
            return;
        }
        // Outside a gesture the accumulator follows the value; during one it keeps its own running
        // sum.
        if (!inGesture_) accumulator_ = v;
        valueChanged();
        Changed.fire(this);
        return;
    }
    if (which == &defaultValue || which == &transformBehavior || which == &indicationColor) {
        repaint();
        return;
    }
    AnimatedControl::propertyChanged(which);
}

void ValueControl::paintAll(Canvas& canvas) {
    AnimatedControl::paintAll(canvas);
    // A fully transparent indication colour skips the outline.
    if (indicationColor.value().a == 0) return;
    const Rect clip = localBounds().intersected(canvas.clip());
    if (clip.isEmpty()) return;
    const int saved = canvas.alpha();
    // Scales the canvas alpha by the control's opacity: opacity 128 with alpha 255 gives 128.
    canvas.setAlpha(opacity.value() * saved / 255);
    canvas.pushClip(clip);
    paintIndication(canvas);
    canvas.popClip();
    canvas.setAlpha(saved);
}

void ValueControl::paintIndication(Canvas& canvas) {
    const Rect r = localBounds();
    // The corner radius is at most 3 and at most half the shorter side.
    canvas.strokeRoundedRect(r, std::min(3.0f, std::min(r.width(), r.height()) / 2), indicationColor.value(),
                             1.0f);
}

void ValueControl::valueChanged() {
    repaint();
}

void ValueControl::notifyListeners(int kind) {
    for (ValueControlListener* l : std::vector<ValueControlListener*>(listeners_))
        l->controlChanged(*this, kind, value.value());
}

void ValueControl::applyChange(int newValue, bool force) {
    // With force, Changed and kChange are reported even when the clamped value did not move.
    newValue = std::max(minimum.value(), std::min(maximum.value(), newValue));
    if (newValue != value.value()) {
        value.assign(newValue); // fires Changed
        notifyListeners(kChange);
    } else if (force) {
        Changed.fire(this);
        notifyListeners(kChange);
    }
}

void ValueControl::gesture(int kind, int delta, bool relativeToValue) {
    // Taken once on entry, so the calls made during propagation do not propagate again.
    const bool withGroup = group_ && !propagating_;
    switch (kind) {
    case kBegin:
        if (inGesture_) return;
        inGesture_ = true;
        absoluteSet_ = false;
        accumulator_ = value.value();
        Begin.fire(this);
        notifyListeners(kBegin);
        break;
    case kChange: {
        const bool wrap = !inGesture_;
        if (wrap) gesture(kBegin);
        // Relative changes add to the clamped value, others to the accumulator: on a 0..10 range
        // at 10, +3 makes the accumulator 13, and a following −2 leaves the value 10 instead of 8.
        const int base = relativeToValue ? value.value() : accumulator_;
        accumulator_ = base + delta;
        applyChange(accumulator_, false);
        if (withGroup) {
            propagating_ = true;
            for (ValueControl* c : linkedControls()) {
                const bool open = c->inGesture_;
                // A linked control without an open gesture gets its own begin and end around the
                // change.
                if (!open) c->gesture(kBegin);
                c->gesture(kChange, delta, relativeToValue);
                if (!open) c->gesture(kEnd);
            }
            propagating_ = false;
        }
        if (wrap) gesture(kEnd);
        return;
    }
    case kEnd:
        if (!inGesture_) return;
        inGesture_ = false;
        absoluteSet_ = false;
        accumulator_ = value.value();
        End.fire(this);
        notifyListeners(kEnd);
        break;
    default:
        return;
    }
    if (withGroup) {
        propagating_ = true;
        for (ValueControl* c : linkedControls())
            c->gesture(kind);
        propagating_ = false;
    }
    // Grouping lasts for one gesture only and must be chosen again, as wheelThrough does from the
    // modifiers.
    if (kind == kEnd) group_ = false;
}

void ValueControl::setAbsolute(int v) {
    const bool wrap = !inGesture_;
    if (wrap) gesture(kBegin);
    absoluteSet_ = true;
    accumulator_ = v;
    // notifyUnchangedResets decides whether setting the current value again still notifies.
    applyChange(v, notifyUnchangedResets.value());
    if (group_ && !propagating_) {
        propagating_ = true;
        for (ValueControl* c : linkedControls())
            c->setAbsolute(v);
        propagating_ = false;
    }
    if (wrap) gesture(kEnd);
}

void ValueControl::resetToDefault() {
    const bool wrap = !inGesture_;
    if (wrap) gesture(kBegin);
    absoluteSet_ = true;
    // The default is clamped to the range first.
    const int d = std::max(minimum.value(), std::min(maximum.value(), defaultValue.value()));
    accumulator_ = d;
    applyChange(d, notifyUnchangedResets.value());
    if (group_ && !propagating_) {
        propagating_ = true;
        for (ValueControl* c : linkedControls())
            c->resetToDefault();
        propagating_ = false;
    }
    if (wrap) gesture(kEnd);
}

void ValueControl::setValueInGesture(int v) {
    // If a gesture is already open, this begin does nothing and the final end closes that gesture.
    gesture(kBegin);
    setAbsolute(v);
    gesture(kEnd);
}

bool ValueControl::wheelThrough(DragConverter& converter, int phase, int flags, float speed, float distance,
                                bool invert) {
    const int behaviour = behaviourFor(flags);
    switch (phase) {
    // Only resets the converter; the gesture opens on the first move, so a wheel begin with no
    // moves fires neither Begin nor End.
    case kWheelBegin:
        converter.wheel(0, 0, 0, false);
        return true;
    case kWheelMove: {
        if (!wheelGesture_) {
            wheelGesture_ = true;
            converter.wheel(0, 0, 0, false);
            // Grouping and the converter reset are chosen once, at the first move of a wheel
            // gesture.
            group_ = (behaviour & kGroup) != 0;
            gesture(kBegin);
        }
        int steps = converter.wheel(1, speed, distance, (behaviour & kFine) != 0);
        if (invert) steps = -steps;
        if (steps != 0) gesture(kChange, steps, true);
        return true;
    }
    default:
        // Any other phase ends an open wheel gesture; every phase reports the event as handled.
        if (wheelGesture_) {
            wheelGesture_ = false;
            gesture(kEnd);
        }
        return true;
    }
}

// --- Linked group ---

void ValueControl::linkWith(ValueControl& other) {
    if (&other == this) return;
    // The first link makes a group that holds this control.
    if (!linked_) linked_ = std::make_shared<std::vector<ValueControl*>>(1, this);
    if (other.linked_ == linked_) return;
    if (other.linked_) {
        // Merge the other group into this one.
        auto theirs = other.linked_;
        for (ValueControl* c : *theirs) {
            c->linked_ = linked_;
            linked_->push_back(c);
        }
    } else {
        other.linked_ = linked_;
        linked_->push_back(&other);
    }
}

void ValueControl::unlink() {
    if (!linked_) return;
    // Removes only this control; the others stay linked to each other.
    std::erase(*linked_, this);
    linked_.reset();
}

std::vector<ValueControl*> ValueControl::linkedControls() const {
    std::vector<ValueControl*> out;
    if (!linked_) return out;
    for (ValueControl* c : *linked_)
        if (c != this) out.push_back(c);
    return out;
}

void ValueControl::addListener(ValueControlListener* listener) {
    // Null and duplicate listeners are ignored.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void ValueControl::removeListener(ValueControlListener* listener) {
    std::erase(listeners_, listener);
}

} // namespace gui
