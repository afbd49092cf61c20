/*
 * Smooths a float parameter toward its target one audio block at a time. set() clamps the value,
 * picks a start and a duration, and stores a linear ramp in double precision. The start is the
 * value on a ramp still running, or else the old target. advance() hands the next block's share of
 * the ramp to ramp_, once per environment generation. Callers take that record (renderRamp) or a
 * sample block filled from it (renderMoving). The block is written lazily through blockPending_.
 */
#include "dsp/FloatParameter.h"

#include <algorithm>
#include <cmath>

namespace {
// Absolute tolerance: set() ignores a new value within this of the target.
constexpr float kEpsilon = 1.1920929e-7f;

float fraction(float x) noexcept {
    return x - std::floor(x);
}
} // namespace

// The limits start at [0, 1], widened to include the initial value; initial 5 gives [0, 5].
FloatParameter::FloatParameter(wave::Environment* env, float initial)
    : wave::Component(env), min_(std::min(initial, 0.0f)), max_(std::max(initial, 1.0f)), target_(initial),
      block_(env) {
    block_.fillConstant(initial);
}

float FloatParameter::clampToLimits(float v) const noexcept {
    return v < min_ ? min_ : (v > max_ ? max_ : v);
}

void FloatParameter::setLimits(float minimum, float maximum) noexcept {
    if (!(minimum <= maximum)) return; // also refuses NaN limits
    noteChange();
    min_ = minimum;
    max_ = maximum;
    target_ = clampToLimits(target_);
    // Any ramp is dropped, and the next advance refills the block with the clamped target.
    remaining_ = 0;
    needsFill_ = true;
}

float FloatParameter::currentValue() const noexcept {
    if (remaining_ <= 0) return target_;
    // done_ counts samples already handed to blocks, so this is the value at the start of the next
    // block.
    return static_cast<float>(start_ + step_ * done_);
}

void FloatParameter::jump(float value) noexcept {
    if (std::isnan(value)) return;
    noteChange();
    target_ = clampToLimits(value);
    remaining_ = 0;
    needsFill_ = true;
}

void FloatParameter::set(float value, float timeMs) noexcept {
    if (std::isnan(value)) return;
    const float a = clampToLimits(value);
    // A value this close to the target leaves a running ramp and its timing untouched.
    if (std::fabs(a - target_) <= kEpsilon) return;
    noteChange();
    catchUp();

    wave::Environment* env = environment();
    // Rendered without a gap up to the start of the block about to be rendered (or further).
    const bool continuous = renderedTo_ >= 0 && renderedTo_ >= env->position();
    // A ramp stopped part-way restarts from where it is. After a gap, or with no ramp, it starts
    // from the old target.
    float start = (continuous && remaining_ > 0) ? currentValue() : target_;

    const float period = wrapPeriod.value();
    if (period > 0.0f) {
        // Move the start by whole periods so the ramp takes the shorter way round.
        float o = fraction(fraction(a / period) - fraction(start / period));
        // o is a's offset from start in periods, moved into (−0.5, 0.5]. Period 360, start 350, a
        // 10 gives o ≈ 0.056 and start 10 − 20 = −10 before clamping.
        if (o > 0.5f) o -= 1.0f;
        start = clampToLimits(a - o * period);
    }

    float t = 0.0f;
    // Without continuous rendering t stays 0, so the value jumps.
    if (continuous) {
        if (timeMs >= 0.0f) {
            t = timeMs;
        } else {
            const float span = max_ - min_;
            const float delta = span > 0.0f ? std::fabs(a - start) / span : 0.0f;
            const float x = std::max(0.3f - delta, 0.0f);
            const float shortest = shortestTime.value();
            // 11.111111 is 1/0.3². A move of 30 % of the range or more takes shortestTime, and a
            // zero move takes longestTime. A 15 % move takes shortest plus a quarter of the
            // difference.
            t = shortest + (longestTime.value() - shortest) * x * x * 11.111111f;
        }
    }
    const double samples = std::floor(double(t) * env->sampleRate() * 0.001);
    target_ = a;
    // Less than one sample, or a NaN count, makes the change immediate.
    if (!(samples >= 1.0)) {
        remaining_ = 0;
        needsFill_ = true;
        return;
    }
    length_ = samples > 1e9 ? 1000000000 : static_cast<int>(samples);
    start_ = start;
    // The step is kept in double so that start + step·done stays close over ramps of up to 10⁹
    // samples.
    step_ = (double(a) - double(start)) / length_;
    done_ = 0;
    remaining_ = length_;
}

bool FloatParameter::advance() noexcept {
    wave::Environment* env = environment();
    catchUp();
    if (renderedTo_ >= 0 && renderedGeneration_ == env->generation()) return false; // once per generation
    const int n = env->blockLength();
    ramp_.target = target_;
    if (remaining_ > 0) {
        const int k = std::min(n, remaining_);
        ramp_.start = start_;
        ramp_.step = step_;
        ramp_.done = done_;
        ramp_.count = k;
        // lands marks the block in which the ramp ends.
        ramp_.lands = remaining_ == k;
        done_ += k;
        remaining_ -= k;
        block_.setConstant(false);
        // needsFill_ makes the first steady block after the ramp refill with the target.
        // blockPending_ holds back writing the samples until renderMoving needs them.
        needsFill_ = true;
        blockPending_ = true;
    } else {
        ramp_.count = 0;
        if (needsFill_ || !block_.isConstant()) {
            block_.fillConstant(target_);
            needsFill_ = false;
        }
    }
    // set() compares renderedTo_ with the block position to decide whether a ramp can continue.
    renderedTo_ = env->position() + n;
    renderedGeneration_ = env->generation();
    return true;
}

void FloatParameter::writeRamp() noexcept {
    const int n = environment()->blockLength();
    const Ramp r = ramp_; // a copy the block's float stores cannot alias
    const int k = r.count;
    for (int i = 0; i < k; ++i)
        block_[static_cast<size_t>(i)] = r.onRamp(i);
    for (int i = k; i < n; ++i)
        block_[static_cast<size_t>(i)] = r.target;
    // onRamp may miss the target by rounding, so the last ramp sample is set to it.
    if (r.lands && k > 0) block_[static_cast<size_t>(k - 1)] = r.target; // land exactly
    blockPending_ = false;
}

const FloatParameter::ValueBlock& FloatParameter::renderMoving() noexcept {
    advance();
    // A block advanced earlier by renderRamp is still pending, so it is written here even when
    // advance refuses a second call in the same generation.
    if (blockPending_) writeRamp();
    return block_;
}

const FloatParameter::Ramp& FloatParameter::renderRamp() noexcept {
    float value;
    if (renderSteady(value)) {
        ramp_.count = 0;
        ramp_.target = value;
    } else {
        // Only the record is updated; the block stays pending until renderMoving.
        advance();
    }
    return ramp_;
}

void FloatParameter::reset() noexcept {
    noteChange();
    // target_ is kept, so the value snaps to it on the next advance.
    if (remaining_ > 0) {
        remaining_ = 0;
        needsFill_ = true;
    }
}
