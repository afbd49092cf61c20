/*
 * Builds an FIR kernel from a sampled frequency response with three granular tasks. They work in
 * place on the kernel's timeDomain_ buffer: bins are written into a packed spectrum, an inverse
 * FFT is run in steps, and then the halves are rotated, scaled and windowed. The constructor adds
 * them to the update sequence ahead of the partition tasks, so each rebuild produces the
 * time-domain taps before their partitions are transformed.
 */
#include "dsp/FrequencyResponseKernel.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {
// Default cost of one bin of the source in work units (a channel product of a few cached band responses).
constexpr std::int64_t kDefaultSourceCost = 8;
// Bins asked of the source per call, sized for the stack array in InitSpectrumTask::run.
constexpr int kBinChunk = 64;

// Smallest power of two not below n, starting at FFT::kMinSize and capped at kMaxSize. With
// kMinSize at or below 512, n = 600 gives 1024; n above kMaxSize gives kMaxSize.
int powerOfTwoLength(int n) {
    int p = FFT::kMinSize;
    while (p < n && p < FFT::kMaxSize)
        p <<= 1;
    return p;
}
} // namespace

FrequencyResponseKernel<float>::FrequencyResponseKernel(int kernelLength, int firstBlock,
                                                        DiscreteFrequencyResponseSource* source)
    : Convolver::Kernel<float>(powerOfTwoLength(kernelLength), firstBlock, DeferTasks{}),
      fft_(length(), FFT::WindowType::Hann, 60.0f), source_(source), initSpectrum_(*this), inverseFFT_(*this),
      storeResponse_(*this) {
    // Until setSourceCost is called, each bin counts as 8 work units.
    initSpectrum_.setWeight(kDefaultSourceCost);
    // Tasks run in the order added. The spectrum must be complete before the inverse transform
    // starts, and the transform must finish before the store pass.
    sequence_.add(&initSpectrum_);
    sequence_.add(&inverseFFT_);
    sequence_.add(&storeResponse_);
    addPartitionTasks();
    markChanged();
}

FrequencyResponseKernel<float>::~FrequencyResponseKernel() = default;

void FrequencyResponseKernel<float>::setSource(DiscreteFrequencyResponseSource* source) noexcept {
    source_ = source;
    markChanged();
}

std::size_t FrequencyResponseKernel<float>::memoryBytes() const noexcept {
    return Convolver::Kernel<float>::memoryBytes() + static_cast<std::size_t>(fft_.size()) * sizeof(float);
}

// ---- InitSpectrumTask ----

std::int64_t FrequencyResponseKernel<float>::InitSpectrumTask::computeGranuleCount() noexcept {
    // Bins 0 … N/2 inclusive: N = 512 gives 257 granules.
    return kernel_.length() / 2 + 1;
}

void FrequencyResponseKernel<float>::InitSpectrumTask::run(std::int64_t first, std::int64_t count) noexcept {
    const int half = kernel_.length() / 2;
    float* x = kernel_.timeDomain_.data();
    std::complex<float> v[kBinChunk];
    // Walks the granule range in chunks; first = 0, count = 257 gives chunks of 64, 64, 64, 64 and
    // 1.
    for (std::int64_t k0 = first; k0 < first + count; k0 += kBinChunk) {
        const int c = static_cast<int>(std::min<std::int64_t>(kBinChunk, first + count - k0));
        if (kernel_.source_)
            kernel_.source_->binResponses(static_cast<int>(k0), c, v);
        else
            std::fill(v, v + c, std::complex<float>(1.0f, 0.0f));
        for (int i = 0; i < c; ++i) {
            const int k = static_cast<int>(k0) + i;
            float re = v[i].real(), im = v[i].imag();
            // A broken response must not poison the kernel (and with it every later output sample).
            if (!std::isfinite(re) || !std::isfinite(im)) re = im = 0.0f;
            x[k] = re;
            // Bins 0 and N/2 keep only their real part (at x[0] and x[N/2]), so the imaginary
            // slots fill exactly N/2 + 1 … N − 1.
            if (k > 0 && k < half) x[half + k] = -im;
        }
    }
}

// ---- InverseFFTTask ----

std::int64_t FrequencyResponseKernel<float>::InverseFFTTask::computeGranuleCount() noexcept {
    return kernel_.fft_.workUnits(FFT::Operation::Inverse);
}

void FrequencyResponseKernel<float>::InverseFFTTask::prepare() noexcept {
    // Starts the in-place inverse job on timeDomain_ before the first granule; the job keeps its
    // own progress, so run ignores `first`.
    job_ = kernel_.fft_.begin(FFT::Operation::Inverse, kernel_.timeDomain_.data());
}

void FrequencyResponseKernel<float>::InverseFFTTask::run(std::int64_t, std::int64_t count) noexcept {
    kernel_.fft_.advance(job_, count);
}

void FrequencyResponseKernel<float>::InverseFFTTask::finish() noexcept {
    kernel_.fft_.complete(job_);
}

// ---- StoreResponseTask ----

std::int64_t FrequencyResponseKernel<float>::StoreResponseTask::computeGranuleCount() noexcept {
    return kernel_.length() / 2;
}

void FrequencyResponseKernel<float>::StoreResponseTask::run(std::int64_t first, std::int64_t count) noexcept {
    const int half = kernel_.length() / 2;
    float* x = kernel_.timeDomain_.data();
    const float* w = kernel_.fft_.window();
    const float scale = kernel_.fft_.inverseSize();
    for (std::int64_t n = first; n < first + count; ++n) {
        // Both taps are read before either is written, which lets the half swap (rotation by N/2)
        // happen in place. The window is indexed by the destination tap: for N = 512, tap 0 takes
        // x[256]·w[0]/512.
        const float a = x[n], b = x[n + half];
        x[n] = b * scale * w[n];
        x[n + half] = a * scale * w[n + half];
    }
}
