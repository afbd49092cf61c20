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
class AnimatedObject {
public:
    virtual ~AnimatedObject() = default;
    virtual void animationTick(Animator& animator) = 0;
};

class Animator : public PropertyOwner {
public:
    explicit Animator(UserInterface& ui);
    ~Animator() override;
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // The timer runs while this is true.
    Property<bool> running{this, false};
    // Frames per second; the timer interval is 1000 / frame rate ms (integer division).
    Property<int> frameRate{this, 10};

    UserInterface& userInterface() const noexcept { return ui_; }
    // The clock reading at the start of the current (or last) tick, in milliseconds.
    std::uint32_t frameTime() const noexcept { return frameTime_; }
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

    void addAnimatedObject(AnimatedObject* object);
    void removeAnimatedObject(AnimatedObject* object);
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
};

} // namespace gui
