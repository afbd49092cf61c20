#pragma once
// The kernel builder: turns a sampled frequency response into an FIR kernel of N taps.
//
// Bins k = 0 … N/2 of the response source (bin k at k·fs/N) are packed into a split spectrum, transformed
// back (unnormalised inverse FFT), rotated by N/2 and weighted by a periodic Hann window:
//   h[n] = x[(n + N/2) mod N] · (1/N) · w[n].
// The kernel's response is thus the source's response times a delay of N/2 samples, smoothed by the
// window. A zero-phase (real) response gives a linear-phase kernel, symmetric about N/2 (h[N/2 + j] =
// h[N/2 − j]); the neutral response gives a single tap of 1 at N/2.
//
// All three steps, and the partition transforms of the convolution kernel that follow, are granular tasks
// of the kernel's update sequence: a rebuild is spread over the blocks before its deadline (Convolver).
// The tasks run on the audio thread.

#include <cstdint>

#include "dsp/Convolver.h"
#include "dsp/DiscreteFrequencyResponseSource.h"
#include "dsp/FFT.h"

template <typename Sample> class FrequencyResponseKernel;

template <> class FrequencyResponseKernel<float> : public Convolver::Kernel<float> {
public:
    // Samples bins k = 0 … N/2 and packs them (real part at k, negated imaginary part at N/2 + k; bins 0
    // and N/2 real). One granule per bin; its weight is the source's cost per bin.
    class InitSpectrumTask : public GranularTask {
    public:
        explicit InitSpectrumTask(FrequencyResponseKernel<float>& kernel) noexcept : kernel_(kernel) {}
        void run(std::int64_t first, std::int64_t count) noexcept override;
        std::int64_t computeGranuleCount() noexcept override;

    private:
        FrequencyResponseKernel<float>& kernel_;
    };

    // The unnormalised inverse transform of the packed spectrum; granules are the transform's work units.
    class InverseFFTTask : public GranularTask {
    public:
        explicit InverseFFTTask(FrequencyResponseKernel<float>& kernel) noexcept : kernel_(kernel) {}
        void prepare() noexcept override;
        void run(std::int64_t first, std::int64_t count) noexcept override;
        void finish() noexcept override;
        std::int64_t computeGranuleCount() noexcept override;

    private:
        FrequencyResponseKernel<float>& kernel_;
        FFT::Job job_;
    };

    // Rotation by N/2, 1/N and the window, in place; one granule per pair of taps (n, n + N/2).
    class StoreResponseTask : public GranularTask {
    public:
        explicit StoreResponseTask(FrequencyResponseKernel<float>& kernel) noexcept : kernel_(kernel) {}
        void run(std::int64_t first, std::int64_t count) noexcept override;
        std::int64_t computeGranuleCount() noexcept override;

    private:
        FrequencyResponseKernel<float>& kernel_;
    };

    // kernelLength N (rounded up to a power of two): 512 for natural phase, m·K for linear phase; firstBlock:
    // the convolver's first block (64 or 1024). The source (not owned, may be null: neutral response) must
    // answer bins 0 … N/2 on a linear mapping from 0 Hz to fs/2 with N/2 intervals. Thread: main.
    FrequencyResponseKernel(int kernelLength, int firstBlock,
                            DiscreteFrequencyResponseSource* source = nullptr);
    ~FrequencyResponseKernel() override;

    // Assigns the source and starts a rebuild. Thread: audio (or main before processing starts).
    void setSource(DiscreteFrequencyResponseSource* source) noexcept;
    DiscreteFrequencyResponseSource* source() const noexcept { return source_; }
    // The source's response changed (any band or mode change): starts a rebuild. Thread: audio.
    void sourceChanged() noexcept { markChanged(); }
    // Work units per evaluated bin, so the rebuild is spread by its real cost (grows with the number of
    // bands the source multiplies). Thread: audio.
    void setSourceCost(std::int64_t unitsPerBin) noexcept { initSpectrum_.setWeight(unitsPerBin); }

    // Thread: any.
    const FFT& transform() const noexcept { return fft_; }
    std::size_t memoryBytes() const noexcept override;

private:
    FFT fft_;
    DiscreteFrequencyResponseSource* source_ = nullptr;
    InitSpectrumTask initSpectrum_;
    InverseFFTTask inverseFFT_;
    StoreResponseTask storeResponse_;
};
