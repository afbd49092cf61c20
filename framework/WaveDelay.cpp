/*
 * Implements the ring-buffer delay line. AbstractDelay sizes the ring and tracks the write
 * position and the count of samples written; Delay stores floats in it, writing whole blocks and
 * reading them back at whole or fractional delays. Sample indices count from the last reset, so a
 * sample's age is written_ minus its index, and anything never written or older than the ring
 * reads as zero. DelayFilter writes each pulled input block before reading its delayed output.
 */
#include "framework/WaveDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Check.h"

namespace wave {

AbstractDelay::AbstractDelay(Environment* env, int maxDelay)
    : Component(env), maxDelay_(std::max(maxDelay, 0)), maxBlockLength_(env ? env->maxBlockLength() : 256) {
    // Registering makes the environment call maxBlockSizeChanged; the free-standing constructor
    // below does not register.
    if (env) env->addListener(this);
}

AbstractDelay::AbstractDelay(int maxDelay, int maxBlockLength)
    : Component(nullptr), maxDelay_(std::max(maxDelay, 0)), maxBlockLength_(std::max(maxBlockLength, 1)) {}

AbstractDelay::~AbstractDelay() {
    if (environment()) environment()->removeListener(this);
}

// Computed in 64 bits so the sum cannot overflow; example maxDelay 1000, block 256: need 1257,
// size doubles from 4 to 2048.
uint32_t AbstractDelay::ringSizeFor(int maxDelay, int maxBlockLength) const noexcept {
    const uint64_t need = uint64_t(maxDelay) + uint64_t(maxBlockLength) + 1;
    uint64_t size = 4;
    while (size < need)
        size <<= 1;
    return static_cast<uint32_t>(size);
}

void AbstractDelay::setMaxDelay(int maxDelay) {
    maxDelay = std::max(maxDelay, 0);
    if (maxDelay == maxDelay_) return;
    maxDelay_ = maxDelay;
    // Keeping no samples and zeroing written_ clears the history.
    rebuild(ringSizeFor(maxDelay_, maxBlockLength_), 0);
    written_ = 0;
}

void AbstractDelay::maxBlockSizeChanged(int maxBlockLength) {
    maxBlockLength_ = maxBlockLength;
    const uint32_t size = ringSizeFor(maxDelay_, maxBlockLength_);
    if (size == mask_ + 1) return;
    // Only samples that actually exist are kept: at most the old ring size, then at most the new
    // size so the newest ones fit.
    const int64_t held = std::min<int64_t>(written_, int64_t{mask_} + 1);
    rebuild(size, static_cast<uint32_t>(std::min<int64_t>(held, size)));
}

Delay::Delay(Environment* env, int maxDelay) : AbstractDelay(env, maxDelay) {
    rebuild(ringSizeFor(maxDelay_, maxBlockLength_), 0);
}

Delay::Delay(int maxDelay, int maxBlockLength) : AbstractDelay(maxDelay, maxBlockLength) {
    rebuild(ringSizeFor(maxDelay_, maxBlockLength_), 0);
}

float Delay::sampleAt(int64_t index) const noexcept {
    const int64_t age = written_ - index; // 1 for the newest sample
    // Negative indices, indices not yet written and samples older than the ring all read as 0.
    if (index < 0 || age <= 0 || age > int64_t{mask_} + 1) return 0.0f;
    return ring_[(writePos_ - static_cast<uint32_t>(age)) & mask_];
}

void Delay::rebuild(uint32_t newSize, uint32_t keep) {
    AlignedBuffer<float> fresh(newSize);
    for (uint32_t j = 0; j < keep; ++j)
        fresh[j] = sampleAt(written_ - keep + j);
    ring_ = std::move(fresh);
    mask_ = newSize - 1;
    writePos_ = keep & mask_;
}

void Delay::write(const float* in, int n) noexcept {
    if (n <= 0) return;
    const uint32_t size = mask_ + 1;
    // Skipped samples are still counted in written_ so later indices stay correct.
    if (static_cast<uint32_t>(n) > size) { // only the newest samples fit
        in += n - static_cast<int>(size);
        written_ += n - static_cast<int>(size);
        n = static_cast<int>(size);
    }
    // The copy splits at the end of the ring; the second memcpy copies nothing when no wrap
    // occurs.
    const uint32_t first = std::min<uint32_t>(static_cast<uint32_t>(n), size - writePos_);
    std::memcpy(ring_.data() + writePos_, in, first * sizeof(float));
    std::memcpy(ring_.data(), in + first, (static_cast<uint32_t>(n) - first) * sizeof(float));
    writePos_ = (writePos_ + static_cast<uint32_t>(n)) & mask_;
    written_ += n;
}

void Delay::read(float* out, int n, int delay) const noexcept {
    delay = std::clamp(delay, 0, maxDelay_);
    VIREO_CHECK(n + delay <= static_cast<int>(mask_ + 1));
    // Absolute index of the first output sample; example written 1000, n 256, delay 100 gives 644.
    int64_t index = written_ - n - delay;
    int i = 0;
    for (; i < n && index < 0; ++i, ++index)
        out[i] = 0.0f; // never written
    if (i == n) return;
    uint32_t pos = (writePos_ - static_cast<uint32_t>(written_ - index)) & mask_;
    const uint32_t remaining = static_cast<uint32_t>(n - i);
    const uint32_t first = std::min(remaining, mask_ + 1 - pos);
    std::memcpy(out + i, ring_.data() + pos, first * sizeof(float));
    std::memcpy(out + i + first, ring_.data(), (remaining - first) * sizeof(float));
}

void Delay::readFractional(float* out, int n, const float* delays) const noexcept {
    const float maxD = static_cast<float>(maxDelay_);
    for (int i = 0; i < n; ++i) {
        float d = delays[i];
        d = d > 0.0f ? (d < maxD ? d : maxD) : 0.0f; // also maps NaN to 0
        const float whole = std::floor(d);
        const float frac = d - whole;
        // Example d = 2.25: whole 2, frac 0.25, b is one sample older than a, output a + 0.25 * (b
        // - a); a frac of 0 skips the second read.
        const int64_t index = written_ - n + i - static_cast<int64_t>(whole);
        const float a = sampleAt(index);
        const float b = frac > 0.0f ? sampleAt(index - 1) : 0.0f;
        out[i] = a + frac * (b - a);
    }
}

void Delay::reset() noexcept {
    // Nothing written means the ring is still zero, so the fill is skipped.
    if (written_ != 0) ring_.fill(0.0f);
    writePos_ = 0;
    written_ = 0;
}

DelayFilterBase::DelayFilterBase(Environment* env, int maxDelay)
    : FilterBase(env, 1), delay_(env, maxDelay) {}

DelayFilter::DelayFilter(Environment* env, int delay)
    : DelayFilterBase(env, std::max(delay, 0)), delaySamples_(std::max(delay, 0)) {}

void DelayFilter::setDelay(int delay) {
    delay = std::max(delay, 0);
    // Only a longer delay rebuilds the line; a shorter one keeps it and its history.
    if (delay > delay_.maxDelay()) delay_.setMaxDelay(delay);
    delaySamples_ = delay;
}

void DelayFilter::produce(BasicBlock<float>& out, int n) noexcept {
    const BasicBlock<float>& in = pullInput(0);
    // Writing comes first because delay 0 reads the block just written; it also runs at delay 0 so
    // a later longer delay finds history.
    delay_.write(in.data(), n);
    if (delaySamples_ == 0) {
        designate(in);
        return;
    }
    delay_.read(out.data(), n, delaySamples_);
    // A delayed block is not taken as constant even when the input was.
    out.setConstant(false);
}

} // namespace wave
