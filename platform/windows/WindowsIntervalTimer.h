#pragma once
// IntervalTimer on the system's 32-bit millisecond tick count.

#include "base/IntervalTimer.h"

class WindowsIntervalTimer final : public ClockIntervalTimer {
public:
    // GetTickCount(): milliseconds since the system started, wrapping about every 49.7 days. Thread: any.
    static std::uint32_t systemMilliseconds() noexcept;

    // Starts now on the given clock (injectable so the wrap-around can be tested). Thread: any.
    explicit WindowsIntervalTimer(Clock clock = &systemMilliseconds) noexcept : ClockIntervalTimer(clock) {}
};
