#pragma once
// What one latency mode of the equaliser needs beyond the band filters, for every channel at once: the
// bin mapping of the kernels (linear, 0 Hz to fs/2, one bin per transform bin) with its angular
// frequencies, the per-band responses sampled on those bins, one channel response source per channel and
// one ConvolutionEngine (kernel builder and convolver) per channel.
//
// - Natural Phase (kernel 512, first block 64): per band the analog response and the biquad response of
//   its sections; a channel's source is the natural-phase correction Π analog / Π biquad over the bands
//   acting on it, applied after the channel's biquads.
// - Linear Phase (kernel m·K, first block 1024): per band the analog squared magnitude; a channel's source
//   is the zero-phase √(g² · Π |H_b|²) with g the auto gain, so the kernel carries the auto gain.
//
// Everything here is allocated by the constructor, which therefore runs on the main thread; the processor
// hands a finished engine to the audio thread through a Handover. There the designs, band lists and the
// auto gain change without allocation, and each change rebuilds the affected kernels granularly.

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/ConvolutionEngine.h"
#include "dsp/DiscreteFrequencyResponseSource.h"
#include "dsp/EQBandResponse.h"
#include "dsp/NaturalPhaseFrequencyResponseSource.h"

class VireoModeEngine {
public:
    static constexpr int kBands = 24;
    static constexpr int kMaxChannels = 2;

    // What an engine is built for: processing mode (1 Natural Phase, 2 Linear Phase), resolution index
    // (0 "Low" .. 4 "Maximum"; always 0 for Natural Phase, which has one kernel size) and sample rate in Hz.
    struct Key {
        int mode = 0;
        int resolution = 0;
        float sampleRate = 0.0f;
        bool operator==(const Key&) const = default;
    };
    static Key keyFor(int mode, int resolution, float sampleRate) noexcept;
    // Kernel length and first block of a key (mode 0 has none: {0, 0}).
    static ConvolutionEngine::Config configFor(const Key& key) noexcept;

    // The linear-phase response of one channel: √(g² · Π |H_b|²) over its bands, zero phase.
    class LinearPhaseSource : public DiscreteFrequencyResponseSource {
    public:
        explicit LinearPhaseSource(Mapping& mapping) : DiscreteFrequencyResponseSource(mapping) {}
        void clearBands() noexcept { count_ = 0; }
        void addBand(EQMagnitudeResponse* band) noexcept;
        void setGain(float gain) noexcept { gain_ = gain; }
        std::complex<float> binResponse(int bin) noexcept override;
        void binResponses(int first, int count, std::complex<float>* out) noexcept override;

    private:
        std::array<EQMagnitudeResponse*, kBands> bands_{};
        int count_ = 0;
        float gain_ = 1.0f;
    };

    // Allocates everything for `channels` channels (1 or 2). Thread: main.
    VireoModeEngine(const Key& key, int channels);
    ~VireoModeEngine();
    VireoModeEngine(const VireoModeEngine&) = delete;
    VireoModeEngine& operator=(const VireoModeEngine&) = delete;

    const Key& key() const noexcept { return key_; }
    int channelCount() const noexcept { return channels_; }
    // Latency in samples: first block + kernel/2 (320 for Natural Phase, 1024 + m·K/2 for Linear Phase).
    int latency() const noexcept { return engines_[0]->latency(); }
    ConvolutionEngine& engine(int channel) noexcept { return *engines_[static_cast<std::size_t>(channel)]; }
    DiscreteFrequencyResponseSource& channelSource(int channel) noexcept;

    // Band b's analog design (radians per sample at this engine's rate). Channels whose bands include b
    // rebuild their kernels. Thread: audio (or main before posting).
    void setBandDesign(int band, const AnalogFilterPrototype& design) noexcept;
    // The bands acting on a channel (bit b for band b); a different set rebuilds the channel's kernel.
    void setChannelBands(int channel, std::uint32_t bands) noexcept;
    std::uint32_t channelBands(int channel) const noexcept {
        return masks_[static_cast<std::size_t>(channel)];
    }
    // The linear auto gain carried by linear-phase kernels (ignored by natural phase).
    void setAutoGain(float gain) noexcept;
    float autoGain() const noexcept { return autoGain_; }
    // Completes the pending kernels at once. Thread: main before posting (or audio).
    void buildNow() noexcept;

    // The processor's parameter values this engine was prepared with (filled by the processor on the
    // main thread; compared when the audio thread installs it).
    std::vector<float> preparedValues;

private:
    void refreshChannel(int channel) noexcept;

    Key key_;
    int channels_;
    int bins_;
    DiscreteFrequencyResponseSource::Mapping mapping_;
    std::vector<float> omega_;                    // ω of every bin, radians per sample
    std::vector<std::complex<double>> rotations_; // e^(−jω) of every bin
    std::array<std::unique_ptr<EQAnalogResponse>, kBands> analog_;
    std::array<std::unique_ptr<EQBiquadResponse>, kBands> biquad_;
    std::array<std::unique_ptr<EQMagnitudeResponse>, kBands> magnitude_;
    std::array<std::unique_ptr<NaturalPhaseFrequencyResponseSource>, kMaxChannels> natural_;
    std::array<std::unique_ptr<LinearPhaseSource>, kMaxChannels> linear_;
    std::array<std::unique_ptr<ConvolutionEngine>, kMaxChannels> engines_;
    std::array<std::uint32_t, kMaxChannels> masks_{};
    float autoGain_ = 1.0f;
};
