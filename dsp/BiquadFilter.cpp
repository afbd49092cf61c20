/*
 * Implements a block-based biquad cascade filter node that can run alone, as a linked two-channel
 * pair, or as part of a chain whose filters are fused into shared cascade passes. Each block first
 * goes through beginBlock, which builds a schedule of coefficient segments and wet segments, may
 * start a crossfade and picks a Mode. Then execute or executePair runs the cascade, runs the
 * previous cascade during a crossfade, and mixes dry and wet. Last come advance and finishBlock,
 * which step the fade counters and keep the block-end coefficients for the next block. Layout
 * changes convert coefficients and section states in place, and chains of pairs can record a fused
 * pass that is at rest and replay it while nothing changes.
 */
#include "dsp/BiquadFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Check.h"

namespace {

using State = BiquadCascade::SectionState;
using Stage = BiquadCascade::Stage;

// Sizes the per-chain mode and flag arrays in chainBlock and chainPairBlock. Longer chains are
// split recursively: 150 filters run as 64, then the remaining 86 run as 64 and 22, each later
// pass working in place on the previous output.
constexpr int kMaxChain = 64; // filters handled per chain pass (longer chains run in passes)

// In-place buffers already hold the samples, and memcpy on identical overlapping ranges is
// undefined, so equal pointers skip the copy.
void copyIfDistinct(const float* in, float* out, int n) noexcept {
    if (in != out) std::memcpy(out, in, static_cast<std::size_t>(n) * sizeof(float));
}

// Dispatches one cascade pass to the BiquadCascade kernel for the given layout; null in1/out1
// means a single channel.
void runKernel(BiquadDesign::Layout layout, const Stage* stages, int count, const float* in0,
               const float* in1, float* out0, float* out1, int n) noexcept {
    // With no sections the cascade is an identity, so the input is copied; the second channel is
    // copied only when both of its pointers are given.
    if (count == 0) {
        copyIfDistinct(in0, out0, n);
        if (in1 && out1) copyIfDistinct(in1, out1, n);
        return;
    }
    if (layout == BiquadDesign::Layout::DirectForm) {
        BiquadCascade::processDirect(stages, count, in0, in1, out0, out1, n);
    } else {
        BiquadCascade::processStateVariable(stages, count, in0, in1, out0, out1, n);
    }
}

// The state-variable section as a linear system: s' = A·s + B·x, y = C·s + D·x (s = (s1, s2)).
struct LinearSection {
    // a is the 2×2 state matrix, b the input column, c the output row and d the direct
    // input-to-output term.
    double a[2][2], b[2], c[2], d;
};

// The section step is linear in (s1, s2, x), so evaluating one step on each unit vector yields the
// columns of A, B and the entries of C, D. sv[0] is g, sv[1] is k, and sv[2..4] weight the three
// outputs.
LinearSection stateVariableSystem(const double* sv) noexcept {
    const double g = sv[0], k = sv[1], mlp = sv[2], mbp = sv[3], mhp = sv[4];
    const double den = 1.0 + k * g;
    // A zero denominator gives dv = 0 instead of an infinity, so hp becomes 0 and the system stays
    // finite.
    const double dv = den != 0.0 ? 1.0 / den : 0.0;
    // One sample of the section: hp from input and state, then bp and lp by integrating with g; n1
    // and n2 are the next state and the return value is the weighted output.
    auto evaluate = [&](double s1, double s2, double x, double& n1, double& n2) {
        const double hp = (x - k * s1 - s2) * dv;
        const double bp = g * hp + s1;
        const double lp = g * bp + s2;
        n1 = bp + g * hp;
        n2 = lp + g * bp;
        return mhp * hp + mbp * bp + mlp * lp;
    };
    LinearSection m{};
    double n1, n2;
    // State (1, 0) with zero input gives the first column of A and the first entry of C.
    m.c[0] = evaluate(1, 0, 0, n1, n2);
    m.a[0][0] = n1;
    m.a[1][0] = n2;
    // State (0, 1) with zero input gives the second column of A and the second entry of C.
    m.c[1] = evaluate(0, 1, 0, n1, n2);
    m.a[0][1] = n1;
    m.a[1][1] = n2;
    // Zero state with unit input gives D and the column B.
    m.d = evaluate(0, 0, 1, n1, n2);
    m.b[0] = n1;
    m.b[1] = n2;
    return m;
}

// Solves the 2×2 system m·x = r by Cramer's rule. The determinant must exceed 1e-14 times the
// summed magnitudes of its two products; writing the test as !(… > …) also rejects NaN. For
// example, m = [[1, 2], [2, 4]] has det 0 and scale 8, so it returns false. A non-finite solution
// also returns false, and x is then partly written.
bool solve2(const double m[2][2], const double r[2], double x[2]) noexcept {
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double scale = std::abs(m[0][0] * m[1][1]) + std::abs(m[0][1] * m[1][0]);
    if (!(std::abs(det) > 1e-14 * scale) || !std::isfinite(det)) return false;
    x[0] = (r[0] * m[1][1] - m[0][1] * r[1]) / det;
    x[1] = (m[0][0] * r[1] - m[1][0] * r[0]) / det;
    return std::isfinite(x[0]) && std::isfinite(x[1]);
}

// Direct-form state (x₁, x₂, y₁, y₂) to the state-variable state that, fed x₂ then x₁, reproduces y₂ then
// y₁; x₁ and x₂ are kept.
void directStateToStateVariable(const double* sv, State& s) noexcept {
    // In this struct x1/x2 are the last two inputs (x1 the newest) and y1/y2 the last two outputs
    // on input; on return y1/y2 hold the state-variable state (s1, s2).
    const LinearSection m = stateVariableSystem(sv);
    // Unknown state S before x₂: y₂ = C·S + D·x₂ and y₁ = C·(A·S + B·x₂) + D·x₁.
    const double ca0 = m.c[0] * m.a[0][0] + m.c[1] * m.a[1][0];
    const double ca1 = m.c[0] * m.a[0][1] + m.c[1] * m.a[1][1];
    const double cb = m.c[0] * m.b[0] + m.c[1] * m.b[1];
    const double sys[2][2] = {{m.c[0], m.c[1]}, {ca0, ca1}};
    // Moves the known input terms to the right: C·S = y₂ − D·x₂ and C·A·S = y₁ − C·B·x₂ − D·x₁.
    const double rhs[2] = {s.y2 - m.d * s.x2, s.y1 - cb * s.x2 - m.d * s.x1};
    double start[2];
    // When the two outputs do not determine the state (C and C·A dependent), the state is set to
    // zero rather than to a non-finite value; x1 and x2 are left as they were.
    if (!solve2(sys, rhs, start)) {
        s.y1 = s.y2 = 0.0;
        return;
    }
    // Runs the system forward from S through x₂ and then x₁, which gives the state that follows
    // the newest sample, stored in y1/y2.
    double mid[2], end[2];
    for (int i = 0; i < 2; ++i)
        mid[i] = m.a[i][0] * start[0] + m.a[i][1] * start[1] + m.b[i] * s.x2;
    for (int i = 0; i < 2; ++i)
        end[i] = m.a[i][0] * mid[0] + m.a[i][1] * mid[1] + m.b[i] * s.x1;
    s.y1 = end[0];
    s.y2 = end[1];
}

// State-variable state to the direct-form state: y₁ and y₂ become the outputs of the last two samples,
// recomputed by running the section backwards from its state.
void stateVariableStateToDirect(const double* sv, State& s) noexcept {
    // On input y1/y2 hold the state-variable state after x₁; the section is stepped backwards by
    // inverting A twice to recover the two earlier states.
    const LinearSection m = stateVariableSystem(sv);
    double before1[2], before2[2];
    // The current state is A·before1 + B·x₁, so A·before1 = current − B·x₁.
    const double r1[2] = {s.y1 - m.b[0] * s.x1, s.y2 - m.b[1] * s.x1};
    // If A cannot be inverted, the outputs are zeroed instead of being reconstructed.
    if (!solve2(m.a, r1, before1)) {
        s.y1 = s.y2 = 0.0;
        return;
    }
    // One step further back: before1 = A·before2 + B·x₂.
    const double r2[2] = {before1[0] - m.b[0] * s.x2, before1[1] - m.b[1] * s.x2};
    if (!solve2(m.a, r2, before2)) {
        s.y1 = s.y2 = 0.0;
        return;
    }
    // The output for x₁ comes from the state before it, and likewise for x₂, so y1 ends as the
    // newest output and y2 as the older one.
    const double out1 = m.c[0] * before1[0] + m.c[1] * before1[1] + m.d * s.x1;
    const double out2 = m.c[0] * before2[0] + m.c[1] * before2[1] + m.d * s.x2;
    s.y1 = out1;
    s.y2 = out2;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Construction and settings

BiquadFilter::BiquadFilter(wave::Environment* env) : wave::Filter(env), sampleRate_(env->sampleRate()) {
    // Registering as a listener is what lets maxBlockSizeChanged and sampleRateChanged reach this
    // filter; the destructor removes it again.
    env->addListener(this);
    resizeBuffers(env->maxBlockLength());
    // At least 2 samples, so crossfadeLength_ / 2 is at least 1 and the crossfade scale 2 / length
    // stays finite.
    crossfadeLength_ = std::max(2, static_cast<int>(kCrossfadeSeconds * sampleRate_));
}

BiquadFilter::~BiquadFilter() {
    // Unlinking first clears the partner's pointer to this filter and, if a link is active, hands
    // the design over, before the filter is removed from the environment.
    unlink();
    environment()->removeListener(this);
}

void BiquadFilter::resizeBuffers(int maxBlock) {
    // Rounds up to a multiple of four with a minimum of 4. There are maxBlock_/4 + 2 segment
    // slots, so 256 gives 66 slots. Each slot has kSetSize doubles of copied coefficients, and
    // each section has switchesPerSection_ switch entries.
    maxBlock_ = std::max(wave::roundUpToFour(maxBlock), 4);
    const std::size_t segments = static_cast<std::size_t>(maxBlock_ / 4 + 2);
    scheduleCoefficients_.assign(segments * kSetSize, 0.0);
    segments_.assign(segments, Segment{0, nullptr, 0});
    wetSegments_.assign(segments, WetSegment{0, 1.0f});
    switchesPerSection_ = static_cast<int>(segments);
    switches_.assign(segments * kMaxSections, BiquadCascade::Switch{0, nullptr, nullptr});
    dry_.assign(static_cast<std::size_t>(maxBlock_), 0.0f);
    previousOut_.assign(static_cast<std::size_t>(maxBlock_), 0.0f);
}

void BiquadFilter::maxBlockSizeChanged(int maxBlockLength) {
    // The counter is noted before the buffers are resized, so rest records tied to the old change
    // count no longer match.
    noteChange();
    resizeBuffers(maxBlockLength);
}

void BiquadFilter::sampleRateChanged(float sampleRate) {
    noteChange();
    sampleRate_ = sampleRate;
    // The crossfade length follows the rate with the same 2-sample floor as in the constructor.
    crossfadeLength_ = std::max(2, static_cast<int>(kCrossfadeSeconds * sampleRate_));
}

void BiquadFilter::propertyChanged(AbstractProperty* which) {
    // Every property change is counted; only the enabled property starts a fade.
    noteChange();
    if (which != &enabled) return;
    const float target = enabled.value() ? 1.0f : 0.0f;
    fadeTarget_ = target;
    // Before the first processed block there is nothing audible to fade from, so the fade jumps to
    // its target.
    if (!processedOnce_) {
        fade_ = target;
        fadeRemaining_ = 0;
        return;
    }
    if (fade_ == target) {
        fadeRemaining_ = 0;
        return;
    }
    // The step is chosen so that `length` steps reach the target. For example, going from 0 to 1
    // over 480 samples gives a step of 1/480; mixChannel and advance snap to fadeTarget_ on the
    // last step, so rounding does not accumulate.
    const int length = std::max(1, static_cast<int>(std::floor(kEnableFadeSeconds * sampleRate_)));
    fadeStep_ = (target - fade_) / static_cast<float>(length);
    fadeRemaining_ = length;
}

void BiquadFilter::requestStructuralChange() noexcept {
    noteChange();
    // kInitial, which applies the next structure at once without a crossfade, is not downgraded
    // into a crossfade request.
    if (request_ != kInitial) request_ = kRequested;
}

// Clears the fade, the crossfade and all section states; kInitial lets the next block take its
// structure directly.
void BiquadFilter::reset() noexcept {
    noteChange();
    fade_ = fadeTarget_;
    fadeRemaining_ = 0;
    crossfadePosition_ = -1;
    request_ = kInitial;
    states_.fill(State{});
    previousStates_.fill(State{});
}

void BiquadFilter::setLayout(Layout layout) noexcept {
    if (layout == layout_) return;
    noteChange();
    // Conversion runs while layout_ still names the old layout.
    convertStates(layout);
    layout_ = layout;
    layoutChanged();
}

// For each section the coefficients are converted into `other`. The state conversion takes the
// state-variable coefficients: the converted ones when going to state-variable, the current ones
// when going to direct form. Only then are the coefficients overwritten.
void BiquadFilter::convertStates(Layout to) noexcept {
    // The current and (while crossfading) previous cascades continue without a step in the new layout.
    auto convert = [to](std::array<double, kSetSize>& set, int sections,
                        std::array<State, kMaxSections>& states) {
        for (int i = 0; i < sections; ++i) {
            double* c = set.data() + i * kCoefficients;
            double other[kCoefficients];
            State& s = states[static_cast<std::size_t>(i)];
            if (to == Layout::StateVariable) {
                BiquadDesign::directToStateVariable(c, other);
                directStateToStateVariable(other, s);
            } else {
                BiquadDesign::stateVariableToDirect(c, other);
                stateVariableStateToDirect(c, s);
            }
            std::memcpy(c, other, sizeof(other));
        }
    };
    convert(lastCoefficients_, lastSections_, states_);
    // The converted array no longer matches any versioned designer array, so version 0 forces
    // finishBlock to copy the next block's coefficients.
    lastVersion_ = 0;
    // The previous cascade is converted only while a crossfade still uses it.
    if (crossfadePosition_ >= 0) convert(previousCoefficients_, previousSections_, previousStates_);
}

// ---------------------------------------------------------------------------------------------------------
// Links

void BiquadFilter::link(BiquadFilter& partner, LinkMode mode) noexcept {
    // Self-links are ignored. Both filters leave any earlier pair first, so each filter belongs to
    // at most one pair, and LinkMode::None only dissolves the pairs.
    if (&partner == this) return;
    noteChange();
    partner.noteChange();
    unlink();
    partner.unlink();
    if (mode == LinkMode::None) return;
    partner_ = &partner;
    partner.partner_ = this;
    linkMode_ = partner.linkMode_ = mode;
}

void BiquadFilter::unlink() noexcept {
    if (!partner_) return;
    noteChange();
    partner_->noteChange();
    // An active link is suspended through its leader, so that in shared mode the follower takes
    // over the leader's design state.
    if (linkActive_) (leading_ ? this : partner_)->suspendLink();
    BiquadFilter* p = partner_;
    p->partner_ = nullptr;
    p->linkMode_ = LinkMode::None;
    partner_ = nullptr;
    linkMode_ = LinkMode::None;
}

// Returns whether the pair may run linked in this block. The pair is compatible when enabled,
// fade, fade counter and layout match. An active link survives only while compatible, and
// whichever filter this is called on becomes the leader. An inactive link starts only when both
// are fully on, with no crossfade and no pending structure request on either side.
bool BiquadFilter::updateLink() noexcept {
    BiquadFilter& p = *partner_;
    const bool compatible = enabled.value() == p.enabled.value() && fade_ == p.fade_ &&
                            fadeRemaining_ == p.fadeRemaining_ && layout_ == p.layout_;
    if (linkActive_) {
        if (!compatible) {
            (leading_ ? this : partner_)->suspendLink();
        } else if (!leading_) {
            // The other filter of the pair runs first in this block: it leads from now on.
            p.leading_ = false;
            leading_ = true;
            // In shared mode only the leader designs, so the new leader first takes over the
            // design of the former leader.
            if (linkMode_ == LinkMode::SharedSchedule) adoptDesign(p);
        }
    } else if (compatible && fade_ == 1.0f && fadeRemaining_ == 0 && crossfadePosition_ < 0 &&
               p.crossfadePosition_ < 0 && request_ != kRequested && p.request_ != kRequested) {
        linkActive_ = p.linkActive_ = true;
        leading_ = true;
        p.leading_ = false;
    }
    return linkActive_;
}

// Must be called on the leader. In shared mode the follower has not designed while linked, so it
// copies the leader's block-end coefficients, section count, previous cascade and crossfade
// position. Its lastVersion_ is zeroed because the copied array is its own.
void BiquadFilter::suspendLink() noexcept {
    BiquadFilter& p = *partner_;
    if (linkMode_ == LinkMode::SharedSchedule) {
        // The partner has not designed while linked: it continues from this filter's design.
        p.adoptDesign(*this);
        p.lastCoefficients_ = lastCoefficients_;
        p.lastVersion_ = 0;
        p.lastSections_ = lastSections_;
        p.designedOnce_ = designedOnce_;
        p.previousCoefficients_ = previousCoefficients_;
        p.previousSections_ = previousSections_;
        p.crossfadePosition_ = crossfadePosition_;
    }
    linkActive_ = p.linkActive_ = false;
    leading_ = p.leading_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// Schedule

void BiquadFilter::clearSchedule() noexcept {
    // Empties both schedules; the section count is fixed again by the next first segment.
    segmentCount_ = 0;
    wetCount_ = 0;
    scheduled_ = 0;
    wetScheduled_ = 0;
    scheduleSections_ = 0;
}

void BiquadFilter::scheduleCoefficients(int samples, const double* coefficients, int sections) noexcept {
    scheduleCoefficients(samples, coefficients, sections, 0);
}

// The first segment of a block fixes the section count, clamped to 0..kMaxSections, and later
// segments reuse it. A segment merges into the previous one when the slots are full, the nonzero
// version repeats, or the coefficients are equal; for example (32, A, v7) then (32, A, v7) gives
// one segment of 64. With version 0 the array is copied into this slot; otherwise the pointer is
// kept, so it must stay unchanged for the block.
void BiquadFilter::scheduleCoefficients(int samples, const double* coefficients, int sections,
                                        uint64_t version) noexcept {
    if (samples <= 0) return;
    if (segmentCount_ == 0) scheduleSections_ = std::clamp(sections, 0, kMaxSections);
    const int count = scheduleSections_ * kCoefficients;
    if (segmentCount_ > 0) {
        Segment& last = segments_[static_cast<std::size_t>(segmentCount_ - 1)];
        const bool full = segmentCount_ >= static_cast<int>(segments_.size());
        if (full || (version != 0 && version == last.version) ||
            std::equal(coefficients, coefficients + count, last.coefficients)) {
            last.samples += samples;
            scheduled_ += samples;
            return;
        }
    }
    const double* stored = coefficients;
    if (version == 0) {
        double* copy = &scheduleCoefficients_[static_cast<std::size_t>(segmentCount_ * kSetSize)];
        copySections(coefficients, scheduleSections_, copy);
        stored = copy;
    }
    segments_[static_cast<std::size_t>(segmentCount_++)] = Segment{samples, stored, version};
    scheduled_ += samples;
}

void BiquadFilter::scheduleWet(int samples, float wet) noexcept {
    if (samples <= 0) return;
    // The negated test also maps NaN to 0; values above 1 are clamped to 1.
    if (!(wet >= 0.0f)) wet = 0.0f;
    if (wet > 1.0f) wet = 1.0f;
    if (wetCount_ > 0) {
        WetSegment& last = wetSegments_[static_cast<std::size_t>(wetCount_ - 1)];
        // Equal wet values merge, and once every slot is used further samples extend the last
        // segment.
        if (last.wet == wet || wetCount_ >= static_cast<int>(wetSegments_.size())) {
            last.samples += samples;
            wetScheduled_ += samples;
            return;
        }
    }
    wetSegments_[static_cast<std::size_t>(wetCount_++)] = WetSegment{samples, wet};
    wetScheduled_ += samples;
}

// Makes both schedules cover exactly n samples. For example, with n = 256 and 200 samples
// scheduled, the last segment grows by 56. With no segment at all, the block runs on the last
// coefficients, or on 0 sections (identity) before any design.
void BiquadFilter::completeSchedule(int n) noexcept {
    // Whatever the design left unscheduled keeps the last values; a schedule may not run past the block.
    if (scheduled_ < n) {
        if (segmentCount_ > 0) {
            segments_[static_cast<std::size_t>(segmentCount_ - 1)].samples += n - scheduled_;
            scheduled_ = n;
        } else {
            scheduleCoefficients(n, lastCoefficients_.data(), designedOnce_ ? lastSections_ : 0);
        }
    }
    if (wetScheduled_ < n)
        scheduleWet(n - wetScheduled_,
                    wetCount_ > 0 ? wetSegments_[static_cast<std::size_t>(wetCount_ - 1)].wet : 1.0f);
    if (scheduled_ == n && wetScheduled_ == n) return;
    // Cuts the segment that reaches n and drops the rest: segments 200 and 100 with n = 256 become
    // 200 and 56.
    auto trim = [n](auto* segs, int& count) {
        int total = 0;
        for (int i = 0; i < count; ++i) {
            if (total + segs[i].samples >= n) {
                segs[i].samples = n - total;
                count = i + 1;
                return;
            }
            total += segs[i].samples;
        }
    };
    trim(segments_.data(), segmentCount_);
    trim(wetSegments_.data(), wetCount_);
}

// Replaces the design's schedule with one segment on the block-end coefficients; version 0 makes
// scheduleCoefficients copy them and take lastSections_ as the section count.
void BiquadFilter::freezeSchedule(int n) noexcept {
    segmentCount_ = 0;
    scheduled_ = 0;
    scheduleCoefficients(n, lastCoefficients_.data(), lastSections_);
}

// Steady means one segment, fully wet, fully enabled, no crossfade and direct form, so the cascade
// can run in place with no mix.
bool BiquadFilter::steady() const noexcept {
    return segmentCount_ == 1 && wetCount_ == 1 && wetSegments_[0].wet == 1.0f && fade_ == 1.0f &&
           fadeRemaining_ == 0 && crossfadePosition_ < 0 && layout_ == Layout::DirectForm;
}

// Like steady but with several segments; chains fuse these through coefficient switches instead of
// per-segment passes.
bool BiquadFilter::movingPlain() const noexcept {
    return segmentCount_ > 1 && wetCount_ == 1 && wetSegments_[0].wet == 1.0f && fade_ == 1.0f &&
           fadeRemaining_ == 0 && crossfadePosition_ < 0 && layout_ == Layout::DirectForm;
}

// For example, lastSections_ 2 and sections 4 zero states 2 and 3; before the first design every
// used section is zeroed.
void BiquadFilter::zeroNewSections(int sections) noexcept {
    // Sections that were not in use carry stale states from an earlier structure.
    const int from = designedOnce_ ? lastSections_ : 0;
    for (int i = from; i < sections; ++i)
        states_[static_cast<std::size_t>(i)] = State{};
}

// kInitial applies the new structure at once. A request without crossfade permission or without an
// earlier design is also applied at once. Otherwise the last block's cascade continues on copied
// states as the previous side.
void BiquadFilter::startCrossfadeIfRequested(int n) noexcept {
    crossfadeStarted_ = false;
    if (request_ == kInitial) {
        request_ = kSteady;
        return;
    }
    if (request_ != kRequested) return;
    if (!crossfadeAllowed_ || !designedOnce_) {
        request_ = kSteady;
        return;
    }
    if (crossfadePosition_ < 0) {
        // The cascade of the last block goes on, on copied states, as the previous side.
        previousCoefficients_ = lastCoefficients_;
        previousSections_ = lastSections_;
        previousStates_ = states_;
        crossfadePosition_ = 0;
        crossfadeStarted_ = true;
        request_ = kSteady;
    } else if (crossfadePosition_ < crossfadeLength_ / 2) {
        // Only the previous cascade is audible yet: hold it for another 50 ms.
        crossfadePosition_ = 0;
        request_ = kSteady;
    } else {
        // The new cascade is fading in: keep it on its coefficients until the fade ends, then start again.
        freezeSchedule(n);
    }
}

// ---------------------------------------------------------------------------------------------------------
// One block

BiquadFilter::Mode BiquadFilter::beginBlock(int n, bool designNow) noexcept {
    if (isOff()) {
        // Nothing of the filter is audible: structure changes apply at once when it comes back.
        if (request_ == kRequested) request_ = kInitial;
        crossfadePosition_ = -1;
        return Mode::Off;
    }
    float wet = 1.0f;
    if (designNow && designedOnce_ && request_ == kSteady && crossfadePosition_ < 0 &&
        designUnchanged(n, wet)) {
        // Nothing moved: the whole block runs on the coefficients of the end of the last block.
        segmentCount_ = 1;
        segments_[0] = Segment{n, lastCoefficients_.data(), lastVersion_};
        scheduleSections_ = lastSections_;
        scheduled_ = n;
        wetCount_ = 1;
        wetSegments_[0] = WetSegment{n, wet};
        wetScheduled_ = n;
    } else if (designNow) {
        clearSchedule();
        design(n);
        completeSchedule(n);
    }
    startCrossfadeIfRequested(n);
    zeroNewSections(scheduleSections_);
    // A block that is entirely dry only needs the fades and bookkeeping of PassThrough.
    if (wetCount_ == 1 && wetSegments_[0].wet == 0.0f) return Mode::PassThrough;
    return steady() ? Mode::Steady : Mode::General;
}

// Runs the current cascade over the block, one pass per run of unchanged coefficients. With
// separate schedules both channels are cut at the union of their boundaries: own segments 100 and
// 156 with partner segments 60 and 196 give passes of 60, 40 and 156.
void BiquadFilter::runCascade(BiquadFilter* p, const float* in0, const float* in1, float* out0, float* out1,
                              int n) noexcept {
    Stage stages[kMaxSections];
    const bool separate = p && linkMode_ == LinkMode::SeparateSchedules;
    int i0 = 0, i1 = 0; // segment index of either channel
    int left0 = segments_[0].samples;
    int left1 = separate ? p->segments_[0].samples : 0;
    for (int pos = 0; pos < n;) {
        int len = std::min(left0, n - pos);
        if (separate) len = std::min(len, left1);
        const double* c0 = segments_[static_cast<std::size_t>(i0)].coefficients;
        const double* c1 = separate ? p->segments_[static_cast<std::size_t>(i1)].coefficients : c0;
        for (int s = 0; s < scheduleSections_; ++s) {
            stages[s].coefficients0 = c0 + s * kCoefficients;
            stages[s].coefficients1 = c1 + s * kCoefficients;
            stages[s].state0 = &states_[static_cast<std::size_t>(s)];
            // A null partner leaves state1 null, which makes the kernel filter one channel.
            stages[s].state1 = p ? &p->states_[static_cast<std::size_t>(s)] : nullptr;
        }
        runKernel(layout_, stages, scheduleSections_, in0 + pos, p ? in1 + pos : nullptr, out0 + pos,
                  p ? out1 + pos : nullptr, len);
        pos += len;
        left0 -= len;
        if (left0 == 0 && i0 + 1 < segmentCount_) left0 = segments_[static_cast<std::size_t>(++i0)].samples;
        if (separate) {
            left1 -= len;
            if (left1 == 0 && i1 + 1 < p->segmentCount_)
                left1 = p->segments_[static_cast<std::size_t>(++i1)].samples;
        }
        if (len <= 0) break; // malformed schedule: never loop forever
    }
}

// The previous cascade has fixed coefficients and no schedule; its output goes to previousOut_,
// with channel 1 written into the partner's buffer.
void BiquadFilter::runPreviousCascade(BiquadFilter* p, const float* in0, const float* in1, int n) noexcept {
    Stage stages[kMaxSections];
    const bool separate = p && linkMode_ == LinkMode::SeparateSchedules;
    const double* c1 = separate ? p->previousCoefficients_.data() : previousCoefficients_.data();
    for (int s = 0; s < previousSections_; ++s) {
        stages[s].coefficients0 = previousCoefficients_.data() + s * kCoefficients;
        stages[s].coefficients1 = c1 + s * kCoefficients;
        stages[s].state0 = &previousStates_[static_cast<std::size_t>(s)];
        stages[s].state1 = p ? &p->previousStates_[static_cast<std::size_t>(s)] : nullptr;
    }
    runKernel(layout_, stages, previousSections_, in0, p ? in1 : nullptr, previousOut_.data(),
              p ? p->previousOut_.data() : nullptr, n);
}

// During a crossfade the factor is 0 until half the length, then rises linearly to 1: with a
// length of 4800, p = 2400 gives 0, 3600 gives 0.5 and 4800 or more gives 1. The dry/wet mix
// multiplies owner's wet segments, which belong to the leader for a shared follower, by this
// filter's own fade, stepped as in advance.
void BiquadFilter::mixChannel(const float* dry, float* out, int n, const BiquadFilter& owner) noexcept {
    if (crossfadePosition_ >= 0) {
        // 50 ms of the previous cascade alone, then a linear fade to the new one.
        const float* prev = previousOut_.data();
        const int length = crossfadeLength_;
        const float scale = 2.0f / static_cast<float>(length);
        for (int i = 0; i < n; ++i) {
            const int p = crossfadePosition_ + i;
            const float f = p >= length ? 1.0f : std::max(0.0f, static_cast<float>(p) * scale - 1.0f);
            out[i] = prev[i] + (out[i] - prev[i]) * f;
        }
    }
    const bool plain =
        owner.wetCount_ == 1 && owner.wetSegments_[0].wet == 1.0f && fade_ == 1.0f && fadeRemaining_ == 0;
    if (plain) return;
    float v = fade_;
    int remaining = fadeRemaining_;
    int i = 0;
    for (int s = 0; s < owner.wetCount_ && i < n; ++s) {
        const float w = owner.wetSegments_[static_cast<std::size_t>(s)].wet;
        const int end = std::min(n, i + owner.wetSegments_[static_cast<std::size_t>(s)].samples);
        for (; i < end; ++i) {
            out[i] = dry[i] + (out[i] - dry[i]) * (w * v);
            if (remaining > 0) {
                v += fadeStep_;
                if (--remaining == 0) v = fadeTarget_;
            }
        }
    }
}

// Must step over the same samples as mixChannel so the stored fade matches the last mixed value;
// the crossfade ends, at -1, once its length has passed.
void BiquadFilter::advance(int n) noexcept {
    // The same steps as mixChannel, so the fade continues exactly where the mix left it.
    for (int i = 0; i < n && fadeRemaining_ > 0; ++i) {
        fade_ += fadeStep_;
        if (--fadeRemaining_ == 0) fade_ = fadeTarget_;
    }
    if (crossfadePosition_ >= 0) {
        crossfadePosition_ += n;
        if (crossfadePosition_ >= crossfadeLength_) crossfadePosition_ = -1;
    }
}

// Keeps the coefficients of the schedule's last segment, and the owner's section count, as the
// start of the next block; a shared follower passes its leader as owner.
void BiquadFilter::finishBlock(const BiquadFilter& owner) noexcept {
    if (owner.segmentCount_ > 0) {
        const Segment& last = owner.segments_[static_cast<std::size_t>(owner.segmentCount_ - 1)];
        // A designer's unchanged array (same version) is already held: no copy.
        const bool held = last.version != 0 && last.version == lastVersion_ &&
                          lastSections_ == owner.scheduleSections_ &&
                          last.coefficients != lastCoefficients_.data();
        // A segment that already points at lastCoefficients_ needs no copy; a versioned segment
        // whose version is already held is skipped as well.
        if (!held && last.coefficients != lastCoefficients_.data()) {
            copySections(last.coefficients, owner.scheduleSections_, lastCoefficients_.data());
        }
        lastVersion_ = last.version;
    }
    lastSections_ = owner.scheduleSections_;
    designedOnce_ = true;
    processedOnce_ = true;
}

void BiquadFilter::execute(Mode mode, const float* in, float* out, int n) noexcept {
    switch (mode) {
    // Off changes neither fades nor the kept design, so it only copies.
    case Mode::Off:
        copyIfDistinct(in, out, n);
        processedOnce_ = true;
        return;
    case Mode::PassThrough:
        copyIfDistinct(in, out, n);
        advance(n);
        finishBlock(*this);
        return;
    case Mode::Steady:
        runCascade(nullptr, in, nullptr, out, nullptr, n);
        finishBlock(*this);
        return;
    case Mode::General:
        break;
    }
    const float* dry = in;
    // runCascade overwrites an in-place buffer, but the previous cascade and the mix still need
    // the input.
    if (in == out) {
        std::memcpy(dry_.data(), in, static_cast<std::size_t>(n) * sizeof(float));
        dry = dry_.data();
    }
    runCascade(nullptr, in, nullptr, out, nullptr, n);
    if (crossfadePosition_ >= 0) runPreviousCascade(nullptr, dry, nullptr, n);
    mixChannel(dry, out, n, *this);
    advance(n);
    finishBlock(*this);
}

void BiquadFilter::processBlock(const float* in, float* out, int n) noexcept {
    execute(beginBlock(n, true), in, out, n);
}

// Splits the call into chunks of at most maxBlock_, for which the buffers are sized: n = 1000 with
// maxBlock_ 256 runs 256, 256, 256 and 232.
void BiquadFilter::process(const float* in, float* out, int n) noexcept {
    for (int offset = 0; offset < n; offset += maxBlock_) {
        const int m = std::min(maxBlock_, n - offset);
        processBlock(in + offset, out + offset, m);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pairs

void BiquadFilter::beginPair(BiquadFilter& p, int n, Mode& m0, Mode& m1) noexcept {
    const bool shared = linkMode_ == LinkMode::SharedSchedule;
    if (shared) {
        // The follower's structure requests join the leader's; it does not design.
        if (p.request_ == kRequested && request_ != kInitial) request_ = kRequested;
        p.request_ = kSteady;
    }
    m0 = beginBlock(n, true);
    if (shared) {
        if (crossfadeStarted_) {
            p.previousStates_ = p.states_;
            p.previousCoefficients_ = previousCoefficients_;
        }
        p.crossfadePosition_ = crossfadePosition_;
        p.previousSections_ = previousSections_;
        p.zeroNewSections(scheduleSections_);
        m1 = m0 == Mode::Off ? (p.isOff() ? Mode::Off : Mode::PassThrough) : m0;
    } else {
        m1 = p.beginBlock(n, true);
    }
}

// Applies only to an active, leading, shared, fully enabled direct-form pair with no requests, no
// crossfades and equal section counts whose inputs are at rest. It then sets the unchanged
// schedule directly, skipping beginBlock and design.
bool BiquadFilter::beginPairAtRest(BiquadFilter& p, int n) noexcept {
    // Every condition under which updateLink() and beginPair() change nothing but the schedule.
    if (partner_ != &p || linkMode_ != LinkMode::SharedSchedule || !linkActive_ || !leading_) return false;
    if (!enabled.value() || !p.enabled.value() || fade_ != 1.0f || p.fade_ != 1.0f || fadeRemaining_ != 0 ||
        p.fadeRemaining_ != 0 || layout_ != Layout::DirectForm || p.layout_ != Layout::DirectForm) {
        return false;
    }
    if (request_ != kSteady || p.request_ != kSteady || crossfadePosition_ >= 0 ||
        p.crossfadePosition_ >= 0 || !designedOnce_ || !p.designedOnce_ || p.lastSections_ != lastSections_) {
        return false;
    }
    if (!inputsAtRest()) return false;
    // The design is unchanged: the schedule of beginBlock's unchanged path, with its wet factor.
    const float wet = wetSegments_[0].wet;
    // Only a fully wet block qualifies; any other wet value falls back to the normal path.
    if (wetCount_ != 1 || wet != 1.0f) return false;
    segmentCount_ = 1;
    segments_[0] = Segment{n, lastCoefficients_.data(), lastVersion_};
    scheduleSections_ = lastSections_;
    scheduled_ = n;
    wetSegments_[0] = WetSegment{n, wet};
    wetScheduled_ = n;
    crossfadeStarted_ = false;
    p.previousSections_ = previousSections_;
    return true;
}

// When neither channel filters, each executes alone, and a shared follower copies, advances and
// finishes from the leader. Separate schedules with differing section counts, or with only one
// channel filtering, run one channel after the other. Otherwise both channels run in one
// two-channel pass, followed by mixing and bookkeeping per channel.
void BiquadFilter::executePair(BiquadFilter& p, Mode m0, Mode m1, const float* in0, const float* in1,
                               float* out0, float* out1, int n) noexcept {
    const bool shared = linkMode_ == LinkMode::SharedSchedule;
    const bool filtering0 = m0 == Mode::Steady || m0 == Mode::General;
    const bool filtering1 = m1 == Mode::Steady || m1 == Mode::General;
    if (!filtering0 && !filtering1) {
        execute(m0, in0, out0, n);
        if (shared) {
            copyIfDistinct(in1, out1, n);
            p.advance(n);
            if (m1 != Mode::Off) p.finishBlock(*this);
            p.processedOnce_ = true;
        } else {
            p.execute(m1, in1, out1, n);
        }
        return;
    }
    if (!shared && (filtering0 != filtering1 || scheduleSections_ != p.scheduleSections_)) {
        // Separate schedules that cannot share a pass: one channel after the other.
        execute(m0, in0, out0, n);
        p.execute(m1, in1, out1, n);
        return;
    }
    const bool plain = m0 == Mode::Steady && m1 == Mode::Steady;
    const float* dry0 = in0;
    const float* dry1 = in1;
    // Two steady channels need no mix, so they skip the dry copies.
    if (!plain && in0 == out0) {
        std::memcpy(dry_.data(), in0, static_cast<std::size_t>(n) * sizeof(float));
        dry0 = dry_.data();
    }
    if (!plain && in1 == out1) {
        std::memcpy(p.dry_.data(), in1, static_cast<std::size_t>(n) * sizeof(float));
        dry1 = p.dry_.data();
    }
    runCascade(&p, in0, in1, out0, out1, n);
    if (!plain) {
        if (crossfadePosition_ >= 0) runPreviousCascade(&p, dry0, dry1, n);
        mixChannel(dry0, out0, n, *this);
        p.mixChannel(dry1, out1, n, shared ? *this : p);
    }
    advance(n);
    p.advance(n);
    finishBlock(*this);
    p.finishBlock(shared ? *this : p);
}

void BiquadFilter::processPairBlock(BiquadFilter& p, const float* in0, const float* in1, float* out0,
                                    float* out1, int n) noexcept {
    // Without an active link for this partner, both filters run as independent filters.
    if (partner_ != &p || linkMode_ == LinkMode::None || !updateLink()) {
        processBlock(in0, out0, n);
        p.processBlock(in1, out1, n);
        return;
    }
    Mode m0, m1;
    beginPair(p, n, m0, m1);
    executePair(p, m0, m1, in0, in1, out0, out1, n);
}

void BiquadFilter::processPair(const float* in0, const float* in1, float* out0, float* out1, int n) noexcept {
    // Both filters' buffers must fit each chunk, so the smaller maximum block is used.
    const int block = partner_ ? std::min(maxBlock_, partner_->maxBlock_) : maxBlock_;
    for (int offset = 0; offset < n; offset += block) {
        const int m = std::min(block, n - offset);
        if (partner_) {
            processPairBlock(*partner_, in0 + offset, in1 + offset, out0 + offset, out1 + offset, m);
        } else {
            processBlock(in0 + offset, out0 + offset, m);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Chains

namespace {
// Room for the stages of one fused pass, left uninitialised: zeroing all of it every block cost more than
// the bookkeeping of a chain at rest.
union StageScratch {
    StageScratch() noexcept {}
    BiquadCascade::Stage stages[BiquadFilter::kMaxFusedStages];
};
} // namespace

// Appends one stage per section at stages[count] and advances count. Separate-schedule pairs use
// only their first segment. A single or shared schedule with several segments gets switches at
// cumulative frames: segments 64, 64 and 128 give switches at 64 and 128 to the second and third
// coefficient sets. At most switchesPerSection_ switches are used.
void BiquadFilter::appendStages(Stage* stages, int& count, BiquadFilter* p) noexcept {
    const double* c0 = segments_[0].coefficients;
    const double* c1 = c0;
    if (p && linkMode_ == LinkMode::SeparateSchedules) c1 = p->segments_[0].coefficients;
    // A moving cascade (one schedule) switches coefficients at its segment boundaries.
    const int switches = segmentCount_ > 1 && (!p || linkMode_ == LinkMode::SharedSchedule)
                             ? std::min(segmentCount_ - 1, switchesPerSection_)
                             : 0;
    for (int s = 0; s < scheduleSections_; ++s) {
        Stage& st = stages[count++];
        st.coefficients0 = c0 + s * kCoefficients;
        st.coefficients1 = c1 + s * kCoefficients;
        st.state0 = &states_[static_cast<std::size_t>(s)];
        st.state1 = p ? &p->states_[static_cast<std::size_t>(s)] : nullptr;
        st.switches = nullptr;
        st.switchCount = 0;
        if (switches == 0) continue;
        BiquadCascade::Switch* sw = &switches_[static_cast<std::size_t>(s * switchesPerSection_)];
        int frame = 0;
        for (int j = 0; j < switches; ++j) {
            frame += segments_[static_cast<std::size_t>(j)].samples;
            const double* c = segments_[static_cast<std::size_t>(j + 1)].coefficients + s * kCoefficients;
            sw[j] = BiquadCascade::Switch{frame, c, c};
        }
        st.switches = sw;
        st.switchCount = switches;
    }
}

int BiquadFilter::commonBlock(BiquadFilter* const* filters, int count) noexcept {
    // The start value is returned unchanged when count is 0.
    int block = 1 << 30;
    for (int i = 0; i < count; ++i)
        block = std::min(block, filters[i]->maxBlock_);
    return block;
}

// Every filter begins its block first, so all designs are done before any audio runs. Steady or
// plainly moving filters are appended to one fused direct-form pass, which is flushed before it
// would exceed kMaxRunStages. Other filtering modes flush and then execute on the current signal.
void BiquadFilter::chainBlock(BiquadFilter* const* f, int count, const float* in, float* out,
                              int n) noexcept {
    Mode modes[kMaxChain];
    for (int i = 0; i < count; ++i)
        modes[i] = f[i]->beginBlock(n, true);
    StageScratch scratch; // appendStages sets every field of the stages it adds
    Stage* stages = scratch.stages;
    int pending = 0;
    const float* src = in;
    auto flush = [&] {
        if (pending == 0) return;
        // The first pass reads the input; every later stage works in place on out.
        BiquadCascade::processDirect(stages, pending, src, nullptr, out, nullptr, n);
        src = out;
        pending = 0;
    };
    for (int i = 0; i < count; ++i) {
        BiquadFilter& filter = *f[i];
        if (modes[i] == Mode::Steady || (modes[i] == Mode::General && filter.movingPlain())) {
            if (pending + filter.scheduleSections_ > kMaxRunStages) flush();
            filter.appendStages(stages, pending, nullptr);
            filter.advance(n);
            filter.finishBlock(filter);
        } else if (modes[i] == Mode::General) {
            flush();
            filter.execute(Mode::General, src, out, n);
            src = out;
        } else {
            // Off and PassThrough leave the signal unchanged, and with equal pointers their copy
            // writes nothing.
            filter.execute(modes[i], src, const_cast<float*>(src), n); // passes: no signal change
        }
    }
    flush();
    // Copies the input when no pass has written out.
    copyIfDistinct(src, out, n);
}

void BiquadFilter::processChain(BiquadFilter* const* filters, int count, const float* in, float* out,
                                int n) noexcept {
    if (count <= 0) {
        copyIfDistinct(in, out, n);
        return;
    }
    if (count > kMaxChain) {
        processChain(filters, kMaxChain, in, out, n);
        processChain(filters + kMaxChain, count - kMaxChain, out, out, n);
        return;
    }
    const int block = commonBlock(filters, count);
    for (int offset = 0; offset < n; offset += block) {
        const int m = std::min(block, n - offset);
        chainBlock(filters, count, in + offset, out + offset, m);
    }
}

// Each pair takes one of three routes: it is still at rest from an earlier block, it is newly
// found at rest, or it goes through linking or independent beginBlocks. allAtRest and allOff can
// only hold when a rest record is given. They decide whether this block's fused pass, or its
// all-off result, is recorded for reuse.
void BiquadFilter::chainPairBlock(BiquadFilter* const* f0, BiquadFilter* const* f1, int count,
                                  const float* in0, const float* in1, float* out0, float* out1, int n,
                                  RestRecord* rest) noexcept {
    Mode m0[kMaxChain], m1[kMaxChain];
    bool linked[kMaxChain], atRest[kMaxChain];
    bool allAtRest = rest != nullptr;
    bool allOff = rest != nullptr;
    for (int i = 0; i < count; ++i) {
        BiquadFilter& a = *f0[i];
        BiquadFilter& b = *f1[i];
        // The stored sum of both change counters and a first segment of n samples show that
        // nothing moved since the pair was found at rest, so its schedule is kept.
        if (a.pairRest_ && a.partner_ == &b && a.changes_ + b.changes_ == a.pairRestChanges_ &&
            a.segments_[0].samples == n) {
            // Still at rest since a block that found it so: that block's schedule stands.
            a.holdInputsAtRest();
            allOff = false;
            atRest[i] = linked[i] = true;
            m0[i] = m1[i] = Mode::Steady;
            continue;
        }
        atRest[i] = a.beginPairAtRest(b, n);
        a.pairRest_ = atRest[i];
        if (atRest[i]) {
            allOff = false;
            a.pairRestChanges_ = a.changes_ + b.changes_;
            linked[i] = true;
            m0[i] = m1[i] = Mode::Steady;
            continue;
        }
        allAtRest = false;
        linked[i] = a.partner_ == &b && a.linkMode_ != LinkMode::None && a.updateLink();
        if (linked[i]) {
            a.beginPair(b, n, m0[i], m1[i]);
        } else {
            m0[i] = a.beginBlock(n, true);
            m1[i] = b.beginBlock(n, true);
        }
        allOff = allOff && m0[i] == Mode::Off && m1[i] == Mode::Off;
    }
    // With every filter off nothing is at rest, and with an empty chain both flags stay set; the
    // all-off record takes precedence.
    if (allOff) allAtRest = false;
    StageScratch scratch; // appendStages sets every field of the stages it adds
    Stage* stages = scratch.stages;
    int pending = 0;
    const float* src0 = in0;
    const float* src1 = in1;
    auto flush = [&] {
        if (pending == 0) return;
        allAtRest = false; // more than one pass
        BiquadCascade::processDirect(stages, pending, src0, src1, out0, out1, n);
        src0 = out0;
        src1 = out1;
        pending = 0;
    };
    for (int i = 0; i < count; ++i) {
        BiquadFilter& a = *f0[i];
        BiquadFilter& b = *f1[i];
        // Steady pairs fuse when shared or with equal section counts. Moving pairs fuse only in
        // shared mode, with the follower fully enabled, in direct form and without a crossfade.
        const bool steadyPair =
            m0[i] == Mode::Steady && m1[i] == Mode::Steady &&
            (a.linkMode_ == LinkMode::SharedSchedule || a.scheduleSections_ == b.scheduleSections_);
        const bool movingPair = m0[i] == Mode::General && m1[i] == Mode::General &&
                                a.linkMode_ == LinkMode::SharedSchedule && a.movingPlain() &&
                                b.fade_ == 1.0f && b.fadeRemaining_ == 0 && b.crossfadePosition_ < 0 &&
                                b.layout_ == Layout::DirectForm;
        if (linked[i] && (steadyPair || movingPair)) {
            if (pending + a.scheduleSections_ > kMaxRunStages) flush();
            a.appendStages(stages, pending, &b);
            // A pair at rest has nothing to advance, and its block would end as the last one did.
            if (atRest[i]) continue;
            a.advance(n);
            b.advance(n);
            a.finishBlock(a);
            b.finishBlock(a.linkMode_ == LinkMode::SharedSchedule ? a : b);
            continue;
        }
        const bool changes0 = m0[i] == Mode::Steady || m0[i] == Mode::General;
        const bool changes1 = m1[i] == Mode::Steady || m1[i] == Mode::General;
        if (changes0 || changes1) flush();
        if (linked[i]) {
            // A channel that does not filter executes in place on its current source, so its
            // source pointer stays as it is.
            a.executePair(b, m0[i], m1[i], src0, src1, changes0 ? out0 : const_cast<float*>(src0),
                          changes1 ? out1 : const_cast<float*>(src1), n);
        } else {
            a.execute(m0[i], src0, changes0 ? out0 : const_cast<float*>(src0), n);
            b.execute(m1[i], src1, changes1 ? out1 : const_cast<float*>(src1), n);
        }
        if (changes0) src0 = out0;
        if (changes1) src1 = out1;
    }
    // allAtRest still being true means no flush happened, so every stage is in this single pending
    // pass. The stages point at the filters' block-end coefficients and states, so replaying them
    // continues the same filtering.
    if (allAtRest && pending > 0) {
        std::copy(stages, stages + pending, rest->stages.begin());
        rest->count = pending;
        rest->samples = n;
        rest->valid = true;
        rest->allOff = false;
    } else if (allOff && count > 0) {
        // Off filters leave the signal and themselves as they are, block after block (see beginBlock and
        // execute): while nothing changes, the next block is this one again.
        rest->count = 0;
        rest->samples = n;
        rest->valid = true;
        rest->allOff = true;
    }
    flush();
    copyIfDistinct(src0, out0, n);
    copyIfDistinct(src1, out1, n);
}

// The record is invalidated first and filled again only by chainPairBlock. Empty or overlong
// chains, and blocks longer than a filter's maximum block, use the blocked version without a
// record. A valid record is stamped with the environment's change count.
void BiquadFilter::processChainPair(BiquadFilter* const* filters0, BiquadFilter* const* filters1, int count,
                                    const float* in0, const float* in1, float* out0, float* out1, int n,
                                    RestRecord* rest) noexcept {
    rest->valid = false;
    if (count <= 0 || count > kMaxChain ||
        std::min(commonBlock(filters0, count), commonBlock(filters1, count)) < n) {
        processChainPair(filters0, filters1, count, in0, in1, out0, out1, n);
        return;
    }
    chainPairBlock(filters0, filters1, count, in0, in1, out0, out1, n, rest);
    if (rest->valid && count > 0) rest->changes = filters0[0]->environment()->changes();
}

// Works like processChain for two channels: chains longer than kMaxChain are split recursively and
// blocks are limited by the smaller maximum block of both chains.
void BiquadFilter::processChainPair(BiquadFilter* const* filters0, BiquadFilter* const* filters1, int count,
                                    const float* in0, const float* in1, float* out0, float* out1,
                                    int n) noexcept {
    if (count <= 0) {
        copyIfDistinct(in0, out0, n);
        copyIfDistinct(in1, out1, n);
        return;
    }
    if (count > kMaxChain) {
        processChainPair(filters0, filters1, kMaxChain, in0, in1, out0, out1, n);
        processChainPair(filters0 + kMaxChain, filters1 + kMaxChain, count - kMaxChain, out0, out1, out0,
                         out1, n);
        return;
    }
    const int block = std::min(commonBlock(filters0, count), commonBlock(filters1, count));
    for (int offset = 0; offset < n; offset += block) {
        const int m = std::min(block, n - offset);
        chainPairBlock(filters0, filters1, count, in0 + offset, in1 + offset, out0 + offset, out1 + offset,
                       m);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Graph

void BiquadFilter::produce(wave::BasicBlock<float>& out, int n) noexcept {
    wave::Environment* env = environment();
    if (computedByPartner_ == env->generation() + 1u) {
        computedByPartner_ = 0;
        return; // the partner filtered this channel in its pass
    }
    const wave::BasicBlock<float>& in = pullInput(0);
    out.setConstant(false);
    if (partner_ && linkMode_ != LinkMode::None && !partner_->isCurrent()) {
        BiquadFilter& p = *partner_;
        const wave::BasicBlock<float>& in1 = p.pullInput(0);
        wave::BasicBlock<float>& out1 = p.ownBlock();
        out1.setConstant(false);
        processPair(in.data(), in1.data(), out.data(), out1.data(), n);
        p.computedByPartner_ = env->generation() + 1u;
        return;
    }
    process(in.data(), out.data(), n);
}

// ---------------------------------------------------------------------------------------------------------
// BiquadFilterChain

BiquadFilterChain::BiquadFilterChain(wave::Environment* env) : wave::Filter(env) {}

// Releases the partner and detaches every filter from this chain's hold.
BiquadFilterChain::~BiquadFilterChain() {
    setPartner(nullptr);
    for (BiquadFilter* f : filters_)
        f->setRestHold(nullptr);
}

// Filters move to this chain's hold, and both rest records are dropped because their stages point
// into the previous filters.
void BiquadFilterChain::setFilters(std::vector<BiquadFilter*> filters) {
    for (BiquadFilter* f : filters_)
        f->setRestHold(nullptr);
    filters_ = std::move(filters);
    for (BiquadFilter* f : filters_)
        f->setRestHold(&hold_);
    rest_.valid = false;
    if (partner_) partner_->rest_.valid = false;
}

// Links symmetrically: the old partner forgets this chain, and the new partner's former partner is
// released.
void BiquadFilterChain::setPartner(BiquadFilterChain* partner) noexcept {
    if (partner_) partner_->partner_ = nullptr;
    partner_ = partner;
    rest_.valid = false;
    if (partner_) {
        if (partner_->partner_ && partner_->partner_ != this) partner_->partner_->partner_ = nullptr;
        partner_->partner_ = this;
    }
}

// A partner that processed both channels returns early, designating the input when it passed them
// untouched. With an equal-size partner the pair replays its all-off or at-rest record while the
// change count and the block length match, and otherwise processes and records afresh. Without
// such a partner the record is dropped and the chain runs alone.
void BiquadFilterChain::produce(wave::BasicBlock<float>& out, int n) noexcept {
    wave::Environment* env = environment();
    if (computedByPartner_ == env->generation() + 1u) {
        computedByPartner_ = 0;
        if (passedByPartner_) designate(pullInput(0));
        passedByPartner_ = false;
        return;
    }
    const wave::BasicBlock<float>& in = pullInput(0);
    out.setConstant(false);
    const int count = static_cast<int>(filters_.size());
    if (partner_ && !partner_->isCurrent() && static_cast<int>(partner_->filters_.size()) == count) {
        BiquadFilterChain& p = *partner_;
        const wave::BasicBlock<float>& in1 = p.pullInput(0);
        wave::BasicBlock<float>& out1 = p.ownBlock();
        out1.setConstant(false);
        const bool passes =
            rest_.valid && rest_.allOff && rest_.changes == env->changes() && rest_.samples == n;
        if (passes) {
            // Every filter was off and nothing changed since: both channels pass without a copy.
            designate(in);
        } else if (rest_.valid && rest_.changes == env->changes() && rest_.samples == n) {
            // Nothing changed since a block in which every pair was at rest: the same fused pass. The
            // filters' inputs are marked rendered at the first block of a run of such blocks; the hold's
            // clock carries them through the rest of the run.
            if (hold_.hold(env->generation(), env->position() + n)) {
                // Marking the filters' inputs keeps them consistent with the at-rest state that
                // the replayed stages assume.
                for (BiquadFilter* f : filters_)
                    f->holdInputsAtRest();
            }
            BiquadCascade::processDirect(rest_.stages.data(), rest_.count, in.data(), in1.data(), out.data(),
                                         out1.data(), n);
        } else {
            BiquadFilter::processChainPair(filters_.data(), p.filters_.data(), count, in.data(), in1.data(),
                                           out.data(), out1.data(), n, &rest_);
        }
        // passedByPartner_ tells the partner whether its output should simply designate its own
        // input.
        p.computedByPartner_ = env->generation() + 1u;
        p.passedByPartner_ = passes;
        return;
    }
    rest_.valid = false;
    BiquadFilter::processChain(filters_.data(), count, in.data(), out.data(), n);
}
