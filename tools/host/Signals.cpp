/*
 * Generates repeatable test signals into deinterleaved float buffers and measures their level.
 * Every generator starts from a zero-filled AudioBuffer and scales its samples by
 * dbToGain(levelDb), so any level at or below -999 dB yields silence. sine and logSweep write the
 * same sample to every channel, while noise seeds one SplitMix64 state per channel. gainToDb and
 * measure clamp at -999 dB, so silence is reported as a finite number rather than -inf.
 */
#include "tools/host/Signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

AudioBuffer::AudioBuffer(uint32_t channelCount, size_t frames, double rate)
    : sampleRate(rate), channels(channelCount, std::vector<float>(frames, 0.0f)) {}

namespace signals {

namespace {
constexpr double kSilenceDb = -999.0;

// SplitMix64: small, fast and the same sequence on every platform.
uint64_t nextRandom(uint64_t& state) noexcept {
    // The state advances by a fixed step on every call and the output is a mixed copy of it, so a
    // given starting state always yields the same sequence.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

double dbToGain(double db) noexcept {
    // Any level at or below -999 dB maps to an exact 0 gain; otherwise, e.g., -6 dB gives about
    // 0.501 and -20 dB gives 0.1.
    return db <= kSilenceDb ? 0.0 : std::pow(10.0, db / 20.0);
}

double gainToDb(double gain) noexcept {
    gain = std::fabs(gain);
    // The absolute value is taken first so negative samples measure like positive ones. Any result
    // below -999 dB, including a gain of 0, is reported as -999.
    return gain > 0.0 ? std::max(kSilenceDb, 20.0 * std::log10(gain)) : kSilenceDb;
}

AudioBuffer impulse(uint32_t channels, size_t frames, double rate, double levelDb) {
    AudioBuffer b(channels, frames, rate);
    // A zero-length buffer has no frame 0 to write, so it stays empty.
    if (frames > 0)
        for (auto& c : b.channels)
            c[0] = static_cast<float>(dbToGain(levelDb));
    return b;
}

AudioBuffer sine(uint32_t channels, size_t frames, double rate, double frequency, double levelDb) {
    AudioBuffer b(channels, frames, rate);
    const double amp = dbToGain(levelDb);
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    for (size_t n = 0; n < frames; ++n) {
        const float v = static_cast<float>(amp * std::sin(w * static_cast<double>(n)));
        for (auto& c : b.channels)
            c[n] = v;
    }
    return b;
}

AudioBuffer noise(uint32_t channels, size_t frames, double rate, double levelDb, uint64_t seed) {
    AudioBuffer b(channels, frames, rate);
    const double amp = dbToGain(levelDb);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        // Each channel starts from its own state derived from the seed and the channel index, so
        // channels differ from one another but repeat from run to run.
        uint64_t state = seed * 0x100000001B3ull + ch;
        for (size_t n = 0; n < frames; ++n) {
            // The top 53 bits times 2^-53 give a double in [0, 1); 2u - 1 maps that to [-1, 1),
            // which is then scaled by amp.
            const double u = static_cast<double>(nextRandom(state) >> 11) * 0x1.0p-53; // [0, 1)
            b.channels[ch][n] = static_cast<float>(amp * (2.0 * u - 1.0));
        }
    }
    return b;
}

AudioBuffer logSweep(uint32_t channels, size_t frames, double rate, double startHz, double endHz,
                     double levelDb) {
    AudioBuffer b(channels, frames, rate);
    // A non-positive edge frequency would put the logarithm out of range, so the buffer is
    // returned silent.
    if (frames == 0 || startHz <= 0.0 || endHz <= 0.0) return b;
    const double amp = dbToGain(levelDb);
    const double seconds = static_cast<double>(frames) / rate;
    const double ratio = std::log(endHz / startHz);
    for (size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        // Phase of an exponential sweep: 2π f0 T / ln(f1/f0) · (e^{t ln(f1/f0) / T} − 1).
        const double phase = std::fabs(ratio) < 1e-12 ? 2.0 * std::numbers::pi * startHz * t
                                                      : 2.0 * std::numbers::pi * startHz * seconds / ratio *
                                                            (std::exp(t * ratio / seconds) - 1.0);
        const float v = static_cast<float>(amp * std::sin(phase));
        for (auto& c : b.channels)
            c[n] = v;
    }
    return b;
}

LevelStats measure(const AudioBuffer& buffer) noexcept {
    double peak = 0.0, sum = 0.0;
    size_t count = 0;
    for (const auto& c : buffer.channels) {
        for (float s : c) {
            peak = std::max(peak, static_cast<double>(std::fabs(s)));
            sum += static_cast<double>(s) * s;
        }
        count += c.size();
    }
    LevelStats stats;
    stats.peakDb = gainToDb(peak);
    // RMS pools the squares of all channels; e.g. one channel at a constant 0.5 and one silent
    // channel give sqrt(0.125) ≈ 0.354, about -9 dB.
    stats.rmsDb = count ? gainToDb(std::sqrt(sum / static_cast<double>(count))) : kSilenceDb;
    return stats;
}

} // namespace signals
