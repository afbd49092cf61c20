#pragma once
// A millisecond stopwatch. The clock is a 32-bit millisecond count that wraps about every 49.7 days;
// differences are taken in unsigned 32-bit arithmetic, so they stay the true difference across the
// wrap as long as the measured interval itself is shorter than the wrap period.

#include <cstdint>

class IntervalTimer {
public:
    virtual ~IntervalTimer() = default;

    // Milliseconds since the start (creation or last restart), modulo 2^32. Thread: any one at a time.
    virtual std::uint32_t elapsed() const = 0;

    // Makes now the start and returns it (a clock reading in milliseconds). Thread: any one at a time.
    virtual std::uint32_t restart() = 0;
};

// The stopwatch on an injectable clock; each system supplies its own millisecond count.
class ClockIntervalTimer : public IntervalTimer {
public:
    // A clock reading in milliseconds, wrapping at 2^32.
    using Clock = std::uint32_t (*)() noexcept;

    // Starts now on `clock` (injectable so the wrap-around can be tested). Thread: any.
    explicit ClockIntervalTimer(Clock clock) noexcept;

    std::uint32_t elapsed() const override;
    std::uint32_t restart() override;

private:
    Clock clock_;
    std::uint32_t start_;
};
