#pragma once
// Animations: a value interpolated from a start to an end over a duration with a motion curve, written
// into its target on every animator tick; the owner control (optional) is repainted after each apply.
// The animator owns running animations (see Animator::start). Thread: the editor thread.

#include "base/NotifyEvent.h"
#include "base/Property.h"
#include "gui/Geometry.h"

#include <cstdint>
#include <memory>

namespace gui {

class Animator;
class Control;

// Motion curves e(x) for the linear fraction x in [0, 1).
enum class AnimationMotion {
    Linear = 0,    // x
    Smooth = 1,    // (3 - 2x) x^2: smooth start and end
    SlowStart = 2, // (y^4 - 0.025600003) x 1.0262727 with y = 0.6x + 0.4: slow start, fast end
    FastStart = 3, // 1 - (curve 2 at 1 - x): fast start, slow end
};

float motionCurve(AnimationMotion motion, float x);

class Animation : public PropertyOwner {
public:
    // Registers nothing by itself: hand it to Animator::start. The start time is the animator's frame
    // time now; key identifies the target (replacement and cancellation); owner is repainted per apply.
    Animation(Animator& animator, const void* key, Control* owner = nullptr);
    ~Animation() override;

    Property<int> duration{nullptr, 200}; // milliseconds
    Property<AnimationMotion> motion{nullptr, AnimationMotion::Linear};
    // Fired (sender: this animation) once when the end value was applied; never on cancellation.
    NotifyEvent Completed;

    const void* key() const noexcept { return key_; }
    Control* owner() const noexcept { return owner_; }
    Animator& animator() const noexcept { return animator_; }
    std::uint32_t startTime() const noexcept { return startTime_; }
    bool finished() const noexcept { return finished_; }
    // Whether the owner is repainted after each apply (on by default). An owner that is not repainted
    // still cancels the animation when it is destroyed.
    void setRepaintsOwner(bool on) noexcept { repaintsOwner_ = on; }

    // One tick: applies e(x) (or exactly 1 at the end, firing Completed); returns true when finished.
    virtual bool step();
    // Called when cancelled or replaced (no completion). The default does nothing.
    virtual void cancelled() {}

protected:
    // Writes start + (end - start) x fraction into the target.
    virtual void apply(float fraction) = 0;
    // Called when the animation is started by the animator (reads start values that depend on the time
    // of starting). The default does nothing.
    virtual void started() {}

private:
    friend class Animator;
    void repaintOwner();

    Animator& animator_;
    const void* key_;
    Control* owner_;
    std::uint32_t startTime_;
    bool finished_ = false;
    bool repaintsOwner_ = true;
};

namespace animation_detail {
inline int interpolate(int a, int b, float e) {
    return static_cast<int>(static_cast<float>(a) + static_cast<float>(b - a) * e); // toward zero
}
inline float interpolate(float a, float b, float e) {
    return a + (b - a) * e;
}
inline Color interpolate(Color a, Color b, float e) {
    auto c = [e](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(static_cast<float>(x) + (static_cast<float>(y) - x) * e);
    };
    return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b), c(a.a, b.a)};
}
inline Point interpolate(Point a, Point b, float e) {
    return {a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e};
}

template <class T> T read(const T& target) {
    return target;
}
template <class T> T read(const Property<T>& target) {
    return target.value();
}
template <class T> T read(const LimitedProperty<T>& target) {
    return target.value();
}
template <class T> void write(T& target, const T& v) {
    target = v;
}
// Properties are set only when the value differs (assign is silent otherwise); limited ones clamp.
template <class T> void write(Property<T>& target, const T& v) {
    target.assign(v);
}
template <class T> void write(LimitedProperty<T>& target, const T& v) {
    target.assign(v);
}
} // namespace animation_detail

// Interpolates a value of type V into a target of type T (V itself, Property<V> or LimitedProperty<V>).
template <class V, class T> class ValueAnimation : public Animation {
public:
    ValueAnimation(Animator& animator, T& target, V end, Control* owner = nullptr)
        : Animation(animator, &target, owner), target_(target), start_(animation_detail::read(target)),
          end_(end) {}
    V startValue() const { return start_; }
    V endValue() const { return end_; }

protected:
    void apply(float fraction) override {
        animation_detail::write(target_, animation_detail::interpolate(start_, end_, fraction));
    }

private:
    T& target_;
    V start_;
    V end_;
};

// A float target whose end value is read from a float property when the animation starts.
template <> class ValueAnimation<Property<float>, float> : public Animation {
public:
    ValueAnimation(Animator& animator, float& target, const Property<float>& end, Control* owner = nullptr)
        : Animation(animator, &target, owner), target_(target), start_(target), endSource_(end),
          end_(end.value()) {}

protected:
    void started() override { end_ = endSource_.value(); }
    void apply(float fraction) override { target_ = animation_detail::interpolate(start_, end_, fraction); }

private:
    float& target_;
    float start_;
    const Property<float>& endSource_;
    float end_;
};

// A control's opacity (0..255), set through the control so that it repaints.
class FadeAnimation : public Animation {
public:
    FadeAnimation(Animator& animator, Control& control, int end);

protected:
    void apply(float fraction) override;

private:
    Control& control_;
    int start_;
    int end_;
};

// A control's position (left, top; size kept), with a smooth start and end applied on top of the motion.
class MoveAnimation : public Animation {
public:
    MoveAnimation(Animator& animator, Control& control, Point end);

protected:
    void apply(float fraction) override;

private:
    Control& control_;
    Point start_;
    Point end_;
};

// The animate helpers: without an animator the target takes the end value at once; when it already
// holds the end value, its running animations are cancelled and nothing starts; otherwise a linear
// animation of durationMs (200 when not above 0) starts. Flag bit 0 repaints owner after each apply.
enum AnimateFlags { kAnimateRepaintOwner = 1 };
Animation* animateInteger(Animator* animator, int& target, int end, Control* owner = nullptr,
                          int durationMs = 0, int flags = kAnimateRepaintOwner);
Animation* animateFloat(Animator* animator, float& target, float end, Control* owner = nullptr,
                        int durationMs = 0, int flags = kAnimateRepaintOwner);
Animation* animateProperty(Animator* animator, Property<int>& target, int end, Control* owner = nullptr,
                           int durationMs = 0, int flags = kAnimateRepaintOwner);
Animation* animateProperty(Animator* animator, Property<float>& target, float end, Control* owner = nullptr,
                           int durationMs = 0, int flags = kAnimateRepaintOwner);
Animation* animateColour(Animator* animator, Property<Color>& target, Color end, Control* owner = nullptr,
                         int durationMs = 0, int flags = kAnimateRepaintOwner);
// Fades a control's opacity.
Animation* animateOpacity(Animator* animator, Control& control, int end, int durationMs = 0);
// Moves a control to a left/top position.
Animation* animatePosition(Animator* animator, Control& control, Point end, int durationMs = 0);

} // namespace gui
