#pragma once
// Granular tasks of the linear-phase engine: a forward or inverse transform cut into work units, and the
// multiply-accumulate of a partitioned convolution (input spectra × kernel partition spectra).
//
// The owner points a task at its buffers before resetting the sequence that runs it; the task never
// allocates. Spectra are in the transform object's split layout (dsp/FFT.h).
// Thread: every member function runs on the audio thread (setters between runs; construction on main).

#include <cstdint>

#include "dsp/FFT.h"
#include "dsp/GranularTask.h"

template <typename Sample> class FFTCalculateTask;
template <typename Sample> class FFTCalculateInverseTask;
template <typename Sample> class FFTMultiplyTask;

// Forward real transform of a buffer, in place or gathered from two halves (a null half reads as zeros).
// Granules are the transform's work units.
template <> class FFTCalculateTask<float> : public GranularTask {
public:
    void setTransform(const FFT* fft) noexcept { fft_ = fft; }
    void setTarget(float* data) noexcept;
    void setTarget(float* data, const float* low, const float* high) noexcept;

    void prepare() noexcept override;
    void run(std::int64_t first, std::int64_t count) noexcept override;
    void finish() noexcept override;
    std::int64_t computeGranuleCount() noexcept override;

private:
    const FFT* fft_ = nullptr;
    FFT::Operation operation_ = FFT::Operation::Forward;
    float* data_ = nullptr;
    const float* low_ = nullptr;
    const float* high_ = nullptr;
    FFT::Job job_;
};

// Unnormalised inverse real transform of a buffer, in place.
template <> class FFTCalculateInverseTask<float> : public GranularTask {
public:
    void setTransform(const FFT* fft) noexcept { fft_ = fft; }
    void setTarget(float* data) noexcept { data_ = data; }

    void prepare() noexcept override;
    void run(std::int64_t first, std::int64_t count) noexcept override;
    void finish() noexcept override;
    std::int64_t computeGranuleCount() noexcept override;

private:
    const FFT* fft_ = nullptr;
    float* data_ = nullptr;
    FFT::Job job_;
};

// acc = Σ over partitions i of input[newest − i] · kernel[i] (complex products bin by bin, split layout; the
// first product overwrites, the others add). One granule is four bins of one partition.
template <> class FFTMultiplyTask<float> : public GranularTask {
public:
    // Work units per granule of four bins, on the transform's scale: about 2.5 ns when the spectra come
    // from memory, as they do for the long levels (bench/FFTBench.cpp compares the scales).
    static constexpr std::int64_t kUnitsPerGranule = 3;

    FFTMultiplyTask() noexcept;

    // Transform size T (≥ 8, bins 0 … T/2) and number of partitions.
    void setLayout(int transformSize, int partitions) noexcept;
    // Ring of `partitions` input spectra (slot s at s·T) and the slot holding the newest one.
    void setInput(const float* ring, int newestSlot) noexcept;
    // Kernel partition spectra, partition i at i·T.
    void setKernel(const float* spectra) noexcept { kernel_ = spectra; }
    void setOutput(float* acc) noexcept { acc_ = acc; }

    void run(std::int64_t first, std::int64_t count) noexcept override;
    std::int64_t computeGranuleCount() noexcept override;

    // acc (=|+=) x · h over bins [k0, k1) of a split spectrum with half size `half` (bins 0 and `half` are
    // real and share group 0). Exposed for the plain baseline convolution of the benchmarks. Thread: any.
    static void multiplyAccumulate(float* acc, const float* x, const float* h, int half, int k0, int k1,
                                   bool overwrite) noexcept;

private:
    int transformSize_ = 8;
    int partitions_ = 1;
    int groups_ = 1; // groups of four bins per partition
    const float* ring_ = nullptr;
    int newest_ = 0;
    const float* kernel_ = nullptr;
    float* acc_ = nullptr;
};
