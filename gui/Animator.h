#pragma once
// The per-window animation engine: a repeating frame-rate timer whose tick reads the frame time, calls the
// pre-tick hook and every animated object, then steps every running animation. Animations are keyed by
// their target; starting one replaces the running one of the same key. Registrations and cancellations
// made during a tick are applied after it. Thread: the editor thread (or the render thread under the
// window lock, which drives frame-synchronised timers).

#include "base/Property.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gui {

class Animation;
class Animator;
class Control;
class Timer;
class UserInterface;

// An object called on every animator tick (displays that change every frame).
//
// The animator's timer runs only while something needs it: a running animation, or a registered
// object whose needsAnimationTicks() answers true. The default answer is true, so an object that
// registers for as long as it changes every frame needs nothing more. An object that stays registered
// but only sometimes has work (a display that polls a source: the spectrum while audio arrives, a meter
// while its levels move or fall) answers false when a tick would change nothing (hidden, source quiet,
// everything settled). The animator asks after each of its ticks and, while its timer is stopped, on
// every UI tick (UserInterface::tick, 10 ms), so a source coming alive is noticed within 10 ms; wake()
// restarts the timer at once. Keep the answer cheap: no drawing, no system calls.
class AnimatedObject {
public:
    virtual ~AnimatedObject() = default;
    virtual void animationTick(Animator& animator) = 0;
    // Whether the next tick would do anything. Thread: the animator's.
    virtual bool needsAnimationTicks() const { return true; }
};

class Animator : public PropertyOwner {
public:
    explicit Animator(UserInterface& ui);
    ~Animator() override;
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // The animator is switched on. Its timer runs while this is true and an animation runs or an
    // animated object needs ticks (see AnimatedObject); otherwise it sleeps, and an idle editor costs
    // no animation ticks.
    Property<bool> running{this, false};
    // Frames per second; the timer interval is 1000 / frame rate ms (integer division).
    Property<int> frameRate{this, 10};

    UserInterface& userInterface() const noexcept { return ui_; }
    // The clock reading at the start of the current (or last) tick, in milliseconds. While the animator
    // sleeps (running, timer stopped) the clock now: an animation started then starts now, as it would
    // with the timer always running.
    std::uint32_t frameTime() const;
    // Whether the timer is on now (running and something needs ticks).
    bool awake() const noexcept { return awake_; }
    int intervalMs() const;
    Timer& timer() const noexcept { return *timer_; }

    // Takes ownership and runs the animation, replacing (cancelling) any running animation with the same
    // target key. During a tick the registration is applied after the tick. Returns the animation.
    Animation* start(std::unique_ptr<Animation> animation);
    // Cancels (without completion) every animation with this target key.
    void cancel(const void* key);
    // Cancels every animation owned by control (its owner is being destroyed).
    void cancelOwner(const Control* owner);
    // True when an animation with this key runs (or is registered to run after the tick).
    bool isAnimating(const void* key) const;
    int runningCount() const;

    // Registering (or waking) starts the timer when the object needs ticks.
    void addAnimatedObject(AnimatedObject* object);
    void removeAnimatedObject(AnimatedObject* object);
    // Restarts the timer (when running) if something needs ticks: an animated object calls it when its
    // needsAnimationTicks() turned true and it cannot wait for the next UI tick.
    void wake();
    // The UI tick's check while asleep: wakes when an animated object needs ticks. Cheap: no clock
    // reading, no allocation. Thread: the editor thread.
    void idleCheck();
    void setPreTickHook(std::function<void()> hook) { preTick_ = std::move(hook); }

    // One frame (the timer's expiry). Public so that renderers and tests can drive it.
    void tick();
    bool inTick() const noexcept { return inTick_; }

    // Detaches from the user interface (it went away): the timer stops and nothing touches the UI.
    void detach();

protected:
    void propertyChanged(AbstractProperty* which) override;

private:
    friend class Animation;
    struct Entry {
        std::unique_ptr<Animation> animation;
        const void* key = nullptr;
    };
    struct Deferred {
        std::unique_ptr<Animation> animation; // null: a cancellation of key
        const void* key = nullptr;
        const Control* owner = nullptr; // a cancellation by owner
    };
    void startNow(std::unique_ptr<Animation> animation);
    void cancelNow(const void* key);
    void cancelOwnerNow(const Control* owner);
    void retire(Entry& entry);
    void compact();
    void updateTimer();
    bool needsTicks() const;

    UserInterface& ui_;
    std::unique_ptr<Timer> timer_;
    std::uint32_t frameTime_ = 0;
    std::vector<Entry> entries_;
    std::vector<AnimatedObject*> objects_;
    std::function<void()> preTick_;
    std::vector<Deferred> deferred_;
    bool inTick_ = false;
    bool purge_ = false;
    bool detached_ = false;
    bool awake_ = false;
};

} // namespace gui
