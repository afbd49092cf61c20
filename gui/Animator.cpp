/*
 * Runs animations and per-frame objects from a timer that is on only while running is true and
 * something needs ticks. start() takes ownership of an animation and replaces any live one with
 * the same key. tick() steps the registered objects and then the entries. While inTick_ is set,
 * starts are parked in deferred_ and cancelled animations are marked finished instead of
 * destroyed. After the tick, the entries are compacted, the deferred starts are applied, and
 * updateTimer() decides whether the timer keeps running. After detach(), start, updateTimer and
 * tick return early.
 */
#include "gui/Animator.h"

#include "gui/Animation.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

Animator::Animator(UserInterface& ui) : ui_(ui), timer_(ui.createTimer()) {
    frameTime_ = ui_.now();
    timer_->frameSynchronised.assign(true);
    timer_->interval.assign(intervalMs());
    timer_->Expired.add(this, &Animator::tick);
}

Animator::~Animator() {
    timer_->stop();
    deferred_.clear();
    entries_.clear();
}

void Animator::detach() {
    if (detached_) return;
    detached_ = true;
    timer_->stop();
    deferred_.clear();
    entries_.clear();
    objects_.clear();
    preTick_ = nullptr;
}

int Animator::intervalMs() const {
    // Clamping the rate to at least 1 avoids a division by zero. For example, 10 fps gives 100 ms
    // and 60 fps gives 16 ms through integer division, while 2000 fps gives 0, which the outer max
    // lifts to 1 ms.
    const int rate = std::max(1, frameRate.value());
    return std::max(1, 1000 / rate);
}

void Animator::propertyChanged(AbstractProperty* which) {
    if (which == &running || which == &frameRate) updateTimer();
}

std::uint32_t Animator::frameTime() const {
    // When running but asleep and outside a tick, the live clock is returned, so an animation
    // started now begins now and not at the last tick's reading.
    if (running.value() && !awake_ && !inTick_ && !detached_) return ui_.now();
    return frameTime_;
}

// Finished entries still waiting for compaction do not count, and neither do voided deferred slots
// (null animation).
bool Animator::needsTicks() const {
    for (const Entry& e : entries_)
        if (e.animation && !e.animation->finished()) return true;
    for (const Deferred& d : deferred_)
        if (d.animation) return true;
    for (const AnimatedObject* o : objects_)
        if (o && o->needsAnimationTicks()) return true;
    return false;
}

void Animator::updateTimer() {
    if (detached_) return;
    timer_->interval.assign(intervalMs());
    const bool awake = running.value() && needsTicks();
    // A sleeping animator's frame time follows the clock (frameTime()): waking keeps that reading.
    if (awake && !awake_) frameTime_ = ui_.now();
    awake_ = awake;
    timer_->enabled.assign(awake);
}

void Animator::wake() {
    if (!inTick_) updateTimer();
}

void Animator::idleCheck() {
    // Only the objects are checked, which keeps this cheap enough to run on every UI tick while
    // asleep.
    if (awake_ || !running.value() || detached_ || inTick_) return;
    for (const AnimatedObject* o : objects_)
        if (o && o->needsAnimationTicks()) {
            updateTimer();
            return;
        }
}

// --- Registration ---

Animation* Animator::start(std::unique_ptr<Animation> animation) {
    // A null or post-detach animation is destroyed here when the unique_ptr goes out of scope, and
    // nullptr is returned.
    if (!animation || detached_) return nullptr;
    Animation* raw = animation.get();
    // Mid-tick the animation is parked in deferred_, which owns it; the tick's end starts it, so
    // raw stays valid.
    if (inTick_) {
        deferred_.push_back({std::move(animation), raw->key(), nullptr});
    } else {
        startNow(std::move(animation));
        // Only a sleeping animator must re-evaluate; an awake timer is already running.
        if (!awake_) updateTimer();
    }
    return raw;
}

void Animator::startNow(std::unique_ptr<Animation> animation) {
    // Cancelling the same key first leaves at most one live entry per key.
    cancelNow(animation->key());
    animation->started();
    entries_.push_back({std::move(animation), nullptr});
    // The key is read through entries_.back() because the unique_ptr was moved into the entry.
    entries_.back().key = entries_.back().animation->key();
}

void Animator::cancel(const void* key) {
    if (inTick_) {
        // Entries are only marked during the tick; the cancellation also voids registrations deferred
        // before it (they would have replaced the running one).
        cancelNow(key);
        // A deferred start with this key is destroyed, so it will not start when the tick ends.
        for (Deferred& d : deferred_)
            if (d.animation && d.key == key) d.animation.reset();
        return;
    }
    cancelNow(key);
    for (Deferred& d : deferred_)
        if (d.animation && d.key == key) d.animation.reset();
}

void Animator::cancelNow(const void* key) {
    for (Entry& e : entries_)
        if (e.animation && e.key == key) retire(e);
    // Outside a tick, retired entries are null and are erased at once. Mid-tick the vector must
    // not shift under tick()'s stepping loop.
    if (!inTick_) compact();
}

void Animator::cancelOwner(const Control* owner) {
    if (!owner) return;
    cancelOwnerNow(owner);
    for (Deferred& d : deferred_)
        if (d.animation && d.animation->owner() == owner) d.animation.reset();
}

void Animator::cancelOwnerNow(const Control* owner) {
    for (Entry& e : entries_)
        if (e.animation && e.animation->owner() == owner) retire(e);
    if (!inTick_) compact();
}

void Animator::retire(Entry& entry) {
    // Entries that were already destroyed (null) are skipped.
    if (!entry.animation) return;
    entry.animation->cancelled();
    if (inTick_) {
        // The animation may be the one stepping right now: keep it alive until the tick ends.
        entry.animation->finished_ = true;
        purge_ = true;
    } else {
        entry.animation.reset();
    }
}

void Animator::compact() {
    // This removes both destroyed entries and finished ones, whether they were finished by step()
    // or by retire().
    std::erase_if(entries_, [](const Entry& e) { return !e.animation || e.animation->finished(); });
    purge_ = false;
}

// Deferred starts count, so isAnimating() is true right after a mid-tick start().
bool Animator::isAnimating(const void* key) const {
    for (const Entry& e : entries_)
        if (e.animation && !e.animation->finished() && e.key == key) return true;
    for (const Deferred& d : deferred_)
        if (d.animation && d.key == key) return true;
    return false;
}

int Animator::runningCount() const {
    int n = 0;
    for (const Entry& e : entries_)
        if (e.animation && !e.animation->finished()) ++n;
    return n;
}

void Animator::addAnimatedObject(AnimatedObject* object) {
    if (object && std::find(objects_.begin(), objects_.end(), object) == objects_.end())
        objects_.push_back(object);
    // Even a duplicate add re-evaluates the timer while asleep.
    if (object && !awake_ && !inTick_) updateTimer();
}

void Animator::removeAnimatedObject(AnimatedObject* object) {
    auto it = std::find(objects_.begin(), objects_.end(), object);
    if (it == objects_.end()) return;
    // Nulling the slot keeps the indices of tick()'s object loop stable.
    if (inTick_) {
        *it = nullptr; // compacted after the tick
    } else {
        objects_.erase(it);
        // The removed object may have been the last thing needing ticks, letting the timer sleep.
        if (awake_) updateTimer();
    }
}

// --- Tick ---

void Animator::tick() {
    // inTick_ blocks re-entry from a hook, an object or a step.
    if (detached_ || inTick_) return;
    frameTime_ = ui_.now();
    inTick_ = true;
    if (preTick_) preTick_();
    // The loop walks from the end. Objects added during the walk sit past the starting index and
    // wait for the next tick, and the size check guards the index.
    for (std::size_t i = objects_.size(); i-- > 0;) {
        if (i < objects_.size() && objects_[i]) objects_[i]->animationTick(*this);
    }
    // Entries appended during the tick (none: registrations are deferred) would not be stepped.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Animation* a = entries_[i].animation.get();
        if (!a || a->finished()) continue;
        // A true result from step() schedules a compaction after the loop.
        if (a->step()) purge_ = true;
    }
    // inTick_ is cleared first so that startNow's cancelNow compacts immediately and start() no
    // longer defers.
    inTick_ = false;
    std::erase(objects_, nullptr);
    if (purge_) compact();
    // Registrations and cancellations requested during the tick, in order.
    auto deferred = std::move(deferred_);
    deferred_.clear();
    // Starts voided by cancel() or cancelOwner() have null animations and are skipped.
    for (Deferred& d : deferred) {
        if (d.animation) startNow(std::move(d.animation));
    }
    // Nothing left to animate: the timer sleeps until an animation starts or an object needs ticks.
    updateTimer();
}

} // namespace gui
