/*
 * Implements the motion curves, the per-tick stepping of an animation, the opacity and position
 * animations, and the animate helpers. Each helper either writes the end value at once, cancels
 * when the target already holds it, or builds an animation and hands it to the animator. Each step
 * turns the frame time elapsed since construction into a fraction of the duration and maps it
 * through the motion curve before applying it. The final step applies exactly 1, repaints the
 * owner and fires Completed.
 */
#include "gui/Animation.h"

#include "gui/Animator.h"
#include "gui/Control.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

float motionCurve(AnimationMotion motion, float x) {
    // Clamping keeps negative or overshooting fractions inside the curve's range.
    x = std::max(0.0f, std::min(1.0f, x));
    auto slowStart = [](float v) {
        const float y = 0.6f * v + 0.4f;
        // Subtracting 0.4^4 makes the curve 0 at v = 0, and the factor scales 1 - 0.0256 = 0.9744
        // to about 1 at v = 1.
        return (y * y * y * y - 0.025600003f) * 1.0262727f;
    };
    switch (motion) {
    case AnimationMotion::Smooth:
        return (3.0f - 2.0f * x) * x * x;
    case AnimationMotion::SlowStart:
        return slowStart(x);
    case AnimationMotion::FastStart:
        // The slow start is mirrored, so at x = 0.25 this gives 1 - slowStart(0.75), about 0.49,
        // well ahead of linear.
        return 1.0f - slowStart(1.0f - x);
    case AnimationMotion::Linear:
    default:
        return x;
    }
}

Animation::Animation(Animator& animator, const void* key, Control* owner)
    : animator_(animator), key_(key), owner_(owner), startTime_(animator.frameTime()) {}

Animation::~Animation() = default;

bool Animation::step() {
    if (finished_) return true;
    const int d = duration.value();
    const auto elapsed = static_cast<std::int32_t>(animator_.frameTime() - startTime_);
    // A zero or negative duration gives x = 1, so the animation finishes on its first step.
    const float x = d > 0 ? static_cast<float>(elapsed) / static_cast<float>(d) : 1.0f;
    if (x >= 1.0f) {
        // The end applies exactly 1 rather than the curve's value, so the target lands on the end
        // value even when e(1) is slightly off, as with SlowStart.
        apply(1.0f);
        repaintOwner();
        finished_ = true;
        // finished_ is set before Completed fires, so a handler that steps again gets true without
        // applying again.
        Completed.fire(this);
        return true;
    }
    // max keeps x from going negative when the frame time is earlier than the start time.
    apply(motionCurve(motion.value(), std::max(0.0f, x)));
    repaintOwner();
    return false;
}

void Animation::repaintOwner() {
    if (!owner_ || !repaintsOwner_) return;
    // Controls that are hidden or have an empty size are not repainted.
    if (owner_->width() <= 0 || owner_->height() <= 0 || !owner_->isShown()) return;
    owner_->repaint();
}

// --- Opacity and position ---

FadeAnimation::FadeAnimation(Animator& animator, Control& control, int end)
    : Animation(animator, &control.opacity, &control), control_(control), start_(control.opacity.value()),
      end_(end) {}

void FadeAnimation::apply(float fraction) {
    // For example, from 0 to 255 at fraction 0.5 the opacity becomes 127, because integer
    // interpolation truncates toward zero.
    control_.opacity.assign(animation_detail::interpolate(start_, end_, fraction));
}

MoveAnimation::MoveAnimation(Animator& animator, Control& control, Point end)
    : Animation(animator, &control.bounds, &control), control_(control),
      start_(control.bounds.value().left, control.bounds.value().top), end_(end) {}

void MoveAnimation::apply(float fraction) {
    const float c = fraction;
    // Smoothstep is applied on top of the motion curve: a fraction of 0.5 stays 0.5, but 0.25
    // becomes 0.15625.
    const float e = (3.0f - 2.0f * c) * c * c;
    const Point p = animation_detail::interpolate(start_, end_, e);
    control_.setLeftTop(p.x, p.y);
}

// --- Helpers ---

namespace {

template <class V, class T>
Animation* animateValue(Animator* animator, T& target, V end, Control* owner, int durationMs, int flags) {
    if (!animator) {
        animation_detail::write(target, end);
        // Without an animator, the owner is repainted only when the repaint flag is set.
        if (owner && (flags & kAnimateRepaintOwner)) owner->repaint();
        return nullptr;
    }
    // An animation already running toward another value is cancelled, so it cannot pull the target
    // away from the value it now holds.
    if (animation_detail::read(target) == end) {
        animator->cancel(&target);
        return nullptr;
    }
    auto a = std::make_unique<ValueAnimation<V, T>>(*animator, target, end, owner);
    a->setRepaintsOwner((flags & kAnimateRepaintOwner) != 0);
    // Durations that are not above 0 fall back to 200 ms.
    a->duration.assign(durationMs > 0 ? durationMs : 200);
    return animator->start(std::move(a));
}

} // namespace

Animation* animateInteger(Animator* animator, int& target, int end, Control* owner, int durationMs,
                          int flags) {
    return animateValue<int>(animator, target, end, owner, durationMs, flags);
}

Animation* animateFloat(Animator* animator, float& target, float end, Control* owner, int durationMs,
                        int flags) {
    return animateValue<float>(animator, target, end, owner, durationMs, flags);
}

Animation* animateProperty(Animator* animator, Property<int>& target, int end, Control* owner, int durationMs,
                           int flags) {
    return animateValue<int>(animator, target, end, owner, durationMs, flags);
}

Animation* animateProperty(Animator* animator, Property<float>& target, float end, Control* owner,
                           int durationMs, int flags) {
    return animateValue<float>(animator, target, end, owner, durationMs, flags);
}

Animation* animateColour(Animator* animator, Property<Color>& target, Color end, Control* owner,
                         int durationMs, int flags) {
    return animateValue<Color>(animator, target, end, owner, durationMs, flags);
}

Animation* animateOpacity(Animator* animator, Control& control, int end, int durationMs) {
    if (!animator) {
        control.opacity.assign(end);
        return nullptr;
    }
    // The check compares the int opacity with the end value before building a fade, the same rule
    // the generic helper applies.
    if (control.opacity.value() == end) {
        animator->cancel(&control.opacity);
        return nullptr;
    }
    auto a = std::make_unique<FadeAnimation>(*animator, control, end);
    a->duration.assign(durationMs > 0 ? durationMs : 200);
    return animator->start(std::move(a));
}

Animation* animatePosition(Animator* animator, Control& control, Point end, int durationMs) {
    const Rect b = control.bounds.value();
    if (!animator) {
        control.setLeftTop(end.x, end.y);
        return nullptr;
    }
    // Only the left/top corner is compared, so the control's size plays no part.
    if (propertyValuesEqual(Point(b.left, b.top), end)) {
        animator->cancel(&control.bounds);
        return nullptr;
    }
    auto a = std::make_unique<MoveAnimation>(*animator, control, end);
    a->duration.assign(durationMs > 0 ? durationMs : 200);
    return animator->start(std::move(a));
}

} // namespace gui
