#pragma once
// IntervalTimer on the system's 32-bit millisecond tick count.

#include "base/IntervalTimer.h"

class WindowsIntervalTimer final : public IntervalTimer {
public:
    // A clock reading in milliseconds, wrapping at 2^32.
    using Clock = std::uint32_t (*)() noexcept;

    // GetTickCount(): milliseconds since the system started, wrapping about every 49.7 days. Thread: any.
    static std::uint32_t systemMilliseconds() noexcept;

    // Starts now on the given clock (injectable so the wrap-around can be tested). Thread: any.
    explicit WindowsIntervalTimer(Clock clock = &systemMilliseconds) noexcept;

    std::uint32_t elapsed() const override;
    std::uint32_t restart() override;

private:
    Clock clock_;
    std::uint32_t start_;
};
