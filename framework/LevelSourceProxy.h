#pragma once
// The model's copy of one level source of the processor (a channel's output meter). The analysis
// exchange stores the five levels and the detection the processor's meter answered, and carries the
// reset requests made here (by the editor's meter display) to the meter.
//
// Thread: main.

#include <array>
#include <cstdint>

#include "framework/ILevelSource.h"

class LevelSourceProxy : public ILevelSource {
public:
    static constexpr float kInitialLevel = -180.0f;
    // Bits of the reset requests.
    static constexpr uint8_t kFirstResetRequest = 1;
    static constexpr uint8_t kSecondResetRequest = 2;

    int32_t detection() const override { return detection_; }
    // The stored level i (dB); kInitialLevel for an index outside 0 .. kLevelCount - 1.
    float level(int i) override;
    // Both resets only note the request for the next exchange.
    void firstReset() override { requests_ |= kFirstResetRequest; }
    void secondReset() override { requests_ |= kSecondResetRequest; }

    // The pending requests; clears them.
    uint8_t takeResetRequests() noexcept;
    uint8_t pendingResetRequests() const noexcept { return requests_; }
    // What the exchange received: five levels (non-finite values are stored as kInitialLevel) and the
    // detection.
    void store(const float (&levels)[kLevelCount], int32_t detection) noexcept;

private:
    int32_t detection_ = kMaximum;
    std::array<float, kLevelCount> levels_{kInitialLevel, kInitialLevel, kInitialLevel, kInitialLevel,
                                           kInitialLevel};
    uint8_t requests_ = 0;
};
