/*
 * Designs biquad coefficient sets for an EQ band from frequency (log2 Hz), gain (dB) and Q. The
 * inputs come either from the band's own parameter render ramps or from values and blocks passed
 * to setInputValues or setInputBlocks. design(n) runs once per block: it samples the inputs at
 * four-sample points and redesigns whenever frequency moves more than a tenth of an octave from
 * the last full design, or, at 32-sample points, when any value changed. It then schedules each
 * set with its wet level up to the next design point. Runs that share gain and Q are designed in
 * batches, and gain tracking interpolates across a 1 dB grid of designs. Each adopted set gets a
 * fresh version; adoptDesign copies a leader filter's state.
 */
#include "dsp/EQFilter.h"

#include "dsp/MagnitudeMatchedDesign.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr int kStep = 4;      // designs happen at multiples of four samples
constexpr int kSlowStep = 32; // small changes are designed at multiples of 32 samples
// Frequency is in log2 Hz, so 0.1 is a tenth of an octave.
constexpr float kOctaveStep = 0.1f;
constexpr double kTwoPi = 6.283185307179586;

// Versions of designed coefficient sets: a filter number (from construction) in the upper 24 bits and a
// count of its designs below, so versions never repeat across filters (a linked partner never mistakes
// another filter's set for its own) and need no shared counter on the audio thread.
std::atomic<uint64_t> nextFilterNumber{1};

// This is a process-wide switch for batched design. Relaxed ordering is used because it is only a
// flag read at each design.
std::atomic<bool> batching{true};

// For example, sanitize(NaN, 0, 15) gives 0 and sanitize(20, 0, 15) gives 15.
float sanitize(float v, float lo, float hi) noexcept {
    if (!(v >= lo)) return lo; // also NaN
    return v > hi ? hi : v;
}

} // namespace

// Frequency is log2 Hz, so the default 10 is 1024 Hz and the limits 0 … 15 span 1 Hz to 32768 Hz.
EQFilter::EQFilter(wave::Environment* env)
    : BiquadFilter(env), frequency(env, 10.0f), gain(env, 0.0f), q(env, 1.0f) {
    frequency.parameter().setLimits(0.0f, 15.0f);
    gain.parameter().setLimits(-30.0f, 30.0f);
    q.parameter().setLimits(0.025f, 40.0f);
    for (FloatParameterSource* input : {&frequency, &gain, &q})
        input->parameter().setChangeCounter(changeCounter());
    // The filter number is masked to 24 bits and shifted left by 40, leaving the low 40 bits for
    // the design count. For example, the third filter starts at 3 << 40.
    versionBase_ = (nextFilterNumber.fetch_add(1, std::memory_order_relaxed) & 0xFFFFFF) << 40;
    // At 48000 Hz this is about 1.309e-4 radians per sample per Hz.
    radiansPerHz_ = kTwoPi / static_cast<double>(sampleRateHz());
}

EQFilter::~EQFilter() = default;

// From here on, design() reads these held values instead of the parameters. Clearing the block
// pointers makes the single values win over any earlier blocks.
void EQFilter::setInputValues(float log2Hz, float gainDb, float qValue) noexcept {
    noteChange();
    direct_ = true;
    directF_ = log2Hz;
    directG_ = gainDb;
    directQ_ = qValue;
    directBlockF_ = directBlockG_ = directBlockQ_ = nullptr;
}

// design() advances directOffset_ by each block length, so the arrays must stay valid until all of
// length has been read. A non-positive length leaves only the held values in use.
void EQFilter::setInputBlocks(const float* log2Hz, const float* gainDb, const float* qValue,
                              int length) noexcept {
    noteChange();
    direct_ = true;
    directBlockF_ = length > 0 ? log2Hz : nullptr;
    directBlockG_ = length > 0 ? gainDb : nullptr;
    directBlockQ_ = length > 0 ? qValue : nullptr;
    directOffset_ = 0;
    directLength_ = std::max(length, 0);
}

void EQFilter::setDesignBatching(bool on) noexcept {
    batching.store(on, std::memory_order_relaxed);
}

bool EQFilter::designBatching() noexcept {
    return batching.load(std::memory_order_relaxed);
}

// The rest shortcut and the gain grid are dropped. designed_ is kept, so the next block compares
// against the last design.
void EQFilter::reset() noexcept {
    BiquadFilter::reset();
    restValid_ = false;
    gridValid_ = false;
}

// A new rate changes ω for every frequency, so the next block must redesign fully.
void EQFilter::sampleRateChanged(float sampleRate) {
    BiquadFilter::sampleRateChanged(sampleRate);
    radiansPerHz_ = kTwoPi / static_cast<double>(sampleRateHz());
    designed_ = false;
    gridValid_ = false;
}

void EQFilter::propertyChanged(AbstractProperty* which) {
    noteChange();
    // Shape and slope can change the section layout, so they request a structural change;
    // calculation method and gain tracking only force a redesign.
    if (which == &shape || which == &slope) {
        designed_ = false;
        gridValid_ = false;
        requestStructuralChange();
    } else if (which == &coefficientCalculation || which == &gainTracking) {
        designed_ = false;
        gridValid_ = false;
    } else {
        BiquadFilter::propertyChanged(which);
    }
}

void EQFilter::adoptDesign(const BiquadFilter& leader) noexcept {
    noteChange();
    restValid_ = false;
    // Only another EQFilter can be followed. For any other leader, designed_ is cleared so this
    // filter designs for itself next block.
    const auto* other = dynamic_cast<const EQFilter*>(&leader);
    if (!other) {
        designed_ = false;
        return;
    }
    prototype_ = other->prototype_;
    analogShape_ = other->analogShape_;
    analogSlope_ = other->analogSlope_;
    analogGain_ = other->analogGain_;
    analogQ_ = other->analogQ_;
    analogMethod_ = other->analogMethod_;
    analogValid_ = other->analogValid_;
    current_ = other->current_;
    gridLow_ = other->gridLow_;
    gridHigh_ = other->gridHigh_;
    gridLowGain_ = other->gridLowGain_;
    gridValid_ = other->gridValid_;
    sections_ = other->sections_;
    lastF_ = other->lastF_;
    lastG_ = other->lastG_;
    lastQ_ = other->lastQ_;
    lastDesignF_ = other->lastDesignF_;
    wet_ = other->wet_;
    designed_ = other->designed_;
    // The version comes from this filter's own base, so it never equals the leader's version even
    // though the coefficients match.
    version_ = nextVersion();
}

EQFilter::Input EQFilter::input(FloatParameterSource& source, const float* direct, float& directValue,
                                int n) noexcept {
    Input in;
    if (direct_) {
        // Block trace for length 256 with n = 128. The first call reads samples 0 … 127 and holds
        // sample 127. The second reads 128 … 255. After that the pointers are cleared and the held
        // sample 255 is used.
        if (direct && directOffset_ + n <= directLength_) {
            in.data = direct + directOffset_;
            directValue = direct[directOffset_ + n - 1]; // held once the block is used up
        } else {
            in.value = direct && directLength_ > 0 ? direct[directLength_ - 1] : directValue;
        }
        return in;
    }
    // The inputs are the band's own parameters, read at a few points only: their ramps are not written out.
    const FloatParameter::Ramp& ramp = source.parameter().renderRamp();
    // A block longer than the ramp falls back to the ramp's first value, so the ramp is never read
    // past its length.
    if (ramp.constant() || environment()->blockLength() < n) {
        in.value = ramp.at(0);
    } else {
        in.ramp = &ramp;
    }
    return in;
}

// Gain shapes fade in near 0 dB: |g| = 0.025 dB gives a wet level of 0.5, and 0 dB gives 0. Other
// shapes stay fully wet.
float EQFilter::wetFor(float gainDb) const noexcept {
    if (!AnalogFilterPrototype::usesGain(shape.value())) return 1.0f;
    const float a = std::abs(gainDb);
    return a < 0.05f ? 20.0f * a : 1.0f;
}

double EQFilter::omegaFor(float log2Hz) const noexcept {
    // Frequency is capped at 2^20 Hz before exp2 and floored at 1 Hz. For example, 10 gives 1024
    // Hz, which is ω ≈ 0.134 at 48 kHz.
    const double hz = std::max(std::exp2(static_cast<double>(std::min(log2Hz, 20.0f))), 1.0);
    return hz * radiansPerHz_;
}

float EQFilter::designGain(float gainDb) const noexcept {
    float g = sanitize(gainDb, -30.0f, 30.0f);
    // For gain shapes the design never sees a gain inside ±0.01 dB: 0 becomes +0.01 and −0.005
    // becomes −0.01.
    if (AnalogFilterPrototype::usesGain(shape.value()) && std::abs(g) < 0.01f) g = g < 0.0f ? -0.01f : 0.01f;
    return g;
}

void EQFilter::prepareAnalog(float log2Hz, float gainDb, float qValue) noexcept {
    const Shape sh = shape.value();
    const float sl = slope.value();
    const CoefficientCalculation method = coefficientCalculation.value();
    const float g = designGain(gainDb);
    const double omega0 = omegaFor(log2Hz);
    // The pole-zero design does not depend on the band frequency (except with prewarped bandwidth).
    const bool rescale = analogValid_ && sh == analogShape_ && sl == analogSlope_ && g == analogGain_ &&
                         qValue == analogQ_ && method == analogMethod_ &&
                         method != CoefficientCalculation::BilinearPrewarped;
    if (rescale) {
        prototype_.setFrequency(omega0);
        return;
    }
    prototype_.design(sh, sl, g, qValue, omega0, 0.0f, method == CoefficientCalculation::BilinearPrewarped);
    analogShape_ = sh;
    analogSlope_ = sl;
    analogGain_ = g;
    analogQ_ = qValue;
    analogMethod_ = method;
    analogValid_ = true;
}

void EQFilter::designInto(float log2Hz, float gainDb, float qValue, double* coefficients) noexcept {
    prepareAnalog(log2Hz, gainDb, qValue);
    BiquadDesign::design(prototype_, coefficients, coefficientCalculation.value(), layout(),
                         BiquadDesign::RuleSet::AudioPath);
    // designs_ counts every design, including the gain-grid endpoints.
    ++designs_;
}

void EQFilter::designAt(float f, float g, float qv) noexcept {
    double next[kSetSize];
    designInto(f, g, qv, next);
    adopt(next, f, g, qv);
}

void EQFilter::adopt(const double* next, float f, float g, float qv) noexcept {
    const int count = prototype_.sectionCount();
    // The zero-pattern check runs only when the section count is unchanged; a changed count goes
    // through without it.
    if (designed_ && AnalogFilterPrototype::isBandShape(shape.value()) && count == sections_) {
        // A new pattern of zero coefficients (a section turning into a pure gain, say) is a structural
        // change for the running cascade.
        for (int i = 0; i < count * kCoefficients; ++i) {
            if ((next[i] == 0.0) != (current_[static_cast<std::size_t>(i)] == 0.0)) {
                requestStructuralChange();
                break;
            }
        }
    }
    copySections(next, count, current_.data());
    version_ = nextVersion();
    sections_ = count;
    lastF_ = f;
    lastG_ = g;
    lastQ_ = qv;
    // trackGain leaves this unchanged, so the tenth-of-an-octave test stays measured from the last
    // full design.
    lastDesignF_ = f;
    wet_ = wetFor(g);
    designed_ = true;
    // The gain grid was built for the previous frequency and Q.
    gridValid_ = false;
}

template <class Flush>
void EQFilter::designPoints(const DesignPoint* points, int count, Flush&& flushTo) noexcept {
    // Points arrive in sample order, and flushTo runs before each adopt, so every set is scheduled
    // exactly up to its own point.
    int i = 0;
    while (i < count) {
        // A run of points that differ in frequency alone shares one analog design, only rescaled: their
        // sections are designed side by side.
        const DesignPoint& first = points[i];
        int end = i + 1;
        const float g = designGain(first.gainDb);
        // A run ends at the first point whose design gain or Q differs. Callers pass at most
        // kDesignBatch points, so lanes fit the arrays below.
        while (end < count && designGain(points[end].gainDb) == g && points[end].q == first.q)
            ++end;
        if (coefficientCalculation.value() != CoefficientCalculation::MagnitudeMatched || end - i == 1 ||
            !designBatching()) {
            flushTo(first.at);
            designAt(first.log2Hz, first.gainDb, first.q);
            ++i;
            continue;
        }
        // The analog design is prepared or rescaled once at the first point. Each lane then
        // retunes a copy of every section to its own ω.
        prepareAnalog(first.log2Hz, first.gainDb, first.q);
        const int lanes = end - i;
        const int sections = prototype_.sectionCount();
        double designs[kDesignBatch][kSetSize];
        AnalogFilterPrototype::BiquadPrototype laneSections[kDesignBatch];
        MagnitudeMatchedDesign::Request requests[kDesignBatch];
        double omega[kDesignBatch] = {};
        for (int l = 0; l < lanes; ++l)
            omega[l] = omegaFor(points[i + l].log2Hz);
        // For each section s, every lane writes its result at offset s·kCoefficients of its own
        // set, so each lane ends with a complete cascade.
        for (int s = 0; s < sections; ++s) {
            for (int l = 0; l < lanes; ++l) {
                laneSections[l] = prototype_.section(s);
                laneSections[l].setFrequency(omega[l]);
                requests[l] = {&laneSections[l], prototype_.shape(), prototype_.inverseDesignQ(),
                               designs[l] + s * kCoefficients};
            }
            MagnitudeMatchedDesign::designSections(requests, lanes, layout(),
                                                   BiquadDesign::RuleSet::AudioPath);
        }
        // Left as designing the points one after the other would leave it.
        prototype_.setFrequency(omega[lanes - 1]);
        designs_ += lanes;
        for (int l = 0; l < lanes; ++l) {
            const DesignPoint& p = points[i + l];
            flushTo(p.at);
            adopt(designs[l], p.log2Hz, p.gainDb, p.q);
        }
        i = end;
    }
}

// Gain differences count only for shapes that use gain.
bool EQFilter::changed(float f, float g, float qv, bool gainShape) const noexcept {
    return std::abs(f - lastF_) > kEpsilon || std::abs(qv - lastQ_) > kEpsilon ||
           (gainShape && std::abs(g - lastG_) > kEpsilon);
}

// Two designs at gains lo and lo + 1 are blended linearly by where g lies between them. Example
// with lastG_ = 2 and g = 3.4: the grid starts at 2 … 3. Since 3.4 is 0.4 above it, the grid
// shifts to 3 … 4 with t = 0.4.
void EQFilter::trackGain(float f, float g, float qv) noexcept {
    g = sanitize(g, -30.0f, 30.0f);
    // The grid interval [lo, lo + 1] for a gain, moved away from 0 dB and kept inside ±30 dB.
    auto placed = [](float lo, float gain) {
        // An interval straddling 0 dB, such as lo = −0.5, moves to [0.01, 1.01] for a positive
        // gain or [−1.01, −0.01] for a negative one. The cap at 29 keeps the top at or below 30.
        if (lo < 0.0f && lo + 1.0f > 0.0f) lo = gain >= 0.0f ? 0.01f : -1.01f;
        return std::clamp(lo, -30.0f, 29.0f);
    };
    if (!gridValid_) {
        const float start = lastG_;
        // A rising gain starts the grid at lastG_ and a falling one ends it there, so the last
        // gain is a grid end unless placed moves it.
        float lo = placed(g > start ? start : start - 1.0f, g);
        gridLowGain_ = lo;
        designInto(f, lo, qv, gridLow_.data());
        designInto(f, lo + 1.0f, qv, gridHigh_.data());
        gridValid_ = true;
    }
    while (g < gridLowGain_ || g > gridLowGain_ + 1.0f) {
        const bool up = g > gridLowGain_ + 1.0f;
        const float distance = up ? g - (gridLowGain_ + 1.0f) : gridLowGain_ - g;
        // designAt clears gridValid_, so the next tracked step rebuilds the grid around the new
        // gain.
        if (distance > 1.0f) {
            // A jump: a full design at the exact gain becomes the new starting point.
            designAt(f, g, qv);
            return;
        }
        const float lo = placed(up ? gridLowGain_ + 1.0f : gridLowGain_ - 1.0f, g);
        // Without this break the loop would not end once the grid can move no further.
        if (lo == gridLowGain_) break; // at the ±30 dB ends
        // A one-step shift reuses the shared end and designs only one new gain. A jump across the
        // gap at 0 dB, such as 0.01 to −1.01, designs both ends.
        if (lo == gridLowGain_ + 1.0f) {
            gridLow_ = gridHigh_; // the shared grid point is kept
            designInto(f, lo + 1.0f, qv, gridHigh_.data());
        } else if (lo + 1.0f == gridLowGain_) {
            gridHigh_ = gridLow_;
            designInto(f, lo, qv, gridLow_.data());
        } else {
            designInto(f, lo, qv, gridLow_.data());
            designInto(f, lo + 1.0f, qv, gridHigh_.data());
        }
        gridLowGain_ = lo;
    }
    // Clamping covers the case where the loop stopped at ±30 dB with g still outside the grid.
    const double t = std::clamp(static_cast<double>(g - gridLowGain_), 0.0, 1.0);
    const bool stateVariable = layout() == Layout::StateVariable;
    for (int s = 0; s < sections_; ++s) {
        double lo[kCoefficients], hi[kCoefficients];
        std::memcpy(lo, gridLow_.data() + s * kCoefficients, sizeof(lo));
        std::memcpy(hi, gridHigh_.data() + s * kCoefficients, sizeof(hi));
        if (stateVariable) {
            // A pure gain c (g = 0) is first written as the flat section with the other design's g and k.
            auto flatten = [](double* pure, const double* other) {
                const double c = pure[2];
                pure[0] = other[0];
                pure[1] = other[1];
                pure[2] = c;
                pure[3] = (other[1] - other[0]) * c;
                pure[4] = c;
            };
            if (lo[0] == 0.0 && hi[0] != 0.0) flatten(lo, hi);
            if (hi[0] == 0.0 && lo[0] != 0.0) flatten(hi, lo);
        }
        for (int k = 0; k < kCoefficients; ++k)
            current_[static_cast<std::size_t>(s * kCoefficients + k)] = lo[k] + (hi[k] - lo[k]) * t;
    }
    // Only the gain and wet level change here; lastF_, lastQ_ and lastDesignF_ stay at the last
    // full design.
    version_ = nextVersion();
    lastG_ = g;
    wet_ = wetFor(g);
}

// Returning true means the current set can serve the whole block. It requires a design, no gain
// grid in use, and constant inputs equal to the last design. On the parameter path the rest values
// are kept so inputsAtRest can confirm later blocks cheaply; direct inputs never set them.
bool EQFilter::designUnchanged(int n, float& wet) noexcept {
    restValid_ = false;
    if (!designed_ || gridValid_) return false;
    if (direct_) {
        if (directBlockF_ || directBlockG_ || directBlockQ_) return false;
        if (changed(sanitize(directF_, 0.0f, 15.0f), sanitize(directG_, -30.0f, 30.0f),
                    sanitize(directQ_, 0.025f, 40.0f), AnalogFilterPrototype::usesGain(shape.value()))) {
            return false;
        }
    } else {
        const FloatParameter::Ramp& f = frequency.parameter().renderRamp();
        const FloatParameter::Ramp& g = gain.parameter().renderRamp();
        const FloatParameter::Ramp& qr = q.parameter().renderRamp();
        const bool gainShape = AnalogFilterPrototype::usesGain(shape.value());
        if (!f.constant() || !qr.constant() || (gainShape && !g.constant())) return false;
        if (changed(sanitize(f.target, 0.0f, 15.0f), sanitize(g.at(0), -30.0f, 30.0f),
                    sanitize(qr.target, 0.025f, 40.0f), gainShape)) {
            return false;
        }
        restValid_ = true;
        restF_ = f.target;
        restG_ = g.at(0);
        restQ_ = qr.target;
    }
    wet = wet_;
    return true;
}

bool EQFilter::inputsAtRest() noexcept {
    // A changed render ramp or held value makes this false, so the caller falls back to
    // designUnchanged or design.
    if (!restValid_ || !designed_ || gridValid_ || direct_) return false;
    // Same values as then, and no ramp: designUnchanged() would find the same.
    float f, g, qv;
    return frequency.parameter().renderSteady(f) && gain.parameter().renderSteady(g) &&
           q.parameter().renderSteady(qv) && f == restF_ && g == restG_ && qv == restQ_;
}

bool EQFilter::withinOctaveStep(const Input& in, int from, int to, float f) noexcept {
    // The points checked run from from to to in steps of four.
    if (in.constant()) return true;
    // Raw values: clamping one into the frequency range only brings it closer to f, which is inside it.
    if (in.ramp) return in.ramp->within(from, to, kStep, f, kOctaveStep);
    bool within = true;
    for (int i = from; i < to; i += kStep)
        within &= std::abs(in.data[i] - f) <= kOctaveStep;
    return within;
}

void EQFilter::design(int n) noexcept {
    restValid_ = false;
    const Shape sh = shape.value();
    const bool gainShape = AnalogFilterPrototype::usesGain(sh);
    const Input fin = input(frequency, directBlockF_, directF_, n);
    const Input gin = input(gain, directBlockG_, directG_, n);
    const Input qin = input(q, directBlockQ_, directQ_, n);
    // The offset advances only after this block's inputs have been taken.
    if (direct_) {
        directOffset_ += n;
        if (directOffset_ >= directLength_) directBlockF_ = directBlockG_ = directBlockQ_ = nullptr;
    }
    auto F = [&](int i) { return sanitize(fin.at(i), 0.0f, 15.0f); };
    auto G = [&](int i) { return sanitize(gin.at(i), -30.0f, 30.0f); };
    auto Q = [&](int i) { return sanitize(qin.at(i), 0.025f, 40.0f); };

    const bool gainMoves = gainShape && !gin.constant();
    if (fin.constant() && qin.constant() && !gainMoves) {
        // Constant inputs: at most one design for the whole block.
        const float f = F(0), g = G(0), qv = Q(0);
        // The versioned scheduling is used only on this path; flushTo below schedules without a
        // version.
        if (!designed_ || changed(f, g, qv, gainShape)) designAt(f, g, qv);
        scheduleCoefficients(n, current_.data(), sections_, version_); // current_ stays until processed
        scheduleWet(n, wet_);
        return;
    }

    // Gain tracking is used only when the option is on and a gain shape's gain actually moves in
    // this block.
    const bool tracking = gainTracking.value() && gainMoves;
    int scheduledTo = 0;
    // Each call schedules the set in force for the samples since the previous flush, so it must
    // run before a new design replaces current_.
    auto flushTo = [&](int k) {
        scheduleCoefficients(k - scheduledTo, current_.data(), sections_);
        scheduleWet(k - scheduledTo, wet_);
        scheduledTo = k;
    };
    if (tracking) {
        for (int k = 0; k < n; k += kStep) {
            const float f = F(k), g = G(k), qv = Q(k);
            // Frequency and Q force full designs; the gain alone moves along the grid.
            const bool full =
                !designed_ || std::abs(f - lastDesignF_) > kOctaveStep ||
                (k % kSlowStep == 0 && (std::abs(f - lastF_) > kEpsilon || std::abs(qv - lastQ_) > kEpsilon));
            if (full) {
                flushTo(k);
                designAt(f, g, qv);
            } else if (std::abs(g - lastG_) > kEpsilon) {
                flushTo(k);
                trackGain(f, g, qv);
            }
        }
        flushTo(n);
        return;
    }
    // Where designs happen depends on the inputs alone, so they are found first and designed together.
    DesignPoint pending[kDesignBatch];
    int pendingCount = 0;
    // These local copies replay the redesign decisions without designing. designPoints later
    // adopts the same points in order and leaves the members with matching values.
    bool designed = designed_;
    float designF = lastDesignF_, lastF = lastF_, lastG = lastG_, lastQ = lastQ_;
    // When a slow point at k = 0 finds samples 4 … 28 within the step, k jumps to 28 and the
    // loop's += 4 lands on the next slow point, 32.
    for (int k = 0; k < n; k += kStep) {
        const float f = F(k);
        const bool slowPoint = k % kSlowStep == 0;
        bool redesign = !designed || std::abs(f - designF) > kOctaveStep;
        float g = lastG, qv = lastQ;
        // Between slow points g and Q keep their last values; they are read only at slow points or
        // when frequency forces a design.
        if (!redesign && slowPoint) {
            g = G(k);
            qv = Q(k);
            redesign = std::abs(f - lastF) > kEpsilon || std::abs(qv - lastQ) > kEpsilon ||
                       (gainShape && std::abs(g - lastG) > kEpsilon);
        } else if (redesign) {
            g = G(k);
            qv = Q(k);
        }
        if (redesign) {
            pending[pendingCount++] = {k, f, g, qv};
            designed = true;
            designF = lastF = f;
            lastG = g;
            lastQ = qv;
            // A full batch is designed at once, so the pending array never overflows.
            if (pendingCount == kDesignBatch) {
                designPoints(pending, pendingCount, flushTo);
                pendingCount = 0;
            }
        }
        // Between slow points only a frequency step of a tenth of an octave designs: when no four-sample
        // point up to the next slow point is that far away (a NaN counts as far), they are skipped.
        if (slowPoint && withinOctaveStep(fin, k + kStep, std::min(k + kSlowStep, n), designF))
            k += kSlowStep - kStep;
    }
    designPoints(pending, pendingCount, flushTo);
    // The last adopted set covers the rest of the block up to n.
    flushTo(n);
}
