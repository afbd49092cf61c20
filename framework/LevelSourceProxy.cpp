/*
 * Holds the levels the analysis exchange last stored and the reset requests the editor noted,
 * handing over each request once.
 */
#include "framework/LevelSourceProxy.h"

#include <cmath>

float LevelSourceProxy::level(int i) {
    return i >= 0 && i < kLevelCount ? levels_[size_t(i)] : kInitialLevel;
}

uint8_t LevelSourceProxy::takeResetRequests() noexcept {
    const uint8_t r = requests_;
    requests_ = 0;
    return r;
}

void LevelSourceProxy::store(const float (&levels)[kLevelCount], int32_t detection) noexcept {
    for (int i = 0; i < kLevelCount; ++i)
        levels_[size_t(i)] = std::isfinite(levels[i]) ? levels[i] : kInitialLevel;
    detection_ = detection;
}
