#pragma once
// Selects one of two inputs with a linear crossfade: out = g0·x0 + g1·x1. Selecting input k ramps
// gain k to 1 and the other to 0 over the crossfade time; switching back mid-way reverses from the
// current mixture. While the selection is settled the selected block is passed on without a copy.

#include "base/Property.h"
#include "dsp/FloatParameter.h"
#include "framework/WaveProducer.h"

class Router : public wave::Source, public wave::Consumer, public PropertyOwner {
public:
    // Thread: main.
    explicit Router(wave::Environment* env);

    // Selected input, 0 or 1 (other values are clamped). Thread: audio.
    Property<int> selected{this, 0};
    // Crossfade time in ms.
    Property<float> crossfadeTime{this, 20.0f};

    void setInput(int i, wave::Producer* p) noexcept { wave::Consumer::setInput(i, p); }
    FloatParameter& inputGain(int i) noexcept { return i == 0 ? gain0_ : gain1_; }

    void propertyChanged(AbstractProperty* which) override;

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    // Input 0 is selected at creation, so its gain starts at 1 and the other at 0.
    FloatParameter gain0_;
    FloatParameter gain1_;
};
