/*
 * Measures a signal's level in two halves. On the audio thread, produce scans each block for its
 * extreme sample or magnitude, merges it with any unread pair, and publishes the result through
 * one atomic index over two slots. On the collecting thread, level() claims that pair by
 * exchanging the index to -1, and update runs the ballistics of the fast, peak-hold and maximum
 * records. The audio side sees the scan settings only through the atomics that updateDerived
 * writes, and every property or rate change reruns it. While nothing is handed over past the idle
 * time-out, collect feeds silence so the values keep falling.
 */
#include "analysis/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "base/Check.h"
#include "base/Platform.h"

namespace {
// Example: from 0x3FFFFFFF (odd, slot 1) the next index is 0x40000000 masked to 0, which selects
// slot 0 as an unmasked increment would.
constexpr int32_t kIndexMask = 0x3FFFFFFF; // keeps the hand-over index non-negative; parity survives the wrap
} // namespace

LevelMeter::LevelMeter(wave::Environment* env, std::unique_ptr<IntervalTimer> timer)
    : wave::FilterBase(env, 1), detectionMode(this, kMaximum), latchAboveZero(this, true),
      fastHoldTime(this, 0.05f), idleTimeout(this, 100.0f), inputDomain(this, LevelDomain::Linear),
      ceiling(this, 6.0f), floor(this, -90.0f), outputDomain(this, LevelDomain::Decibel),
      peakHoldTime(this, 2.0f), peakFallRate(this, 15.0f), fastFallRate(this, 150.0f),
      timer_(timer ? std::move(timer) : Platform::createStopwatch()) {
    // A null environment falls back to 44100 Hz. The order below matters: updateDerived needs the
    // rate and sets floorOut_, which resetBallistics and the previous floor then read.
    sampleRate_ = env ? env->sampleRate() : 44100.0f;
    updateDerived();
    resetBallistics();
    previousFloor_ = floorOut_;
    previousCeiling_ = ceiling.value();
    setActive(true);
}

LevelMeter::~LevelMeter() {
    setActive(false);
}

float LevelMeter::better(float a, float b) const noexcept {
    // When a is NaN both comparisons are false, so b is returned in either mode.
    return maximum() ? (a > b ? a : b) : (a < b ? a : b);
}

// ---------------------------------------------------------------------------------------------------------
// Derived values, resets, properties

void LevelMeter::updateDerived() {
    // Floor and ceiling are in dB, so the starting extreme is converted into the input's unit.
    // Example: a floor of -90 dB becomes 10^(-4.5) ≈ 3.16e-5 for linear input and its square,
    // 1e-9, for power input.
    const bool convert =
        inputDomain.value() != LevelDomain::Decibel && outputDomain.value() == LevelDomain::Decibel;
    auto toInput = [&](float db) -> float {
        if (!convert) return db;
        const float amplitude = std::pow(10.0f, db / 20.0f);
        return inputDomain.value() == LevelDomain::Power ? amplitude * amplitude : amplitude;
    };
    floorOut_ = floor.value();
    silenceIn_ = toInput(maximum() ? floor.value() : ceiling.value());
    // The scan starts at silence, so a block that never passes it hands over exactly silenceIn_,
    // and update recognises that value.
    initialExtreme_.store(toInput(maximum() ? floor.value() : ceiling.value()), std::memory_order_relaxed);
    scanMaximum_.store(maximum(), std::memory_order_relaxed);
    // Magnitudes are scanned only when linear input feeds a non-linear output; every other
    // combination compares signed values.
    scanMagnitude_.store(inputDomain.value() == LevelDomain::Linear &&
                             outputDomain.value() != LevelDomain::Linear,
                         std::memory_order_relaxed);

    const float rate = sampleRate_ > 0.0f ? sampleRate_ : 44100.0f;
    const float sign = maximum() ? -1.0f : 1.0f;
    // Holds become sample counts and fall rates become dB per sample. Example at 48000 Hz: a 2 s
    // peak hold is 96000 samples, and a fall of 15 dB/s is -0.0003125 per sample for maximum
    // detection.
    records_[0].hold = int64_t(std::max(fastHoldTime.value(), 0.0f) * rate);
    records_[1].hold = int64_t(std::max(peakHoldTime.value(), 0.0f) * rate);
    // Record 2 neither holds nor falls; update only ever raises it.
    records_[2].hold = 0;
    records_[0].fall = sign * fastFallRate.value() / rate;
    records_[1].fall = sign * peakFallRate.value() / rate;
    records_[2].fall = 0.0f;
}

void LevelMeter::resetBallistics() noexcept {
    const float rest = restValue();
    tracked_ = rest;
    // Counters restart and the fast value goes to rest; while latched, the peak hold and the
    // maximum keep their values. Records 3 and 4 return to their zero defaults.
    for (int r = 0; r < 3; ++r)
        records_[size_t(r)].counter = 0;
    records_[0].value = rest;
    if (!latched_) {
        records_[1].value = rest;
        records_[2].value = rest;
    }
    records_[3] = Record{};
    records_[4] = Record{};
}

void LevelMeter::reset() noexcept {
    // Audio thread: empty the hand-over; the ballistics belong to the collecting side.
    index_.store(-1, std::memory_order_release);
    // Emptying the index drops any unread pair, and collect acts on the request with its exchange
    // at its next call.
    resetRequested_.store(true, std::memory_order_release);
}

void LevelMeter::sampleRateChanged(float sampleRate) {
    // A zero, negative or non-finite rate keeps the previous one, but the derived values are
    // recomputed either way.
    if (sampleRate > 0.0f && std::isfinite(sampleRate)) sampleRate_ = sampleRate;
    updateDerived();
}

void LevelMeter::propertyChanged(AbstractProperty* which) {
    // Recomputing first lets the resets below use the new domain, floor and detection. The pending
    // pair is dropped because it was scanned with the old settings.
    updateDerived();
    if (which == &detectionMode || which == &inputDomain || which == &outputDomain) {
        index_.store(-1, std::memory_order_release);
        resetBallistics();
    } else if (which == &floor || which == &ceiling) {
        // If value 2 still equals the old rest value, nothing was measured since the last reset.
        // Otherwise the three values are clamped into the new range; example: raising the floor
        // from -90 to -60 moves a value at -75 up to -60.
        if (records_[2].value == (maximum() ? previousFloor_ : previousCeiling_)) {
            // Nothing measured since the last reset: start again at the new floor.
            index_.store(-1, std::memory_order_release);
            resetBallistics();
        } else {
            const float lo = std::min(floor.value(), ceiling.value());
            const float hi = std::max(floor.value(), ceiling.value());
            for (int r = 0; r < 3; ++r)
                records_[size_t(r)].value = std::clamp(records_[size_t(r)].value, lo, hi);
        }
    }
    // These are stored after the comparison above, so the next change compares against them.
    previousFloor_ = floorOut_;
    previousCeiling_ = ceiling.value();
}

void LevelMeter::firstReset() {
    records_[2].value = restValue();
    tracked_ = restValue();
    // Hold + 1 puts the counter beyond the hold, and update adds k before testing it, so the very
    // next update takes the falling branch. Value 0 is left as it is.
    records_[1].counter = records_[1].hold + 1;
    latched_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// Audio side

namespace {

// The most extreme of e and the n samples (or their magnitudes): four lanes at a time with the SSE2
// maximum and minimum, which keep the running value when a sample is NaN, like the scalar comparison.
float blockExtreme(const float* x, int n, float e, bool maximum, bool magnitude) noexcept {
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // The vector path runs only for at least 8 samples and covers whole groups of four. The 0 to 3
    // samples left go to the scalar loop; example: n = 10 scans 0 to 7 in lanes, then 8 and 9
    // singly.
    if (n >= 8) {
        // Clearing the sign bit gives |v|.
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        __m128 acc = _mm_set1_ps(e);
        for (; i + 4 <= n; i += 4) {
            __m128 v = _mm_loadu_ps(x + i);
            if (magnitude) v = _mm_and_ps(v, absMask);
            // The operand order carries the NaN rule: when either operand is NaN the instruction
            // returns the second, acc.
            acc = maximum ? _mm_max_ps(v, acc) : _mm_min_ps(v, acc);
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, acc);
        // Every lane started at e, so folding the four lanes into e loses nothing.
        for (float l : lanes)
            e = maximum ? (l > e ? l : e) : (l < e ? l : e);
    }
#endif
    for (; i < n; ++i) {
        const float v = magnitude ? std::fabs(x[i]) : x[i];
        e = maximum ? (v > e ? v : e) : (v < e ? v : e);
    }
    return e;
}

} // namespace

void LevelMeter::produce(wave::BasicBlock<float>& out, int n) noexcept {
    const wave::BasicBlock<float>& in = pullInput(0);
    designate(in);
    float e = initialExtreme_.load(std::memory_order_relaxed);
    const bool mx = scanMaximum_.load(std::memory_order_relaxed);
    const bool magnitude = scanMagnitude_.load(std::memory_order_relaxed);
    const float* x = in.data();
    // A constant block is scanned by its first sample only, while the hand-over still counts all n
    // samples.
    const int count = in.isConstant() ? std::min(n, 1) : n;
    e = blockExtreme(x, count, e, mx, magnitude);

    // d is the index last seen. With d = -1 the block goes alone into slot 0. With an unread pair
    // at d = 6 (slot 0), the merge is written to slot 1 as index 7. If collect empties the index
    // or the index moves on, compare_exchange_weak reloads d and the merge is redone.
    int32_t d = index_.load(std::memory_order_acquire);
    for (;;) {
        float extreme = e;
        int32_t samples = n;
        int32_t next = 0;
        if (d >= 0) {
            // An unread pair is waiting: merge this block into it.
            const Slot& unread = slots_[size_t(d & 1)];
            const float pe = unread.extreme.load(std::memory_order_relaxed);
            const int32_t pn = unread.count.load(std::memory_order_relaxed);
            extreme = mx ? (pe > extreme ? pe : extreme) : (pe < extreme ? pe : extreme);
            // Saturates instead of wrapping; example: pn = 2147483000 and n = 1024 give INT32_MAX.
            samples =
                pn > std::numeric_limits<int32_t>::max() - n ? std::numeric_limits<int32_t>::max() : pn + n;
            next = (d + 1) & kIndexMask;
        }
        Slot& slot = slots_[size_t(next & 1)];
        slot.extreme.store(extreme, std::memory_order_relaxed);
        slot.count.store(samples, std::memory_order_relaxed);
        // Release publishes the slot stores before the new index becomes visible.
        if (index_.compare_exchange_weak(d, next, std::memory_order_release, std::memory_order_acquire))
            return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Collecting side

float LevelMeter::level(int i) {
    VIREO_MAIN_THREAD();
    collect();
    // An index outside 0 to 4 answers the floor in the output domain.
    if (i >= 0 && i < 5) return records_[size_t(i)].value;
    return floorOut_;
}

void LevelMeter::collect() {
    // The audio thread's reset request is honoured before the index is read, so a pair handed over
    // after that reset is still applied.
    if (resetRequested_.exchange(false, std::memory_order_acq_rel)) resetBallistics();
    int32_t a = index_.load(std::memory_order_acquire);
    for (;;) {
        if (a < 0) {
            // Nothing new: after the idle time-out the meter falls as if silence had arrived.
            const uint32_t t = timer_->elapsed();
            // Silence is due once the elapsed milliseconds exceed the time-out, and on every later
            // idle call where any time has passed. update restarts the timer, so each feed covers
            // only the time since the previous one; example: 250 ms at 48000 Hz feeds 12000
            // samples.
            const bool due = float(t) > idleTimeout.value() || (idle_ && t > 0);
            if (due && (records_[0].value != restValue() || records_[1].value != restValue())) {
                update(silenceIn_, int64_t(double(sampleRate_) * double(t) / 1000.0));
                idle_ = true;
            }
            return;
        }
        const Slot& slot = slots_[size_t(a & 1)];
        const float e = slot.extreme.load(std::memory_order_relaxed);
        const int32_t k = slot.count.load(std::memory_order_relaxed);
        // The slot is read before it is claimed. If the exchange fails, the producer published a
        // newer index, so a is reloaded and the right slot is read again.
        if (index_.compare_exchange_weak(a, -1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            update(e, k);
            idle_ = false;
            return;
        }
    }
}

void LevelMeter::update(float x, int64_t k) {
    // Example: linear 0.5 gives 20·log10(0.5) ≈ -6.02 dB, and power 0.25 first becomes 0.5 by its
    // square root. Amplitudes up to 1e-10 map to kSilenceDb.
    if (inputDomain.value() != LevelDomain::Decibel && outputDomain.value() == LevelDomain::Decibel) {
        float a = std::fabs(x);
        if (inputDomain.value() == LevelDomain::Power) a = std::sqrt(a);
        // An infinite sample stays infinite here and ends at the ceiling below.
        if (a == a) x = a <= 1e-10f ? kSilenceDb : std::max(20.0f * std::log10(a), kSilenceDb);
        // Nothing above the block's starting extreme: exactly the floor, not its round trip through
        // the logarithm.
        if (maximum() && a <= silenceIn_) x = std::max(floorOut_, kSilenceDb);
    }
    const float rest = restValue();
    // A NaN becomes the rest value, so it cannot move any record.
    if (x != x) x = rest;
    const bool mx = maximum();
    const float lo = std::min(floorOut_, ceiling.value());
    const float hi = std::max(floorOut_, ceiling.value());
    // One second in samples: a collection longer than this counts as an absence.
    const int64_t second = int64_t(sampleRate_);
    auto beyond = [mx](float a, float b) { return mx ? a > b : a < b; }; // a more extreme than b

    for (int r = 0; r < 3; ++r) {
        Record& rec = records_[size_t(r)];
        rec.counter += k;
        // Only maximum detection with a positive ceiling can latch, and the flag is set before the
        // peak record computes mayFall.
        if (r == 1 && x > 0.0f && latchAboveZero.value() && mx && ceiling.value() > 0.0f) latched_ = true;
        const bool mayFall = r == 0 || (r == 1 && !latched_);
        float xr = x;
        if (k > second && mayFall) {
            // The collection covers more than a second: the collector was away; count it as silence.
            xr = rest;
            if (r == 1) tracked_ = rest;
        }
        // A more extreme input replaces the value, clamped to the range, and restarts the hold.
        if (beyond(xr, rec.value)) {
            rec.value = std::clamp(xr, lo, hi);
            rec.counter = 0;
        } else if (mayFall && rec.counter > rec.hold) {
            // A fall goes no further than the input. Example: value -10 dB falling -0.0003125 per
            // sample over 4800 samples would reach -11.5, but an input of -11 stops it at -11.
            const float fallen = rec.value + float(k) * rec.fall;
            float v = beyond(fallen, xr) ? fallen : xr;
            // If the tracked lower peak lies above where the fall would land, the value stops
            // there and a new hold begins.
            if (r == 1 && beyond(tracked_, v)) {
                // A lower peak arrived during the hold: stop there and hold it.
                v = tracked_;
                rec.counter = 0;
                tracked_ = rest;
            }
            rec.value = std::clamp(v, lo, hi);
        } else if (r == 1 && rec.counter > rec.hold / 2 && rec.counter < rec.hold) {
            tracked_ = beyond(xr, tracked_) ? xr : tracked_;
        }
    }
    // The idle feed measures its time from here.
    timer_->restart();
}
