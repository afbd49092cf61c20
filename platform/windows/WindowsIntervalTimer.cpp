#include "platform/windows/WindowsIntervalTimer.h"

#include <windows.h>

std::uint32_t WindowsIntervalTimer::systemMilliseconds() noexcept {
    return static_cast<std::uint32_t>(GetTickCount());
}

WindowsIntervalTimer::WindowsIntervalTimer(Clock clock) noexcept : clock_(clock), start_(clock()) {}

std::uint32_t WindowsIntervalTimer::elapsed() const {
    // Modular difference: correct across the wrap of the clock.
    return static_cast<std::uint32_t>(clock_() - start_);
}

std::uint32_t WindowsIntervalTimer::restart() {
    start_ = clock_();
    return start_;
}
