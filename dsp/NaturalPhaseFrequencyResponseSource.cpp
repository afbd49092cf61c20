/*
 * Produces the natural-phase correction of one channel, bin by bin, as the product of its bands'
 * analog responses divided by the product of their biquad responses. Bins near a biquad null are
 * repaired from their neighbours. next is the single entry behind binResponse and binResponses: it
 * reuses a kept bin from the leader's table (or its own) when the design generation matches and
 * the bin was produced from the same previous value, and otherwise calls produce. produce reads
 * last_, the untapered value of the previous bin, so bins must come in ascending order. addBand,
 * clearBands and mapping changes bump the generation, which discards every kept bin at once.
 */
#include "dsp/NaturalPhaseFrequencyResponseSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kNearNull = 0.0001f;   // |Bq|² below this: the cascade is close to a null
constexpr float kDeepNull = 0.000001f; // ... and below this it is a true null
// Largest phase step between neighbouring bins, in radians, that is accepted without looking at
// the next bin; it is also the bound under which bin 0's neighbour counts as nearly real.
constexpr float kPhaseJump = 0.1f;     // rad
// Number of bins below the last one over which the phase is tapered to zero.
constexpr int kTaperBins = 8;

// |a − b| folded into [0, π].
float phaseDistance(float a, float b) noexcept {
    // Example: a = 3 and b = −3 give |a − b| = 6, which folds to 2π − 6 ≈ 0.28.
    float d = std::fmod(std::abs(a - b), 2.0f * std::numbers::pi_v<float>);
    if (d > std::numbers::pi_v<float>) d = 2.0f * std::numbers::pi_v<float> - d;
    return d;
}

} // namespace

NaturalPhaseFrequencyResponseSource::NaturalPhaseFrequencyResponseSource(Mapping& mapping)
    : DiscreteFrequencyResponseSource(mapping),
      kept_(static_cast<std::size_t>(std::max(mapping.binCount(), 0))) {}

bool NaturalPhaseFrequencyResponseSource::addBand(EQAnalogResponse* analog,
                                                  EQBiquadResponse* biquad) noexcept {
    // Refuses null pointers and a full list, leaving the list unchanged.
    if (count_ >= kMaxBands || !analog || !biquad) return false;
    analog_[static_cast<std::size_t>(count_)] = analog;
    biquad_[static_cast<std::size_t>(count_)] = biquad;
    ++count_;
    invalidate();
    return true;
}

bool NaturalPhaseFrequencyResponseSource::sameBands(
    const NaturalPhaseFrequencyResponseSource& other) const noexcept {
    // Compares pointers, not designs: lists match only when they hold the very same response
    // objects in the same order.
    return count_ == other.count_ &&
           std::equal(analog_.begin(), analog_.begin() + count_, other.analog_.begin()) &&
           std::equal(biquad_.begin(), biquad_.begin() + count_, other.biquad_.begin());
}

std::complex<float> NaturalPhaseFrequencyResponseSource::next(int bin) noexcept {
    // A follower reads and writes the leader's table but chains through its own last_. The kept
    // before value stops it from reusing a bin that was produced from a different previous value.
    NaturalPhaseFrequencyResponseSource& owner = leader_ ? *leader_ : *this;
    // Out-of-range bins bypass the table and are produced directly.
    if (bin < 0 || bin >= static_cast<int>(owner.kept_.size())) return produce(bin);
    Kept& k = owner.kept_[static_cast<std::size_t>(bin)];
    // A bin depends on the designs and on the value before it (bin 0 only on the designs).
    if (k.generation == owner.generation_ && (bin == 0 || k.before == last_)) {
        // Advances last_ exactly as produce would have, so the following bin's check sees the same
        // chain.
        last_ = k.after;
        return k.value;
    }
    const std::complex<float> before = last_;
    const std::complex<float> v = produce(bin);
    // produce has already moved last_ forward, so after records the untapered value this bin
    // leaves behind.
    k = Kept{v, before, last_, owner.generation_};
    return v;
}

NaturalPhaseFrequencyResponseSource::Raw NaturalPhaseFrequencyResponseSource::raw(int bin) const noexcept {
    // With no bands both products stay 1 and the ratio is 1.
    std::complex<float> a(1.0f, 0.0f), b(1.0f, 0.0f);
    for (int i = 0; i < count_; ++i) {
        a *= analog_[static_cast<std::size_t>(i)]->binResponse(bin);
        b *= biquad_[static_cast<std::size_t>(i)]->binResponse(bin);
    }
    // c is |Bq|². When it is exactly zero, or the ratio is not finite, the value falls back to the
    // previous bin's value.
    const float c = std::norm(b);
    Raw r{last_, c};
    if (c > 0.0f) r.value = a / b;
    if (!std::isfinite(r.value.real()) || !std::isfinite(r.value.imag())) r.value = last_;
    return r;
}

std::complex<float> NaturalPhaseFrequencyResponseSource::produce(int bin) noexcept {
    const int lastBin = mapping().binCount() - 1;
    // The last bin peeks at itself.
    const int next = std::min(bin + 1, lastBin);
    if (bin <= 0) {
        // Bin 0 is real: 1 unless the cascade nulls right above it and the ratio there is nearly real.
        const Raw n = raw(next);
        float v = 1.0f;
        // Example: next bin with |Bq|² = 5e-5 and ratio 2∠0.05 gives bin 0 = 2; a ratio phase of
        // 0.3 leaves it at 1.
        if (n.biquadPower < kNearNull && std::abs(std::arg(n.value)) < kPhaseJump) v = std::abs(n.value);
        last_ = {v, 0.0f};
        return last_;
    }
    const Raw r = raw(bin);
    std::complex<float> value = r.value;
    if (r.biquadPower < kNearNull) {
        const float m = std::norm(value), p = std::norm(last_);
        // A near-null ratio is kept when its power m is at most 1e4 and either both |Bq|² and m
        // exceed 1e-6, or m lies between 0.001·min(p, 1) and min(10·max(p, 1), 100). Example: p =
        // 1, |Bq|² = 1e-7 and m = 50 fail the upper bound of 10, so the previous value repeats.
        const bool plausible =
            m <= 10000.0f &&
            ((r.biquadPower > kDeepNull && m > kDeepNull) ||
             (m >= std::min(p, 1.0f) * 0.001f && m <= std::min(std::max(p, 1.0f) * 10.0f, 100.0f)));
        if (!plausible) {
            value = last_;
        } else {
            const float jump = phaseDistance(std::arg(value), std::arg(last_));
            if (jump > kPhaseJump) {
                // An isolated outlier: the next bin returns to within half the jump of the previous value.
                const float nextJump = phaseDistance(std::arg(raw(next).value), std::arg(last_));
                // Example: previous phase 0, this bin 0.5 and next bin 0.2. Since 0.2 < 0.25, this
                // bin repeats the previous value; a next bin at 0.3 would let the step stand.
                if (nextJump < 0.5f * jump) value = last_;
            }
        }
    }
    // last_ keeps the untapered value, so the taper of the final bins never feeds back into the
    // checks.
    last_ = value;
    const int r8 = bin - (lastBin - kTaperBins);
    if (r8 > 0) {
        // The phase is scaled by 1 − r8²/64, which reaches 0 at the last bin, and the magnitude is
        // untouched. Example: with lastBin 256, bin 252 has r8 = 4 and keeps 75% of its phase.
        const float f = 1.0f - static_cast<float>(r8 * r8) / static_cast<float>(kTaperBins * kTaperBins);
        return std::polar(std::abs(value), std::arg(value) * f);
    }
    return value;
}

std::complex<float> NaturalPhaseFrequencyResponseSource::binResponse(int bin) noexcept {
    return next(bin);
}

void NaturalPhaseFrequencyResponseSource::binResponses(int first, int count,
                                                       std::complex<float>* out) noexcept {
    for (int i = 0; i < count; ++i)
        out[i] = next(first + i);
}
