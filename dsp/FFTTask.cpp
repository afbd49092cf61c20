/*
 * Runs the linear-phase engine's transforms and spectral products as granular work. The two
 * transform tasks keep one Job and pass prepare, run and finish straight to the transform object's
 * begin, advance and complete, so their granule count is the transform's work units for the chosen
 * operation. The multiply task numbers granules partition-major (partition · groups + group). It
 * turns each run into one multiplyAccumulate call for each partition the run touches.
 */
#include "dsp/FFTTask.h"

#include <algorithm>

#include <emmintrin.h>

#include "base/Check.h"

// ---- FFTCalculateTask<float> ----

void FFTCalculateTask<float>::setTarget(float* data) noexcept {
    operation_ = FFT::Operation::Forward;
    data_ = data;
    low_ = high_ = nullptr;
}

void FFTCalculateTask<float>::setTarget(float* data, const float* low, const float* high) noexcept {
    operation_ = FFT::Operation::ForwardFromHalves;
    data_ = data;
    low_ = low;
    high_ = high;
}

void FFTCalculateTask<float>::prepare() noexcept {
    job_ = fft_->begin(operation_, data_, low_, high_);
}

// The transform's job carries its own progress and unpaid remainder, so only the count matters and
// the first index is not used.
void FFTCalculateTask<float>::run(std::int64_t, std::int64_t count) noexcept {
    fft_->advance(job_, count);
}

void FFTCalculateTask<float>::finish() noexcept {
    fft_->complete(job_);
}

// Zero granules when no transform or buffer is set, so an unconfigured task does no work.
std::int64_t FFTCalculateTask<float>::computeGranuleCount() noexcept {
    return fft_ && data_ ? fft_->workUnits(operation_) : 0;
}

// ---- FFTCalculateInverseTask<float> ----

void FFTCalculateInverseTask<float>::prepare() noexcept {
    job_ = fft_->begin(FFT::Operation::Inverse, data_);
}

void FFTCalculateInverseTask<float>::run(std::int64_t, std::int64_t count) noexcept {
    fft_->advance(job_, count);
}

void FFTCalculateInverseTask<float>::finish() noexcept {
    fft_->complete(job_);
}

std::int64_t FFTCalculateInverseTask<float>::computeGranuleCount() noexcept {
    return fft_ && data_ ? fft_->workUnits(FFT::Operation::Inverse) : 0;
}

// ---- FFTMultiplyTask<float> ----

FFTMultiplyTask<float>::FFTMultiplyTask() noexcept {
    setWeight(kUnitsPerGranule);
}

// groups_ is T/8 because the T/2 bins 0 … T/2 − 1 form groups of four, with the Nyquist bin going
// along in group 0. T = 16 gives half 8 and the groups 0–3 and 4–7.
void FFTMultiplyTask<float>::setLayout(int transformSize, int partitions) noexcept {
    VIREO_CHECK(transformSize >= 8);
    transformSize_ = transformSize;
    partitions_ = std::max(partitions, 1);
    groups_ = transformSize / 8;
}

void FFTMultiplyTask<float>::setInput(const float* ring, int newestSlot) noexcept {
    ring_ = ring;
    newest_ = newestSlot;
}

std::int64_t FFTMultiplyTask<float>::computeGranuleCount() noexcept {
    return ring_ && kernel_ && acc_ ? std::int64_t{partitions_} * groups_ : 0;
}

void FFTMultiplyTask<float>::run(std::int64_t first, std::int64_t count) noexcept {
    const int half = transformSize_ / 2;
    std::int64_t g = first;
    const std::int64_t end = first + count;
    // Example with groups 2 and partitions 3, first 1, count 3: g = 1 is partition 0, bins 4–7.
    // Then g = 2 is partition 1 with stop min(2, 0 + 2) = 2, so bins 0–7 go in one call. g = 4
    // ends the loop.
    while (g < end) {
        const int partition = static_cast<int>(g / groups_);
        const int group = static_cast<int>(g - std::int64_t{partition} * groups_);
        const int stop = static_cast<int>(std::min<std::int64_t>(groups_, group + (end - g)));
        // Partition i reads the input i slots older than the newest. One wrap is enough since
        // partition < partitions_: newest 1 with partition 3 of 4 gives slot 2.
        int slot = newest_ - partition;
        if (slot < 0) slot += partitions_;
        const float* x = ring_ + std::int64_t{slot} * transformSize_;
        const float* h = kernel_ + std::int64_t{partition} * transformSize_;
        // Partition 0 overwrites the accumulator, so for each group its granule must run before
        // the other partitions' granules of that group. Ascending runs give this through the
        // partition-major numbering.
        multiplyAccumulate(acc_, x, h, half, group * 4, stop * 4, partition == 0);
        g += stop - group;
    }
}

// Split layout: real part of bin k at k, negated imaginary part at half + k. With s = −im, the product's
// real part is xr·hr − xs·hs and its negated imaginary part xr·hs + xs·hr. Index half holds the real
// Nyquist bin, so group 0 is done in scalar code.
void FFTMultiplyTask<float>::multiplyAccumulate(float* acc, const float* x, const float* h, int half, int k0,
                                                int k1, bool overwrite) noexcept {
    int k = k0;
    // Group 0 is done here only when the range starts at bin 0. k0 and k1 must be multiples of
    // four with k1 ≤ half, because the vector loops run whole groups of four.
    if (k == 0 && k1 > 0) {
        float v[8];
        v[0] = x[0] * h[0];
        // acc[half] is the Nyquist bin, which is real, so it is a plain product like DC.
        v[4] = x[half] * h[half];
        for (int b = 1; b < 4; ++b) {
            const float xr = x[b], xs = x[half + b], hr = h[b], hs = h[half + b];
            v[b] = xr * hr - xs * hs;
            v[4 + b] = xr * hs + xs * hr;
        }
        for (int b = 0; b < 4; ++b) {
            if (overwrite) {
                acc[b] = v[b];
                acc[half + b] = v[4 + b];
            } else {
                acc[b] += v[b];
                acc[half + b] += v[4 + b];
            }
        }
        k = 4;
    }
    float* ar = acc;
    float* as = acc + half;
    const float* xs_ = x + half;
    const float* hs_ = h + half;
    // The overwrite test is taken once outside the loop, so each loop body has no branch.
    if (overwrite) {
        for (; k < k1; k += 4) {
            const __m128 xr = _mm_loadu_ps(x + k), xs = _mm_loadu_ps(xs_ + k);
            const __m128 hr = _mm_loadu_ps(h + k), hs = _mm_loadu_ps(hs_ + k);
            _mm_storeu_ps(ar + k, _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xs, hs)));
            _mm_storeu_ps(as + k, _mm_add_ps(_mm_mul_ps(xr, hs), _mm_mul_ps(xs, hr)));
        }
    } else {
        for (; k < k1; k += 4) {
            const __m128 xr = _mm_loadu_ps(x + k), xs = _mm_loadu_ps(xs_ + k);
            const __m128 hr = _mm_loadu_ps(h + k), hs = _mm_loadu_ps(hs_ + k);
            const __m128 re = _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xs, hs));
            const __m128 im = _mm_add_ps(_mm_mul_ps(xr, hs), _mm_mul_ps(xs, hr));
            _mm_storeu_ps(ar + k, _mm_add_ps(_mm_loadu_ps(ar + k), re));
            _mm_storeu_ps(as + k, _mm_add_ps(_mm_loadu_ps(as + k), im));
        }
    }
}
