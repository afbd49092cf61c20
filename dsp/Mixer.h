#pragma once
// Combines any number of inputs, each weighted by its own smoothed gain, with one operation.
// Inputs whose gain is constant 0, and inputs that are not connected, take no part. With no input
// taking part the output is silence.

#include <memory>
#include <vector>

#include "base/Property.h"
#include "dsp/FloatParameter.h"
#include "framework/WaveProducer.h"

class Mixer : public wave::Source, public wave::Consumer, public PropertyOwner {
public:
    // How each further input x (weighted by its gain g) is combined with the result so far.
    enum class Operation : int {
        Add = 0,              // first g·x; out + g·x
        Subtract = 1,         // first g·x; out − g·x
        MaximumMagnitude = 2, // first |x|·g; max(out, |x|·g)
        Multiply = 3,         // first g·x; out·(g·x)
        RatioLimited = 4,  // first |x|·g; u = g·x: min(out/|u|, 1) when u ≠ 0 and out/|u| ≥ 0, else 0
        Divide = 5,        // first |x|·g; max(out, 1e-9) / max(|g·x|, 1e-9)
        DivideHolding = 6, // first |x|·g; out/|g·x| when |g·x| > 1e-9, else the previous quotient
        Maximum = 7,       // first g·x; max(out, g·x)
        Minimum = 8,       // first g·x; min(out, g·x)
    };

    // Thread: main.
    explicit Mixer(wave::Environment* env, int inputCount = 0);
    ~Mixer() override;

    // Number of inputs; changing it creates or deletes input gains (allocates: main thread).
    Property<int> inputCount{this, 0};
    Property<Operation> operation{this, Operation::Add};

    // Connects input i. Thread: main.
    void setInput(int i, wave::Producer* p) noexcept { wave::Consumer::setInput(i, p); }
    // The smoothed gain of input i (initial 1, limited to the owner's gain limits).
    FloatParameterSource& gain(int i) noexcept { return *gains_[static_cast<size_t>(i)]; }
    // Limits of every input gain, present and future. Thread: main.
    void setGainLimits(float minimum, float maximum);

    void propertyChanged(AbstractProperty* which) override;
    void reset() noexcept override;

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    void resizeInputs(int count);

    std::vector<std::unique_ptr<FloatParameterSource>> gains_;
    std::vector<float> held_; // last quotient per input, for DivideHolding
    float gainMin_ = 0.0f;
    float gainMax_ = 1.0f;
};
