#pragma once
// A source of meter levels: the audio-side meter (LevelMeter), the model's copy of it
// (LevelSourceProxy) and the editor's combination of channels (CombinedLevelSource).
//
// Thread: every operation runs on the collecting thread (main).

#include <cstdint>

class ILevelSource {
public:
    // Which extreme a source follows: the maximum (levels) or the minimum.
    enum Detection : int32_t { kMinimum = 0, kMaximum = 1 };
    static constexpr int kLevelCount = 5;
    // Values of a level meter: 0 fast level, 1 peak hold, 2 maximum since the last first reset.
    static constexpr int kFast = 0;
    static constexpr int kPeakHold = 1;
    static constexpr int kMaximumSinceReset = 2;

    virtual ~ILevelSource() = default;
    // kMaximum (1) when the interesting extreme is the maximum; any other value means the minimum.
    virtual int32_t detection() const = 0;
    // Value i (0 .. kLevelCount - 1) in dB.
    virtual float level(int i) = 0;
    // Clears the peak values (the user cleared the peak display).
    virtual void firstReset() = 0;
    // A second reset request; meters ignore it.
    virtual void secondReset() = 0;
};
