#pragma once
// Everything one channel needs for a latency mode: the kernel builder and its convolver, sized for one
// kernel length and first block, plus the hand-over that brings a newly built engine to the audio thread.
//
// An engine allocates only when it is built, so a change of processing mode, resolution or sample rate
// must build the new engine where allocation is allowed: on the main thread (or in activate) while the
// audio thread keeps processing with the old one, then hand it over lock-free. The audio thread takes it at
// a block start and gives the old engine back through the same hand-over; the main thread deletes it.
//
//     main:  handover.post(std::make_unique<ConvolutionEngine>(config, &channelSource));
//     audio: current = handover.exchange(current);   // at a block start
//     main:  handover.collect();                      // e.g. on the UI tick
//
// Latency of an engine: its convolver's first block plus half the kernel (the kernel is centred).

#include <cstddef>
#include <memory>

#include "dsp/Convolver.h"
#include "dsp/DiscreteFrequencyResponseSource.h"
#include "dsp/FrequencyResponseKernel.h"
#include "dsp/Handover.h"

class ConvolutionEngine {
public:
    struct Config {
        int kernelLength = 512; // N, a power of two
        int firstBlock = 64;    // B, the convolver's first block
        int latency() const noexcept { return firstBlock + kernelLength / 2; }
        bool operator==(const Config&) const = default;
    };

    // Natural phase: a 512-tap kernel, first block 64, 320 samples of latency at every sample rate.
    static Config naturalPhase() noexcept { return {512, 64}; }
    // Linear phase: N = m·K with K = 4096, 8192, 16384, 32768, 131072 for resolution 0 … 4 ("Low" …
    // "Maximum"; out-of-range values are limited) and m = 1, 2 or 4 for r = fs/44100 rounded half away from
    // zero below 2, equal to 2, or 3 and above; first block 1024.
    static Config linearPhase(int resolution, double sampleRate) noexcept;

    // Builds the kernel (all four spectrum sets, transforms and task lists) and its convolver. The source
    // (not owned; null = neutral) must outlive the engine. The first kernel is built by the first blocks
    // unless buildNow() is called. Thread: main.
    ConvolutionEngine(Config config, DiscreteFrequencyResponseSource* source);
    ~ConvolutionEngine();
    ConvolutionEngine(const ConvolutionEngine&) = delete;
    ConvolutionEngine& operator=(const ConvolutionEngine&) = delete;

    const Config& config() const noexcept { return config_; }
    int latency() const noexcept { return config_.latency(); }

    // Filters n samples (in may equal out). Thread: audio.
    void process(const float* in, float* out, int n) noexcept { convolver_.process(in, out, n); }
    // Clears the history (the kernel stays). Thread: audio.
    void reset() noexcept { convolver_.reset(); }
    // The source's response changed: rebuild the kernel over the next blocks. Thread: audio.
    void sourceChanged() noexcept { kernel_.sourceChanged(); }
    void setSource(DiscreteFrequencyResponseSource* source) noexcept { kernel_.setSource(source); }
    // Builds the pending kernel at once. Thread: main while the audio thread is stopped, or audio.
    void buildNow() noexcept { kernel_.buildNow(); }

    FrequencyResponseKernel<float>& kernel() noexcept { return kernel_; }
    Convolver& convolver() noexcept { return convolver_; }
    // Heap bytes of kernel and convolver (the process-wide FFT tables not counted).
    std::size_t memoryBytes() const noexcept { return kernel_.memoryBytes() + convolver_.memoryBytes(); }

    using Handover = ::Handover<ConvolutionEngine>;

private:
    Config config_;
    FrequencyResponseKernel<float> kernel_;
    Convolver convolver_;
};
