/*
 * Chooses linear-phase sizes from resolution and sample rate, and builds engines whose config
 * reports the sizes the kernel actually got.
 */
#include "dsp/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>

#include "base/Check.h"

ConvolutionEngine::Config ConvolutionEngine::linearPhase(int resolution, double sampleRate) noexcept {
    static constexpr int kLengths[] = {4096, 8192, 16384, 32768, 131072};
    const int k = kLengths[std::clamp(resolution, 0, 4)];
    // A non-finite or non-positive rate counts as 44100 Hz.
    const double ratio = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate / 44100.0 : 1.0;
    const double r = std::round(ratio); // halves away from zero
    // For example, 96000 Hz gives ratio 2.18, so r = 2 and m = 2; 176400 Hz gives r = 4, so m = 4.
    const int m = r < 2.0 ? 1 : (r < 3.0 ? 2 : 4);
    return {m * k, 1024};
}

ConvolutionEngine::ConvolutionEngine(Config config, DiscreteFrequencyResponseSource* source)
    : config_(config), kernel_(config.kernelLength, config.firstBlock, source), convolver_(kernel_) {
    VIREO_MAIN_THREAD();
    // The builder rounds to its own sizes; report what was built.
    config_.kernelLength = kernel_.length();
    config_.firstBlock = kernel_.firstBlock();
}

ConvolutionEngine::~ConvolutionEngine() = default;
