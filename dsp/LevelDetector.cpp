/*
 * Three level-detection filters. Each one pulls its input and parameter sources in produce, then
 * works sample by sample in process. Detector turns sample magnitude into a gain-reduction
 * fraction above a threshold. PeakHold gives the running maximum magnitude over a hold window,
 * using a decreasing queue in a ring. Capacitor is a one-pole smoother with separate rise and fall
 * coefficients. Parameters are read through their target() values, except that Detector uses the
 * threshold's per-sample block when that block varies.
 */
#include "dsp/LevelDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// exp(dB · this) equals 10^(dB/20): −6 dB gives about 0.501.
constexpr float kDbToNeper = 0.11512925f; // ln(10)/20

// The block of a source in the graph, or null (then its target value applies to the whole block).
const float* valuesOf(FloatParameterSource& source, float& constant) noexcept {
    // Pulling renders the source's block for this generation. When the block is constant, the
    // caller gets null and the value of sample 0.
    const wave::BasicBlock<float>& block = source.pull();
    constant = block[0];
    return block.isConstant() ? nullptr : block.data();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Detector

Detector::Detector(wave::Environment* env)
    : wave::Filter(env), attack(env, 0.0f), kneeWidth(env, 0.0f), range(env, 180.0f), ratio(env, 1.0f),
      threshold(env, 0.0f), makeup(env, 0.0f) {
    attack.parameter().setLimits(0.0f, 30.0f);
    kneeWidth.parameter().setLimits(0.0f, 30.0f);
    range.parameter().setLimits(0.0f, 180.0f);
    ratio.parameter().setLimits(1.0f, 100.0f);
    threshold.parameter().setLimits(-180.0f, 180.0f);
}

void Detector::process(const float* in, float* out, int n, const float* thresholdDb) noexcept {
    const float r = ratio.parameter().target();
    // A ratio at its upper limit is taken as infinite, so the output level is held at the
    // threshold.
    const bool hardLimit = r >= 99.9999f;
    const float inverseRatio = 1.0f / r;
    auto reduce = [&](float x, float t) {
        const float level = std::abs(x);
        // Returns 1 − output/input, where the output level is t·(level/t)^(1/r). With t = 1, level
        // 4 and r = 2, the output is 2 and the reduction is 0.5; the hard limit gives 0.75.
        if (!(level > t)) return 0.0f; // below the threshold (or NaN): no reduction
        if (hardLimit) return 1.0f - t / level;
        return 1.0f - t * std::pow(level / t, inverseRatio) / level;
    };
    if (thresholdDb) {
        for (int i = 0; i < n; ++i)
            out[i] = reduce(in[i], std::exp(thresholdDb[i] * kDbToNeper));
    } else {
        const float t = std::exp(threshold.parameter().target() * kDbToNeper);
        for (int i = 0; i < n; ++i)
            out[i] = reduce(in[i], t);
    }
}

void Detector::produce(wave::BasicBlock<float>& out, int n) noexcept {
    const wave::BasicBlock<float>& in = pullInput(0);
    float constant;
    const float* thresholds = valuesOf(threshold, constant);
    // Pulled so the ratio's generation is rendered, even though process reads only its target.
    ratio.pull();
    process(in.data(), out.data(), n, thresholds);
    out.setConstant(false);
}

// ---------------------------------------------------------------------------------------------------------
// PeakHold

PeakHold::PeakHold(wave::Environment* env)
    : wave::Filter(env), hold(env, 0.0f), sampleRate_(env->sampleRate()) {
    hold.parameter().setLimits(0.0f, kMaxHoldMs);
    sampleRateChanged(sampleRate_);
}

PeakHold::~PeakHold() = default;

void PeakHold::sampleRateChanged(float sampleRate) {
    sampleRate_ = sampleRate;
    // The ring is allocated here, sized for the longest hold plus 2, so process never allocates.
    // Setting holdMs_ to −1 forces a new window on the next process.
    ring_.assign(static_cast<std::size_t>(kMaxHoldMs * 0.001f * sampleRate) + 2, Peak{0, 0.0f});
    holdMs_ = -1.0f;
    size_ = 0;
}

void PeakHold::reset() noexcept {
    size_ = 0;
    head_ = 0;
}

void PeakHold::setWindow(int samples) noexcept {
    // Keeping the window two below the ring size leaves room for a full window of candidates plus
    // the new sample.
    window_ = std::clamp(samples, 0, static_cast<int>(ring_.size()) - 2);
    size_ = 0; // a new window starts empty
    head_ = 0;
}

void PeakHold::process(const float* in, float* out, int n) noexcept {
    const float ms = hold.parameter().target();
    if (ms != holdMs_) {
        holdMs_ = ms;
        // Milliseconds to samples, rounded: 10 ms at 48000 Hz gives 480.
        setWindow(static_cast<int>(ms * 0.001f * sampleRate_ + 0.5f));
    }
    const int capacity = static_cast<int>(ring_.size());
    for (int i = 0; i < n; ++i, ++time_) {
        const float x = std::abs(in[i]);
        // A window of 0 or 1 sample passes the magnitude straight through.
        if (window_ <= 1) {
            out[i] = x;
            continue;
        }
        // Older candidates not above the new sample can never be the maximum again.
        while (size_ > 0 && ring_[static_cast<std::size_t>((head_ + size_ - 1) % capacity)].value <= x)
            --size_;
        ring_[static_cast<std::size_t>((head_ + size_) % capacity)] = Peak{time_, x};
        ++size_;
        // Candidates that left the window (n − L, n].
        while (ring_[static_cast<std::size_t>(head_)].time <= time_ - window_) {
            head_ = (head_ + 1) % capacity;
            --size_;
        }
        out[i] = ring_[static_cast<std::size_t>(head_)].value;
    }
}

void PeakHold::produce(wave::BasicBlock<float>& out, int n) noexcept {
    const wave::BasicBlock<float>& in = pullInput(0);
    hold.pull();
    process(in.data(), out.data(), n);
    out.setConstant(false);
}

// ---------------------------------------------------------------------------------------------------------
// Capacitor

Capacitor::Capacitor(wave::Environment* env)
    : wave::Filter(env), attack(env, 0.0005f), release(env, 0.1f), sampleRate_(env->sampleRate()) {
    attack.parameter().setLimits(0.0f, 10.0f);
    release.parameter().setLimits(0.0f, 10.0f);
}

// The coefficient that covers 90 % of a step in `samples` samples, since (1 − c)^samples = 1/10.
// 0.1 s at 48000 Hz gives about 0.00048; a zero or tiny time gives 1, which follows the input at
// once.
double Capacitor::coefficient(double seconds, double sampleRate) noexcept {
    const double samples = seconds * sampleRate;
    if (!(samples > 1.1920929e-7)) return 1.0;
    return 1.0 - std::exp(-2.3025851 / samples);
}

void Capacitor::reset() noexcept {
    y_ = 0.0;
}

void Capacitor::process(const float* in, float* out, int n) noexcept {
    const double a = static_cast<double>(attack.parameter().target()) * sampleRate_;
    const double r = static_cast<double>(release.parameter().target()) * sampleRate_;
    // The keys are times in samples, so coefficients are recomputed only when a time or the rate
    // changes.
    if (a != attackKey_) {
        attackKey_ = a;
        attackCoefficient_ = coefficient(attack.parameter().target(), sampleRate_);
    }
    if (r != releaseKey_) {
        releaseKey_ = r;
        releaseCoefficient_ = coefficient(release.parameter().target(), sampleRate_);
    }
    double y = y_;
    for (int i = 0; i < n; ++i) {
        const double d = static_cast<double>(in[i]) - y;
        // Rises use the attack coefficient and falls use release; a fall smaller than about 1.2e-7
        // still counts as a rise.
        y += d * (d > -1.1920928955078125e-7 ? attackCoefficient_ : releaseCoefficient_);
        out[i] = static_cast<float>(y);
    }
    // A non-finite state is reset to 0 so it does not persist into later blocks.
    y_ = std::isfinite(y) ? y : 0.0;
}

void Capacitor::produce(wave::BasicBlock<float>& out, int n) noexcept {
    const wave::BasicBlock<float>& in = pullInput(0);
    attack.pull();
    release.pull();
    // When the state and the whole input are within 1e-9 of zero, the input block is passed as the
    // output and y_ is left as it was.
    if (std::abs(y_) <= 1e-9) {
        bool quiet = true;
        for (int i = 0; i < n && quiet; ++i)
            quiet = std::abs(in[i]) <= 1e-9f;
        if (quiet) {
            designate(in); // nothing to smooth: the (silent) input passes
            return;
        }
    }
    process(in.data(), out.data(), n);
    out.setConstant(false);
}
