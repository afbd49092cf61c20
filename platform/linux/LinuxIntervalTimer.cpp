#include "platform/linux/LinuxIntervalTimer.h"

#include <time.h>

std::uint32_t LinuxIntervalTimer::systemMilliseconds() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Unsigned arithmetic: the truncation to 32 bits is the intended wrap.
    const auto ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}
