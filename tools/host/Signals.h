#pragma once
// Deinterleaved audio for the headless host, the test signals it feeds a plug-in, and level measurement.

#include <cstddef>
#include <cstdint>
#include <vector>

// Deinterleaved 32-bit float audio: channels[c][n]. Sample rate in Hz.
struct AudioBuffer {
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

    AudioBuffer() = default;
    AudioBuffer(uint32_t channelCount, size_t frames, double rate);

    uint32_t channelCount() const noexcept { return static_cast<uint32_t>(channels.size()); }
    size_t frames() const noexcept { return channels.empty() ? 0 : channels.front().size(); }
};

// Peak and RMS over all channels, in dBFS (-inf for digital silence, reported as -999).
struct LevelStats {
    double peakDb = -999.0;
    double rmsDb = -999.0;
};

namespace signals {

// dB to linear gain and back; -999 dB stands for silence.
double dbToGain(double db) noexcept;
double gainToDb(double gain) noexcept;

// One sample of amplitude dbToGain(levelDb) at frame 0, then zeros.
AudioBuffer impulse(uint32_t channels, size_t frames, double rate, double levelDb = 0.0);
// Sine of frequency Hz, starting at phase 0, identical on every channel.
AudioBuffer sine(uint32_t channels, size_t frames, double rate, double frequency, double levelDb);
// Uniform white noise with peak amplitude dbToGain(levelDb); each channel gets its own sequence from seed.
AudioBuffer noise(uint32_t channels, size_t frames, double rate, double levelDb, uint64_t seed = 1);
// Exponential (logarithmic) sine sweep from startHz to endHz over the whole length, same on every channel.
AudioBuffer logSweep(uint32_t channels, size_t frames, double rate, double startHz, double endHz,
                     double levelDb);

LevelStats measure(const AudioBuffer& buffer) noexcept;

} // namespace signals
