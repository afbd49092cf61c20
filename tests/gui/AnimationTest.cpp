/*
 * Tests the animator, driven by a fake window's platform clock at a set frame rate. The animator
 * enables its timer only while an animation runs or a registered animated object needs ticks. The
 * tests also cover the motion curves, replacement and cancellation of animations on the same
 * value, repaints of the owning control, registrations made during a tick, the tick order of
 * animated objects, and the different value types. Time passes only through platform.advance,
 * which fires the timer; ui.tick lets the animator notice objects that now need ticks.
 */
#include "FakePlatform.h"

#include "gui/AnimatedControl.h"
#include "gui/Animation.h"
#include "gui/Animator.h"
#include "gui/RootControl.h"

#include <gtest/gtest.h>
#include <vector>

using namespace gui;
using guitest::FakeWindow;

namespace {

// A window whose animator runs at a frame rate.
struct AnimatedWindow : FakeWindow {
    // Sets the frame rate and switches the animator on; the timer stays disabled until something
    // needs it.
    explicit AnimatedWindow(int fps) {
        ui.animator().frameRate.assign(fps);
        ui.animator().running.assign(true);
    }
    Animator& animator() { return ui.animator(); }
};

struct Recorder : AnimatedObject {
    std::vector<std::uint32_t> ticks;
    // Records the animator's frame time at each tick received.
    void animationTick(Animator& a) override { ticks.push_back(a.frameTime()); }
};

} // namespace

TEST(Animation, MotionCurves) {
    EXPECT_FLOAT_EQ(motionCurve(AnimationMotion::Linear, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(motionCurve(AnimationMotion::Smooth, 0.5f), 0.5f);
    // SlowStart and FastStart mirror each other: their midpoints sum to 1 (0.2201 + 0.7799).
    EXPECT_NEAR(motionCurve(AnimationMotion::SlowStart, 0.5f), 0.2201f, 1e-4);
    EXPECT_NEAR(motionCurve(AnimationMotion::FastStart, 0.5f), 0.7799f, 1e-4);
    for (auto m : {AnimationMotion::Linear, AnimationMotion::Smooth, AnimationMotion::SlowStart,
                   AnimationMotion::FastStart}) {
        EXPECT_NEAR(motionCurve(m, 0.0f), 0.0f, 1e-6);
        EXPECT_NEAR(motionCurve(m, 1.0f), 1.0f, 1e-6);
    }
}

TEST(Animation, TimerIntervalFollowsTheFrameRate) {
    AnimatedWindow w(25);
    // 1000 ms / 25 frames = 40 ms per tick.
    EXPECT_EQ(w.animator().intervalMs(), 40);
    EXPECT_TRUE(w.animator().timer().frameSynchronised.value());
    int target = 0;
    animateInteger(&w.animator(), target, 100, nullptr, 200);
    EXPECT_TRUE(w.animator().timer().enabled.value());
    EXPECT_EQ(w.animator().timer().interval.value(), 40);
    // Switching running off disables the timer even though an animation is still pending.
    w.animator().running.assign(false);
    EXPECT_FALSE(w.animator().timer().enabled.value());
}

// An idle editor costs no animation ticks: the timer runs only while something animates.
TEST(Animation, TheTimerSleepsWhileNothingAnimatesAndWakesForAnAnimation) {
    AnimatedWindow w(25);
    const Timer& timer = w.animator().timer();
    EXPECT_FALSE(timer.enabled.value());
    int target = 0;
    animateInteger(&w.animator(), target, 1000, nullptr, 100);
    EXPECT_TRUE(timer.enabled.value());
    // 200 ms covers the 100 ms duration, so the value reaches its target and, with nothing left to
    // animate, the timer stops.
    w.platform.advance(200);
    EXPECT_EQ(target, 1000);
    EXPECT_FALSE(timer.enabled.value());

    // A minute later an animation starts from then, not from the last tick: the first frame after 40 ms
    // shows the value 40% of the way, as with a timer that never stopped.
    w.platform.advance(60000);
    animateInteger(&w.animator(), target, 0, nullptr, 100);
    EXPECT_TRUE(timer.enabled.value());
    w.platform.advance(40);
    // 40 of 100 ms moves 40% of the way from 1000 to 0, which gives 1000 - 400 = 600.
    EXPECT_EQ(target, 600);
    w.platform.advance(80);
    EXPECT_EQ(target, 0);
    EXPECT_FALSE(timer.enabled.value());

    // Switched off, nothing wakes it.
    w.animator().running.assign(false);
    animateInteger(&w.animator(), target, 1000, nullptr, 100);
    // While switched off, a new animation does not enable the timer; switching running back on
    // does, because that animation is still pending.
    EXPECT_FALSE(timer.enabled.value());
    w.animator().running.assign(true);
    EXPECT_TRUE(timer.enabled.value());
}

namespace {

// A display that polls a source: it needs ticks only while the source has something new.
struct Poller : AnimatedObject {
    bool busy = false;
    int ticks = 0;
    void animationTick(Animator&) override { ++ticks; }
    // The animator consults this to decide whether the timer must run for this object; here it
    // depends only on busy.
    bool needsAnimationTicks() const override { return busy; }
};

} // namespace

TEST(Animation, AnimatedObjectsKeepTheTimerRunningOnlyWhileTheyNeedTicks) {
    AnimatedWindow w(25);
    const Timer& timer = w.animator().timer();
    Recorder always; // needs ticks as long as it is registered
    w.animator().addAnimatedObject(&always);
    EXPECT_TRUE(timer.enabled.value());
    w.platform.advance(80);
    // 80 ms at 40 ms per tick gives two ticks.
    EXPECT_EQ(always.ticks.size(), 2u);
    w.animator().removeAnimatedObject(&always);
    EXPECT_FALSE(timer.enabled.value());

    Poller poller;
    w.animator().addAnimatedObject(&poller);
    EXPECT_FALSE(timer.enabled.value());
    w.ui.tick();
    // A UI tick with busy still false leaves the timer asleep.
    EXPECT_FALSE(timer.enabled.value());
    poller.busy = true;
    w.ui.tick(); // the UI tick notices within 10 ms
    EXPECT_TRUE(timer.enabled.value());
    w.platform.advance(40);
    EXPECT_EQ(poller.ticks, 1);
    poller.busy = false;
    w.platform.advance(40); // the tick that finds nothing new is the last one
    EXPECT_EQ(poller.ticks, 2);
    EXPECT_FALSE(timer.enabled.value());
    w.platform.advance(400);
    // No ticks arrive while the timer sleeps, however much time passes.
    EXPECT_EQ(poller.ticks, 2);
    poller.busy = true;
    w.animator().wake(); // or at once
    EXPECT_TRUE(timer.enabled.value());
    w.platform.advance(40);
    EXPECT_EQ(poller.ticks, 3);
    w.animator().removeAnimatedObject(&poller);
    EXPECT_FALSE(timer.enabled.value());
}

TEST(Animation, AHundredMillisecondsAt25FpsShowAtMostThreeIntermediateValues) {
    AnimatedWindow w(25);
    int target = 0;
    std::vector<int> seen;
    animateInteger(&w.animator(), target, 1000, nullptr, 100);
    for (int i = 0; i < 10; ++i) {
        w.platform.advance(40);
        seen.push_back(target);
    }
    int intermediate = 0;
    for (int v : seen)
        if (v != 0 && v != 1000) ++intermediate;
    // At 40 ms per frame, a 100 ms animation spans at most three frames before its end value.
    EXPECT_LE(intermediate, 3);
    EXPECT_EQ(seen.back(), 1000);
    // A finished animation no longer counts as running.
    EXPECT_EQ(w.animator().runningCount(), 0);
}

TEST(Animation, ReplacementStartsFromTheIntermediateValueWithoutCompleting) {
    AnimatedWindow w(100);
    AnimatedControl* c = w.root().create<AnimatedControl>();
    c->setBounds(0, 0, 10, 10);
    c->opacity.assign(0);
    int completions = 0;
    Animation* first = animateOpacity(&w.animator(), *c, 255, 250);
    first->Completed.addFunction([&](void*) { ++completions; });
    // 100 of 250 ms has passed, so the opacity lies strictly between start and target.
    w.platform.advance(100);
    const int midway = c->opacity.value();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 255);
    // A second animation on the same opacity replaces the first instead of running alongside it,
    // as the running count of 1 shows, and the replaced one never fires Completed.
    Animation* second = animateOpacity(&w.animator(), *c, 0, 250);
    ASSERT_NE(second, nullptr);
    // The fade animation is keyed on the property it animates.
    EXPECT_EQ(static_cast<FadeAnimation*>(second)->key(), &c->opacity);
    EXPECT_EQ(w.animator().runningCount(), 1);
    int secondCompletions = 0;
    second->Completed.addFunction([&](void*) { ++secondCompletions; });
    w.platform.advance(10);
    EXPECT_LE(c->opacity.value(), midway); // from where the first one was, downwards
    w.platform.advance(300);
    EXPECT_EQ(c->opacity.value(), 0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(secondCompletions, 1);
}

TEST(Animation, AnimatingToTheCurrentValueCancels) {
    AnimatedWindow w(100);
    int target = 0;
    animateInteger(&w.animator(), target, 100, nullptr, 200);
    w.platform.advance(50);
    const int now = target;
    // Asking for the value already held cancels the running animation and returns null instead of
    // a new one.
    EXPECT_EQ(animateInteger(&w.animator(), target, now, nullptr, 200), nullptr);
    EXPECT_FALSE(w.animator().isAnimating(&target));
    w.platform.advance(500);
    EXPECT_EQ(target, now);
    // Without an animator the value is set at once.
    EXPECT_EQ(animateInteger(nullptr, target, 7), nullptr);
    EXPECT_EQ(target, 7);
}

TEST(Animation, DestroyingTheOwnerCancels) {
    AnimatedWindow w(100);
    auto* c = w.root().create<AnimatedControl>();
    c->setBounds(0, 0, 10, 10);
    float value = 0;
    int completions = 0;
    Animation* a = animateFloat(&w.animator(), value, 1.0f, c, 100);
    a->Completed.addFunction([&](void*) { ++completions; });
    w.platform.advance(30);
    // Deleting the owner control removes its animation at once, so the animation neither completes
    // nor reaches its end value.
    delete c;
    EXPECT_EQ(w.animator().runningCount(), 0);
    w.platform.advance(200);
    EXPECT_EQ(completions, 0);
    EXPECT_LT(value, 1.0f);
}

TEST(Animation, OwnerIsRepaintedAfterEachApply) {
    AnimatedWindow w(100);
    auto* c = w.root().create<AnimatedControl>();
    c->setBounds(20, 30, 40, 50);
    int v = 0;
    animateInteger(&w.animator(), v, 10, c, 100);
    // Cleared first, so the dirty rect read afterwards comes only from the animation's apply.
    w.root().clearWindowDirtyRect();
    w.platform.advance(10);
    // setBounds takes x, y, width and height, while Rect holds the edges: 20 + 40 = 60 and 30 + 50
    // = 80.
    EXPECT_EQ(w.root().takeWindowDirtyRect(), Rect(20, 30, 60, 80));
}

TEST(Animation, RegistrationsDuringATickApplyAfterIt) {
    AnimatedWindow w(100);
    int a = 0, b = 0;
    Animation* first = animateInteger(&w.animator(), a, 100, nullptr, 20);
    // On completion, start another animation (deferred) and cancel a running one.
    animateInteger(&w.animator(), b, 100, nullptr, 1000);
    first->Completed.addFunction([&](void*) {
        // Completed fires inside the animator's tick, where the cancel and the new animation are
        // deferred until the tick ends.
        EXPECT_TRUE(w.animator().inTick());
        w.animator().cancel(&b);
        animateInteger(&w.animator(), a, 0, nullptr, 20);
    });
    w.platform.advance(20);
    EXPECT_EQ(a, 100);
    EXPECT_TRUE(w.animator().isAnimating(&a));
    EXPECT_FALSE(w.animator().isAnimating(&b));
    w.platform.advance(40);
    // The second 20 ms animation of a finishes within these 40 ms.
    EXPECT_EQ(a, 0);
}

TEST(Animation, AnimatedObjectsTickLastRegisteredFirst) {
    AnimatedWindow w(50);
    Recorder one, two;
    std::vector<int> order;
    struct Tagged : AnimatedObject {
        std::vector<int>* order;
        int tag;
        void animationTick(Animator&) override { order->push_back(tag); }
    } a, b;
    a.order = b.order = &order;
    a.tag = 1;
    b.tag = 2;
    w.animator().addAnimatedObject(&a);
    w.animator().addAnimatedObject(&b);
    int hooks = 0;
    w.animator().setPreTickHook([&] { ++hooks; });
    w.platform.advance(20);
    // At 50 fps the interval is 20 ms, so one tick ran: b, registered last, ticked before a, and
    // the pre-tick hook ran once.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(hooks, 1);
    w.animator().removeAnimatedObject(&b);
    w.platform.advance(20);
    EXPECT_EQ(order.back(), 1);
}

TEST(Animation, ValueVariants) {
    AnimatedWindow w(100);
    struct Owner : PropertyOwner {
        Property<Color> colour{this, Color(0, 0, 0, 0)};
        LimitedProperty<float> level{this, 0.0f, 0.0f, 0.5f};
        Property<float> range{this, 10.0f};
    } o;
    animateColour(&w.animator(), o.colour, Color(255, 100, 0, 255), nullptr, 100);
    auto limited =
        std::make_unique<ValueAnimation<float, LimitedProperty<float>>>(w.animator(), o.level, 1.0f);
    limited->duration.assign(100);
    w.animator().start(std::move(limited));
    float display = 0;
    auto fromProperty =
        std::make_unique<ValueAnimation<Property<float>, float>>(w.animator(), display, o.range);
    fromProperty->duration.assign(100);
    o.range.assign(20.0f); // read when the animation starts
    w.animator().start(std::move(fromProperty));
    w.platform.advance(50);
    // Halfway through, 255 / 2 gives 127 and 100 / 2 gives 50. display reads 10 because it moves
    // from 0 towards the 20 read at start.
    EXPECT_EQ(o.colour.value().r, 127);
    EXPECT_EQ(o.colour.value().g, 50);
    EXPECT_FLOAT_EQ(o.level.value(), 0.5f); // clamped
    EXPECT_FLOAT_EQ(display, 10.0f);
    w.platform.advance(60);
    EXPECT_EQ(o.colour.value(), Color(255, 100, 0, 255));
    EXPECT_FLOAT_EQ(display, 20.0f);
}

TEST(Animation, MoveAnimationEndsExactlyAtItsTarget) {
    AnimatedWindow w(100);
    auto* c = w.root().create<AnimatedControl>();
    c->setBounds(0, 0, 10, 10);
    animatePosition(&w.animator(), *c, Point(100, 50), 100);
    w.platform.advance(50);
    // Halfway through 100 ms, the left edge is near 50, within one pixel.
    EXPECT_NEAR(c->left(), 50.0f, 1.0f);
    w.platform.advance(60);
    // The control keeps its 10 × 10 size, with its top-left corner at the target point.
    EXPECT_EQ(c->bounds.value(), Rect(100, 50, 110, 60));
}
