#pragma once
// Dynamics elements of the graph used for level detection and gain reduction:
//   Detector   — the gain-reduction computer: per sample the fraction of the level above the threshold;
//   PeakHold   — a moving maximum over the hold time;
//   Capacitor  — an attack/release smoother (time constants to 90 % of a step).
//
// Each is a wave::Filter (produce pulls its input and its smoothed parameters) with a plain block
// function for direct use. Thread: construction on the main thread, processing on the audio thread
// without allocation.

#include <cstdint>
#include <vector>

#include "base/Property.h"
#include "dsp/FloatParameter.h"
#include "framework/WaveProducer.h"

// Gain-reduction computer. Only the configuration the safety limiter uses is built: linear reduction
// fraction (domain 0), no knee, full range; a ratio of 99.9999 or more is a hard limit, smaller ratios
// reduce the level above the threshold to threshold·(level/threshold)^(1/ratio).
class Detector : public wave::Filter, public PropertyOwner {
public:
    enum class GainChangeDomain : int { LinearFraction = 0, Decibels = 1 };
    enum class KneeStyle : int { Hard = 0, Soft = 1 };
    enum class Purpose : int { Compress = 0, Expand = 1 };

    // Thread: main.
    explicit Detector(wave::Environment* env);

    Property<GainChangeDomain> domain{this, GainChangeDomain::Decibels};
    Property<KneeStyle> knee{this, KneeStyle::Hard};
    Property<Purpose> purpose{this, Purpose::Compress};
    Property<bool> sidechain{this, false};
    // Smoothed inputs: attack and knee width (0..30), range in dB (0..180, 180 = unlimited), ratio
    // (1..100), threshold in dB (−180..180), makeup in dB.
    FloatParameterSource attack;
    FloatParameterSource kneeWidth;
    FloatParameterSource range;
    FloatParameterSource ratio;
    FloatParameterSource threshold;
    FloatParameterSource makeup;

    // r = 1 − T / max(T, |x|) per sample (hard limit), T = 10^(threshold/20); threshold may be null
    // (the source's current value) or n per-sample values in dB. Thread: audio.
    void process(const float* in, float* out, int n, const float* thresholdDb = nullptr) noexcept;

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;
};

// Moving maximum: the output at sample n is the largest |input| in (n − L, n], L = hold·fs/1000 samples.
class PeakHold : public wave::Filter {
public:
    static constexpr float kMaxHoldMs = 50.0f;

    // Thread: main.
    explicit PeakHold(wave::Environment* env);
    ~PeakHold() override;

    // Hold time in ms (0..50, a smoothed input; a change restarts the window).
    FloatParameterSource hold;

    void process(const float* in, float* out, int n) noexcept;
    void reset() noexcept override;
    void sampleRateChanged(float sampleRate) override;

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    struct Peak {
        int64_t time;
        float value;
    };
    void setWindow(int samples) noexcept;

    float sampleRate_;
    float holdMs_ = -1.0f;
    int window_ = 0;
    int64_t time_ = 0;
    // Candidates in a ring: times ascending, values strictly decreasing from the front.
    std::vector<Peak> ring_;
    int head_ = 0;
    int size_ = 0;
};

// Attack/release smoother: y += (x − y)·c with the attack coefficient while the input is at or above y,
// the release coefficient below; c = 1 − e^(−ln 10/(t·fs)), so after t seconds a tenth of a step remains.
class Capacitor : public wave::Filter, public PropertyOwner {
public:
    enum class ReleaseBehavior : int { Linear = 0 };

    // Thread: main.
    explicit Capacitor(wave::Environment* env);

    FloatParameterSource attack;  // seconds, 0..10 (initial 0.0005)
    FloatParameterSource release; // seconds, 0..10 (initial 0.1)
    Property<ReleaseBehavior> releaseBehavior{this, ReleaseBehavior::Linear};

    // Thread: audio.
    void process(const float* in, float* out, int n) noexcept;
    double value() const noexcept { return y_; }
    void reset() noexcept override;
    void sampleRateChanged(float sampleRate) override { sampleRate_ = sampleRate; }

    // The per-sample coefficient for a time of `seconds` at `sampleRate`.
    static double coefficient(double seconds, double sampleRate) noexcept;

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    float sampleRate_;
    double y_ = 0.0;
    double attackKey_ = -1.0, releaseKey_ = -1.0; // t·fs of the cached coefficients
    double attackCoefficient_ = 1.0, releaseCoefficient_ = 1.0;
};
