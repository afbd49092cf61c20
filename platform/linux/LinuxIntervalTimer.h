#pragma once
// IntervalTimer on a 32-bit millisecond count of the monotonic clock.

#include "base/IntervalTimer.h"

class LinuxIntervalTimer final : public ClockIntervalTimer {
public:
    // The monotonic system clock truncated to 32 bits (wraps like the Windows tick count). Thread: any.
    static std::uint32_t systemMilliseconds() noexcept;

    // Starts now on the given clock (injectable so the wrap-around can be tested). Thread: any.
    explicit LinuxIntervalTimer(Clock clock = &systemMilliseconds) noexcept : ClockIntervalTimer(clock) {}
};
