/*
 * Copies each source's blocks into per-channel rings that share one write position, cutting them
 * into pieces that end at every hop boundary. At each boundary computeFrames windows the last n
 * ring samples, transforms them and folds their magnitudes into every output's spectrum. Output
 * locks forward to the analyzer's nested lock, and its outermost entry runs analyze(), which locks
 * all sources, applies a pending size request, copies the new blocks and unlocks the sources.
 */
#include "analysis/RealTimeFrequencyAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Check.h"
#include "base/Platform.h"

namespace {

// Doubles from lo and stops at the first value not below n or not below hi: n = 3000, lo = 16, hi
// = 8192 gives 4096, and any n up to lo gives lo.
int powerOfTwoAtLeast(int n, int lo, int hi) noexcept {
    int p = lo;
    while (p < n && p < hi)
        p <<= 1;
    return p;
}

// Samples beyond this magnitude are limited, and non-finite ones read as 0, so that no input can make
// a spectrum overflow or turn into NaN.
constexpr float kLargestSample = 1.0e6f;

void copySanitized(float* dst, const float* src, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        const float v = src[i];
        // NaN is the only value unequal to itself, so it becomes 0; every other value, infinities
        // included, is clamped to ±kLargestSample.
        dst[i] = v == v ? std::clamp(v, -kLargestSample, kLargestSample) : 0.0f;
    }
}

} // namespace

// requestedSize keeps the unrounded larger size, while allocated_ is rounded. Each ring, the work
// buffer and every magnitude array get allocated_ floats, which is enough for any n up to
// allocated_.
RealTimeFrequencyAnalyzer::RealTimeFrequencyAnalyzer(int sizeA, int sizeB,
                                                     std::unique_ptr<IntervalTimer> timer)
    : requestedSize(this, std::max(sizeA, sizeB)),
      allocated_(powerOfTwoAtLeast(std::max(sizeA, sizeB), kMinSize, FFT::kMaxSize)),
      transformSize_(allocated_), fft_(allocated_, FFT::WindowType::Kaiser, kWindowSideLobes),
      timer_(timer ? std::move(timer) : Platform::createStopwatch()) {
    for (auto& o : outputs_) {
        o = std::make_unique<SpectrumMeasurement>(*this);
        o->magnitudes_.assign(size_t(allocated_), 0.0f);
    }
    for (auto& r : rings_)
        r.assign(size_t(allocated_), 0.0f);
    work_.assign(size_t(allocated_), 0.0f);
}

RealTimeFrequencyAnalyzer::~RealTimeFrequencyAnalyzer() = default;

int RealTimeFrequencyAnalyzer::staleHistoryMilliseconds() const noexcept {
    // std::max keeps the base at 8192 samples or more, so the 20 ms floor is never reached; 16384
    // gives 16384000 / 44100 = 371 ms and a limit of 1113 ms.
    const int t = std::clamp(std::max(transformSize_, 8192) * 1000 / 44100, 20, 500);
    return 3 * t;
}

double RealTimeFrequencyAnalyzer::binFrequency(int k, double sampleRate) const noexcept {
    return double(k) * sampleRate / double(transformSize_);
}

void RealTimeFrequencyAnalyzer::lock() {
    VIREO_MAIN_THREAD();
    // Only the outermost lock analyses; nested locks just count, so reads under several output
    // locks share one analysis.
    if (lockCount_++ == 0) analyze();
}

void RealTimeFrequencyAnalyzer::unlock() {
    VIREO_CHECK(lockCount_ > 0);
    if (lockCount_ > 0) --lockCount_;
}

// Leaves the ring contents in place: with wrapped_ false, computeFrames reads only samples written
// after this point and zeros for the rest.
void RealTimeFrequencyAnalyzer::discardHistory() noexcept {
    writePosition_ = 0;
    wrapped_ = false;
    timer_->restart();
}

void RealTimeFrequencyAnalyzer::analyze() {
    // If any output lacks a source, nothing is analysed and no source is locked.
    for (const auto& o : outputs_)
        if (!o->source_) return;
    for (const auto& o : outputs_)
        o->source_->lock();

    const int n = powerOfTwoAtLeast(requestedSize.value(), kMinSize, allocated_);
    // A size change takes effect here, between analyses; the rings keep their samples, so the next
    // frames already see audio written before the change.
    if (n != fft_.size()) {
        fft_.resize(n);
        fft_.setWindow(FFT::WindowType::Kaiser, kWindowSideLobes);
        transformSize_ = fft_.size();
    }

    // The block format: every source should agree; one that does not (or has fewer blocks) reads zeros.
    int32_t blocks = 0, length = 0;
    for (const auto& o : outputs_) {
        const int32_t c = o->source_->blocksTaken();
        if (c > 0 && length == 0) length = o->source_->samplesPerBlock();
        blocks = std::max(blocks, c);
    }
    if (blocks >= 1 && length > 0) {
        if (timer_->elapsed() > uint32_t(staleHistoryMilliseconds())) discardHistory();
        const int hop = transformSize_ / 4;
        const int ringLength = allocated_;
        bool first = true;
        for (int32_t b = 0; b < blocks; ++b) {
            int32_t offset = 0;
            while (offset < length) {
                // Pieces end at hop boundaries: with hop = 1024, writePosition_ = 1000 and
                // 512-sample blocks, the first piece is 24 samples, a frame follows, then 488.
                // allocated_ is a power-of-two multiple of hop, so a piece never runs past the
                // ring's end.
                const int piece = std::min(length - offset, hop - writePosition_ % hop);
                for (int s = 0; s < kOutputs; ++s) {
                    IAudioSource* src = outputs_[size_t(s)]->source_;
                    // A source with fewer blocks than the largest count, or with another block
                    // length, gets zeros for that block, so all rings still advance together.
                    const bool usable = b < src->blocksTaken() && src->samplesPerBlock() == length;
                    const int channels = std::min(src->channelCount(), kChannels);
                    for (int c = 0; c < kChannels; ++c) {
                        float* dst = rings_[size_t(s * kChannels + c)].data() + writePosition_;
                        const float* from = usable && c < channels ? src->samples(b, c) : nullptr;
                        if (from)
                            copySanitized(dst, from + offset, piece);
                        else
                            std::memset(dst, 0, size_t(piece) * sizeof(float));
                    }
                }
                writePosition_ += piece;
                offset += piece;
                if (writePosition_ % hop == 0) {
                    computeFrames(first);
                    first = false;
                    if (writePosition_ >= ringLength) {
                        writePosition_ = 0;
                        wrapped_ = true;
                    }
                    // The stale-history clock thus measures time since the last computed frame,
                    // not since the last analysis.
                    timer_->restart();
                }
            }
        }
    }

    for (const auto& o : outputs_)
        o->source_->unlock();
}

void RealTimeFrequencyAnalyzer::computeFrames(bool first) noexcept {
    const int n = transformSize_;
    const int half = n / 2;
    const int ringLength = allocated_;
    const float* window = fft_.window();
    const float g = fft_.windowCorrection();
    float* w = work_.data();
    for (int s = 0; s < kOutputs; ++s) {
        SpectrumMeasurement& out = *outputs_[size_t(s)];
        ++out.frames_;
        const int channels = std::clamp(out.source_->channelCount(), 1, kChannels);
        float* mag = out.magnitudes_.data();
        for (int c = 0; c < channels; ++c) {
            const float* ring = rings_[size_t(s * kChannels + c)].data();
            // The last n samples ending at the write position, windowed while copying.
            const int end = writePosition_;
            if (end >= n) {
                const float* x = ring + (end - n);
                for (int i = 0; i < n; ++i)
                    w[i] = x[i] * window[i];
            } else {
                const int missing = n - end;
                // Example: n = 4096, allocated_ = 8192, end = 1024 gives missing = 3072, read from
                // ring[5120..8191] before ring[0..1023]; before the first wrap those 3072 samples
                // are zeros.
                if (wrapped_) {
                    const float* x = ring + (ringLength - missing);
                    for (int i = 0; i < missing; ++i)
                        w[i] = x[i] * window[i];
                } else {
                    std::memset(w, 0, size_t(missing) * sizeof(float));
                }
                for (int i = 0; i < end; ++i)
                    w[missing + i] = ring[i] * window[missing + i];
            }
            fft_.forward(w);
            // Split layout: real part of bin k at k, minus the imaginary part at n/2 + k.
            const bool write = first && c == 0;
            // Bins 0 and n/2 are single real values at w[0] and w[half]; the sign of the imaginary
            // parts does not matter because only their squares are used.
            const float m0 = std::fabs(w[0]) * g;
            const float mh = std::fabs(w[half]) * g;
            mag[0] = write ? m0 : std::max(mag[0], m0);
            mag[half] = write ? mh : std::max(mag[half], mh);
            const float* re = w;
            const float* im = w + half;
            if (write) {
                for (int k = 1; k < half; ++k)
                    mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) * g;
            } else {
                for (int k = 1; k < half; ++k)
                    mag[k] = std::max(mag[k], std::sqrt(re[k] * re[k] + im[k] * im[k]) * g);
            }
        }
    }
}
