#include "base/IntervalTimer.h"

ClockIntervalTimer::ClockIntervalTimer(Clock clock) noexcept : clock_(clock), start_(clock()) {}

std::uint32_t ClockIntervalTimer::elapsed() const {
    // Modular difference: correct across the wrap of the clock.
    return static_cast<std::uint32_t>(clock_() - start_);
}

std::uint32_t ClockIntervalTimer::restart() {
    start_ = clock_();
    return start_;
}
