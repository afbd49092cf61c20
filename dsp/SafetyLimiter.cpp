/*
 * Builds the limiter chain once in the constructor and runs it in two ways. process drives it
 * directly on caller buffers, in chunks no larger than the scratch buffer. produce pulls it as a
 * graph node fed through the input forwarder. Both turn the smoothed reduction into a gain of 1
 * minus the reduction.
 */
#include "dsp/SafetyLimiter.h"

#include <algorithm>

SafetyLimiter::SafetyLimiter(wave::Environment* env)
    : wave::Filter(env), input_(env), detector_(env), peak_(env), capacitor_(env),
      scratch_(static_cast<std::size_t>(wave::roundUpToFour(env->maxBlockLength())), 0.0f) {
    detector_.domain.assign(Detector::GainChangeDomain::LinearFraction);
    // A ratio of 100 makes the detector act as the hard limit.
    detector_.ratio.parameter().jump(100.0f);
    detector_.setInput(&input_);
    peak_.setInput(&detector_);
    capacitor_.setInput(&peak_);
    // Forward the initial settings.
    propertyChanged(&attackMs);
    propertyChanged(&holdMs);
    propertyChanged(&releaseMs);
    propertyChanged(&thresholdDb);
}

SafetyLimiter::~SafetyLimiter() = default;

void SafetyLimiter::propertyChanged(AbstractProperty* which) {
    // Settings apply at once (no ramps).
    if (which == &attackMs) {
        // Attack and release are given in ms and passed on in seconds; hold is passed on as is.
        capacitor_.attack.parameter().jump(attackMs.value() * 0.001f);
    } else if (which == &releaseMs) {
        capacitor_.release.parameter().jump(releaseMs.value() * 0.001f);
    } else if (which == &holdMs) {
        peak_.hold.parameter().jump(holdMs.value());
    } else if (which == &thresholdDb) {
        detector_.threshold.parameter().jump(thresholdDb.value());
    }
}

void SafetyLimiter::reset() noexcept {
    peak_.reset();
    capacitor_.reset();
}

void SafetyLimiter::process(const float* control, float* gain, int n) noexcept {
    // Example: with 512 scratch samples and n = 1200, the chunks are 512, 512 and 176. Because
    // each chunk reads control before writing gain, the two may alias.
    const int block = static_cast<int>(scratch_.size());
    for (int offset = 0; offset < n; offset += block) {
        const int m = std::min(block, n - offset);
        float* tmp = scratch_.data();
        detector_.process(control + offset, tmp, m);
        // The three stages run in place on the same scratch buffer.
        peak_.process(tmp, tmp, m);
        capacitor_.process(tmp, tmp, m);
        for (int i = 0; i < m; ++i)
            gain[offset + i] = 1.0f - tmp[i];
    }
}

void SafetyLimiter::produce(wave::BasicBlock<float>& out, int n) noexcept {
    // Points the forwarder at the current input every block, so the detector pulls whatever is
    // connected now.
    input_.setSource(input(0));
    const wave::BasicBlock<float>& reduction = capacitor_.pull();
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = 1.0f - reduction[static_cast<std::size_t>(i)];
    out.setConstant(false);
}
