#pragma once
// A toolkit timer, created by PlatformDelegate::createTimer. The platform starts its own timer while
// enabled is true (interval in milliseconds) and calls expire() on every expiry, which fires Expired.
// A frame-synchronised timer may instead fire once before every rendered frame. Thread: the editor
// thread (the render thread for frame-synchronised timers, under the window lock).

#include "base/NotifyEvent.h"
#include "base/Property.h"

namespace gui {

class Timer : public PropertyOwner {
public:
    Timer() = default;
    ~Timer() override = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    Property<bool> enabled{this, false};
    Property<int> interval{this, 1000}; // milliseconds
    Property<bool> frameSynchronised{this, false};

    // Fired (sender: this timer) on every expiry. A handler may disable or delete-proof re-arm the timer.
    NotifyEvent Expired;

    // Convenience: sets the interval and enables the timer; a running timer restarts its period.
    void start(int intervalMs);
    void stop() { enabled.assign(false); }

    // Called by the platform when the timer expires.
    void expire() { Expired.fire(this); }

protected:
    // Platforms override to start, stop or re-time their native timer (they must call the base for
    // properties they do not know). The default does nothing: a timer without a platform never fires.
    void propertyChanged(AbstractProperty* which) override;
    // Called by start() on an enabled timer so the platform restarts the period.
    virtual void restart() {}
};

} // namespace gui
