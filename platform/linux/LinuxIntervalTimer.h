#pragma once
// IntervalTimer on a 32-bit millisecond count of the monotonic clock.

#include "base/IntervalTimer.h"

class LinuxIntervalTimer final : public IntervalTimer {
public:
    // A clock reading in milliseconds, wrapping at 2^32.
    using Clock = std::uint32_t (*)() noexcept;

    // The monotonic system clock truncated to 32 bits (wraps like the Windows tick count). Thread: any.
    static std::uint32_t systemMilliseconds() noexcept;

    // Starts now on the given clock (injectable so the wrap-around can be tested). Thread: any.
    explicit LinuxIntervalTimer(Clock clock = &systemMilliseconds) noexcept;

    std::uint32_t elapsed() const override;
    std::uint32_t restart() override;

private:
    Clock clock_;
    std::uint32_t start_;
};
