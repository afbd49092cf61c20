/*
 * Reads the system tick count as 32-bit milliseconds.
 */
#include "platform/windows/WindowsIntervalTimer.h"

#include <windows.h>

std::uint32_t WindowsIntervalTimer::systemMilliseconds() noexcept {
    return static_cast<std::uint32_t>(GetTickCount());
}
