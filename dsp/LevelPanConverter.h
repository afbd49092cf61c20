#pragma once
// Turns an output level and a pan into two channel gains:
//   left  = level · (1 − max(pan, 0)),  right = level · (1 + min(pan, 0)),  both negated with invert.
// Positive pan attenuates the left (or mid) channel linearly down to silence at +1, negative pan the
// right (or side) channel. With the pan constant 0 both outputs share the level block.

#include "base/Property.h"
#include "dsp/FloatParameter.h"
#include "framework/WaveProducer.h"

class LevelPanConverter : public wave::MultiProducer, public PropertyOwner {
public:
    // Thread: main.
    explicit LevelPanConverter(wave::Environment* env);

    // Linear level, initial 1, limits [0, 100000]. Thread: audio.
    FloatParameterSource& level() noexcept { return level_; }
    // Pan −1 .. +1, initial 0. Thread: audio.
    FloatParameterSource& pan() noexcept { return pan_; }
    FloatParameterBus& panBus() noexcept { return panBus_; }
    // Negates both gains (phase invert).
    Property<bool> invert{this, false};

    void propertyChanged(AbstractProperty* which) override;

protected:
    void produceOutputs(int n) noexcept override;

private:
    FloatParameterSource level_;
    FloatParameterSource pan_;
    FloatParameterBus panBus_;
};
