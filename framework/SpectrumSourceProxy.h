#pragma once
// The model's copy of one spectrum source of the processor. Between two reads it keeps, per value, the
// largest value received; a changed size, or a reset, takes the received values as they are.
//
// Thread: main.

#include <cstdint>
#include <vector>

#include "framework/AnalysisStream.h"
#include "framework/SpectrumSource.h"

class SpectrumSourceProxy : public SpectrumSource {
public:
    // Largest value count accepted from the exchange.
    static constexpr int32_t kMaxValues = 1 << 20;

    void lock() override {}
    void unlock() override {}
    const float* data() const override { return values_.empty() ? nullptr : values_.data(); }
    int32_t size() const override { return int32_t(values_.size()); }
    int32_t frameCounter() const override { return frames_; }

    // The next received values replace the stored ones instead of being merged.
    void requestReset() noexcept { reset_ = true; }
    // Reads one record of the exchange (frame counter, value count, values). False when malformed.
    bool receive(AnalysisReader& reader);

private:
    std::vector<float> values_;
    std::vector<float> scratch_;
    int32_t frames_ = 0;
    bool reset_ = false;
};
