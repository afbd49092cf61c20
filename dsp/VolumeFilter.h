#pragma once
// A gain stage: out = in · gain (· second gain). A gain that is constant 0 gives silence, a gain that
// is constant 1 (with no second gain, or a second gain constant exactly 1) passes the input block on
// without a copy or a multiply, and a mute predicate that answers true silences the output.

#include <functional>

#include "dsp/FloatParameter.h"
#include "framework/WaveProducer.h"

class VolumeFilter : public wave::Filter {
public:
    // Thread: main.
    explicit VolumeFilter(wave::Environment* env, float initialGain = 1.0f);

    // Linear gain, smoothed; assign through the bus from parameter listeners. Thread: audio.
    FloatParameterSource& gain() noexcept { return gain_; }
    FloatParameterBus& gainBus() noexcept { return bus_; }
    // Limits of the linear gain. Thread: main.
    void setGainLimits(float minimum, float maximum) noexcept {
        gain_.parameter().setLimits(minimum, maximum);
    }
    // An extra per-sample gain multiplied in (null: none). Thread: main.
    void setSecondGain(wave::Producer* p) noexcept {
        second_ = p;
        environment()->noteChange();
    }
    // Asked once per generation; true silences the output. Must not allocate or lock. Thread: main.
    void setMutePredicate(std::function<bool()> predicate) {
        mute_ = std::move(predicate);
        environment()->noteChange();
    }
    bool hasMutePredicate() const noexcept { return static_cast<bool>(mute_); }

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    FloatParameterSource gain_;
    FloatParameterBus bus_;
    wave::Producer* second_ = nullptr;
    std::function<bool()> mute_;
};
