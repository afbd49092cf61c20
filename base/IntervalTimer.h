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
