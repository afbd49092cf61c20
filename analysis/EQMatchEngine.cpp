/*
 * Fits equaliser bands to a target dB curve, one band per round. prepare copies and limits the
 * curve, builds the log-spaced grid with each point's frequency and radians per sample, and fixes
 * how many points lie below half the sample rate. compute then repeats rounds: rebuild prefix
 * sums, generate and tune candidates in addCandidates via search and errorOf, keep the
 * lowest-error one, and subtract its dB response from the residual. compute never restores the
 * residual, so a second call continues from what the first left behind.
 */
#include "analysis/EQMatchEngine.h"

#include <algorithm>
#include <cmath>

#include "base/Check.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kInvSqrt2 = 0.70710677f;
constexpr double kMinGain = 0.031622775; // -30 dB
constexpr double kMaxGain = 31.622776;   // +30 dB
// Below this squared magnitude a response counts as -300 dB (keeps the logarithm finite).
constexpr float kMagnitudeFloor = 1e-30f;
// Evaluations allowed to one search: far more than a converging search needs, a bound for odd curves.
constexpr int kMaxEvaluations = 400;

// These shapes use the shelf Q mapping in userQ and the narrower Q' bounds in search.
bool shelfMapped(AnalogFilterPrototype::Shape s) noexcept {
    using S = AnalogFilterPrototype::Shape;
    return s == S::Reserved1 || s == S::LowShelf || s == S::Reserved4 || s == S::HighShelf ||
           s == S::TiltShelf || s == S::Reserved12;
}

// Clamps before converting, so 40 dB yields the +30 dB gain of about 31.62.
double dbToGain(double db) noexcept {
    return std::pow(10.0, std::clamp(db, -30.0, 30.0) / 20.0);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Band settings

float EQMatchEngine::BandSettings::frequencyPlain() const noexcept {
    // For example, 1000 Hz gives about 9.97.
    return std::log2(frequencyHz);
}

float EQMatchEngine::BandSettings::qPlain() const noexcept {
    // The Q parameter's taper: plain = ln(Q) / (2·ln 40) + 1/2.
    return std::clamp(std::log(q) * 0.13554251f + 0.5f, 0.0f, 1.0f);
}

float EQMatchEngine::userQ(Shape shape, float qPrime) noexcept {
    // Zero, negative or NaN Q' falls back to the minimum Q.
    if (!(qPrime > 0.0f)) return kMinBandQ;
    float q;
    // Shelf example: Q' = 0.5 gives 8·Q' = 4, log32(4) = 0.4, and 40^(2·0.4 − 1) = 40^−0.2 ≈
    // 0.478. Other shapes divide instead, so Q' 0.7071 gives Q 1.
    if (shelfMapped(shape)) {
        const float c = std::log(8.0f * qPrime) * 0.28853902f; // log32(8·Q')
        q = std::pow(40.0f, 2.0f * c - 1.0f);
    } else {
        q = qPrime / kInvSqrt2;
    }
    return std::isfinite(q) ? std::clamp(q, kMinBandQ, kMaxBandQ) : kMinBandQ;
}

EQMatchEngine::BandSettings EQMatchEngine::toBandSettings(const Prototype& p) noexcept {
    static constexpr Shape kList[] = {Shape::Bell,    Shape::LowShelf, Shape::LowCut,   Shape::HighShelf,
                                      Shape::HighCut, Shape::Notch,    Shape::BandPass, Shape::TiltShelf};
    BandSettings b;
    b.shapeIndex = 0;
    for (int i = 0; i < 8; ++i)
        if (kList[i] == p.shape) b.shapeIndex = i;
    // NaN or infinite slopes become 1; others round to the nearest integer within 0 .. 8.
    const float slope = std::isfinite(p.slopeIndex) ? std::nearbyint(p.slopeIndex) : 1.0f;
    b.slopeIndex = int(std::clamp(slope, 0.0f, 8.0f));
    b.frequencyHz =
        std::isfinite(p.frequency) ? std::clamp(p.frequency, kMinBandFrequency, kMaxBandFrequency) : 1000.0f;
    const float g = std::fabs(p.gain);
    // The sign of the linear gain is dropped. A near-zero gain becomes -180 dB, which the clamp
    // below raises to -30; 0.5 gives about -6.02 dB.
    const float db = !(g > 1e-10f) ? -180.0f : 20.0f * std::log10(g);
    b.gainDb = std::isfinite(db) ? std::clamp(db, -kMaxBandGainDb, kMaxBandGainDb) : 0.0f;
    b.q = userQ(p.shape, p.qPrime);
    return b;
}

void EQMatchEngine::design(const Prototype& p, float sampleRate, AnalogFilterPrototype& out) noexcept {
    // Radians per sample: 1000 Hz at 48000 Hz gives about 0.1309.
    const double omega = 2.0 * kPi * double(p.frequency) / double(sampleRate);
    const float g = std::fabs(p.gain);
    // A near-zero gain is designed at -30 dB, matching what toBandSettings reports after its
    // clamp.
    const float gainDb = g > 1e-10f ? 20.0f * std::log10(g) : -30.0f;
    out.design(p.shape, p.slopeIndex, gainDb, userQ(p.shape, p.qPrime), omega);
}

// ---------------------------------------------------------------------------------------------------------
// Set-up

EQMatchEngine::EQMatchEngine()
    : upperFrequency(this, 20000.0f), gridTop(this, 14.287712f), bandLimit(this, 24),
      lowerFrequency(this, 20.0f), gridBottom(this, 4.321928f), peakCount(this, 8), peakWindow(this, 1),
      peakFirstIndex(this, 0), peakThreshold(this, 0.0f), peakMagnitude(this, true) {}

EQMatchEngine::~EQMatchEngine() = default;

// The grid is read from residual_, so before a successful prepare every frequency maps to 0.
int EQMatchEngine::gridIndex(double hz) const noexcept {
    const int points = int(residual_.size());
    if (points < 2 || !(hz > 0.0)) return 0;
    const double span = double(gridTop.value()) - double(gridBottom.value());
    // Rounds the log2 position to the nearest point. On an 11-point grid from 4 to 14, 1000 Hz
    // (log2 ≈ 9.97) gives round(5.97) = 6. Frequencies below the grid give 0, and those above give
    // the last index.
    const double x = std::round((std::log2(hz) - gridBottom.value()) * (points - 1) / span);
    if (!(x > 0.0)) return 0;
    return int(std::min(x, double(points - 1)));
}

bool EQMatchEngine::prepare(const float* curve, int points, float sampleRate, std::string* error) {
    // Every refusal empties results, residual and grid, so accessors then report nothing.
    auto refuse = [&](const char* message) {
        prepared_ = false;
        residual_.clear();
        frequencies_.clear();
        results_.clear();
        significant_ = 0;
        if (error) *error = message;
        return false;
    };
    if (!curve || points < 2) return refuse("The target curve needs at least 2 points.");
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate))
        return refuse("The sample rate must be positive.");
    const float bottom = gridBottom.value(), top = gridTop.value();
    // Grid ends outside ±30 in log2 are refused, which keeps exp2 finite.
    if (!std::isfinite(bottom) || !std::isfinite(top) || !(top > bottom) || top > 30.0f || bottom < -30.0f)
        return refuse("The grid's frequency range is empty or out of bounds.");
    if (!(lowerFrequency.value() > 0.0f) || !(upperFrequency.value() > lowerFrequency.value()))
        return refuse("The frequency limits are empty.");

    sampleRate_ = sampleRate;
    residual_.resize(size_t(points));
    frequencies_.resize(size_t(points));
    omegas_.resize(size_t(points));
    work_.resize(size_t(points));
    // One extra slot holds the leading zero of the prefix sums.
    prefix_.resize(size_t(points) + 1);
    for (int i = 0; i < points; ++i) {
        const float v = curve[i];
        residual_[size_t(i)] = std::isfinite(v) ? std::clamp(v, -kMaxCurveDb, kMaxCurveDb) : 0.0f;
        // The last point is set exactly to 2^top, so rounding in the division cannot leave it
        // short of the top.
        const double f = i < points - 1 ? std::exp2(bottom + double(i) * (top - bottom) / (points - 1))
                                        : std::exp2(double(top));
        frequencies_[size_t(i)] = float(f);
        omegas_[size_t(i)] = float(2.0 * kPi * f / sampleRate);
    }
    // At least 1, so the mean squared errors never divide by zero. gridIndex rounds, so the point
    // nearest half the sample rate is the first one excluded.
    usable_ = std::max(gridIndex(0.5 * sampleRate), 1);
    for (int i = usable_; i < points; ++i)
        residual_[size_t(i)] = residual_[size_t(usable_ - 1)];
    // This overwrites any earlier peakFirstIndex, so peak scanning covers the points nearest 20 Hz
    // to 20 kHz.
    peakFirstIndex.assign(gridIndex(20.0));
    peakLastIndex_ = gridIndex(20000.0);
    results_.clear();
    significant_ = 0;
    prepared_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Measures

double EQMatchEngine::residualError() const noexcept {
    if (usable_ <= 0 || residual_.empty()) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < usable_; ++i)
        sum += double(residual_[size_t(i)]) * residual_[size_t(i)];
    return sum / usable_;
}

// Reuses design_ and work_, so one evaluation must finish before the next starts. Only the usable
// points enter the mean.
double EQMatchEngine::errorOf(const Prototype& p) {
    design(p, sampleRate_, design_);
    // Starting from 1, the unity squared magnitude, the buffer holds the band's squared magnitude
    // once multiplied; 10·log10 of that is its dB response.
    std::fill(work_.begin(), work_.begin() + usable_, 1.0f);
    design_.multiplySquaredMagnitudes(omegas_.data(), work_.data(), usable_);
    double sum = 0.0;
    for (int i = 0; i < usable_; ++i) {
        const double db = 10.0 * std::log10(double(std::max(work_[size_t(i)], kMagnitudeFloor)));
        const double d = double(residual_[size_t(i)]) - db;
        sum += d * d;
    }
    const double e = sum / usable_;
    // A non-finite mean becomes HUGE_VAL, so it loses to any finite error.
    return std::isfinite(e) ? e : HUGE_VAL;
}

// Must be rebuilt each round, because subtracting a band changes the residual; prefix_[i] holds
// the sum of the first i points.
void EQMatchEngine::buildPrefixSums() {
    prefix_[0] = 0.0;
    for (size_t i = 0; i < residual_.size(); ++i)
        prefix_[i + 1] = prefix_[i] + residual_[i];
}

double EQMatchEngine::meanResidual(double fromHz, double toHz) const noexcept {
    const int a = gridIndex(fromHz), b = gridIndex(toHz);
    if (b <= a) return 0.0;
    // The mean covers the half-open index range [a, b); equal or reversed indices give 0.
    return (prefix_[size_t(b)] - prefix_[size_t(a)]) / double(b - a);
}

// Nearest grid point, no interpolation.
float EQMatchEngine::residualAt(double hz) const noexcept {
    return residual_[size_t(gridIndex(hz))];
}

// ---------------------------------------------------------------------------------------------------------
// One-dimensional search

double EQMatchEngine::get(const Prototype& p, Parameter which) const noexcept {
    switch (which) {
    case Parameter::Frequency:
        return p.frequency;
    case Parameter::Gain:
        return p.gain;
    default:
        return p.qPrime;
    }
}

void EQMatchEngine::set(Prototype& p, Parameter which, double value, bool gainFollows) const noexcept {
    switch (which) {
    case Parameter::Frequency:
        p.frequency = float(value);
        // With gainFollows, a frequency move also sets the gain to the residual at the new
        // frequency (limited to ±30 dB), so a bell keeps matching the curve's level as it slides.
        if (gainFollows) p.gain = float(dbToGain(residualAt(value)));
        break;
    case Parameter::Gain:
        p.gain = float(value);
        break;
    case Parameter::Q:
        p.qPrime = float(value);
        break;
    }
}

// The descent only ever tries values below hi, so every search starts at the top of its range. It
// returns the best error and leaves the best prototype in p.
double EQMatchEngine::search(Prototype& p, Parameter which, double lo, double hi, bool gainFollows) {
    switch (which) {
    case Parameter::Frequency:
        lo = std::max(double(lowerFrequency.value()), lo);
        hi = std::min(double(upperFrequency.value()), hi);
        break;
    case Parameter::Gain:
        lo = std::max(lo, kMinGain);
        hi = std::min(hi, kMaxGain);
        break;
    case Parameter::Q:
        // Q' bounds 0.125 .. 4 map through userQ to Q 0.025 .. 40: Q' 0.125 gives 8·Q' = 1, so
        // 40^−1; Q' 4 gives 32, so 40^1. The other bounds divide back to the same 0.025 .. 40.
        if (shelfMapped(p.shape)) {
            lo = std::max(lo, 0.125);
            hi = std::min(hi, 4.0);
        } else {
            lo = std::max(lo, 0.025 * kInvSqrt2);
            hi = std::min(hi, 40.0 * kInvSqrt2);
        }
        break;
    }
    // An empty or reversed range only moves the current value into it and scores it.
    if (!(hi > lo)) {
        set(p, which, std::clamp(get(p, which), std::min(lo, hi), std::max(lo, hi)), gainFollows);
        return errorOf(p);
    }

    // Multiplicative descent from the top: step down by m while the error falls; on a rise, go back to
    // the point before the best and descend again with m = √m, until m reaches 0.99.
    Prototype best = p;
    set(best, which, hi, gainFollows);
    double bestError = errorOf(best);
    double start = hi, startError = bestError;   // where a pass begins
    double before = hi, beforeError = bestError; // the accepted point before the pass's start
    // With lo 100 and hi 1000, the first pass tries 500, 250 and 125, stopping before 62.5. Each
    // later pass takes m = √m: 0.707, 0.841, 0.917, 0.958, 0.979, 0.989. That makes at most seven
    // passes before m reaches 0.9946 and the loop ends.
    double m = 0.5;
    int evaluations = 1;
    Prototype trialProto = best;
    for (;;) {
        double current = start, currentError = startError;
        double previous = before, previousError = beforeError;
        double trial = m * current;
        while (trial > lo && evaluations < kMaxEvaluations) {
            set(trialProto, which, trial, gainFollows);
            const double e = errorOf(trialProto);
            ++evaluations;
            // Raising lo to the overshoot keeps every later, finer pass above it.
            if (!(e <= currentError)) {
                // Overshot: the minimum lies above this point.
                lo = trial;
                // Errors nearly equal on both sides of the current point mark it as the minimum. m
                // = 1 makes the next √m end the search.
                if (std::fabs(e - previousError) <= 0.01) m = 1.0;
                break;
            }
            previous = current;
            previousError = currentError;
            current = trial;
            currentError = e;
            if (e < bestError) {
                bestError = e;
                best = trialProto;
            }
            trial = m * trial;
        }
        m = std::sqrt(m);
        if (m >= 0.99 || evaluations >= kMaxEvaluations) break;
        // Step back to the point accepted before the best of this pass and descend more finely.
        start = previous;
        startError = previousError;
        before = previous;
        beforeError = previousError;
    }
    // best tracks the lowest error over all evaluations, which may be lower than the last pass's
    // end point.
    p = best;
    return bestError;
}

// ---------------------------------------------------------------------------------------------------------
// Candidates

void EQMatchEngine::findPeaks() {
    peaks_.clear();
    const int points = int(residual_.size());
    const int first = std::clamp(peakFirstIndex.value(), 0, points - 1);
    const int last = std::clamp(peakLastIndex_, 0, points - 1);
    const int w = std::max(peakWindow.value(), 1);
    const bool magnitude = peakMagnitude.value();
    // With peakMagnitude set, dips count like bumps.
    auto v = [&](int i) { return magnitude ? std::fabs(residual_[size_t(i)]) : residual_[size_t(i)]; };
    bool rising = true;
    for (int i = first; i < last; ++i) {
        const float here = v(i), next = v(i + 1);
        // Flat steps keep the rise going, so a plateau followed by a drop still yields one peak at
        // the plateau's last point.
        if (!(next < here)) {
            rising = true;
            continue;
        }
        if (!rising) continue;
        rising = false;
        if (next < peakThreshold.value()) continue;
        // The threshold is checked on this raw value, before the window adjustment.
        float strength = next; // the first falling value
        // The window covers the w values ending at i+1, cut off at first. With w = 3 and i = 10
        // that is points 9 .. 11, and strength loses half their mean.
        if (w > 1) {
            double sum = 0.0;
            int count = 0;
            for (int j = std::max(first, i + 2 - w); j <= i + 1; ++j, ++count)
                sum += v(j);
            strength -= float(0.5 * sum / std::max(count, 1));
        }
        // A peak within w points of the last kept one replaces it only if at least as strong.
        if (!peaks_.empty() && i - peaks_.back().first < w) {
            if (strength >= peaks_.back().second) peaks_.back() = {i, strength};
            continue;
        }
        peaks_.emplace_back(i, strength);
    }
    // The stable sort keeps equal strengths in frequency order; a negative peakCount keeps none.
    std::stable_sort(peaks_.begin(), peaks_.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (int(peaks_.size()) > std::max(peakCount.value(), 0))
        peaks_.resize(size_t(std::max(peakCount.value(), 0)));
}

void EQMatchEngine::addCandidates() {
    candidates_.clear();
    candidateErrors_.clear();
    auto add = [&](const Prototype& p, double e) {
        candidates_.push_back(p);
        candidateErrors_.push_back(e);
    };
    // Frequency bounds for cut and shelf searches.
    const double top = std::min(double(upperFrequency.value()), 1e6);
    const double bottom = std::max(double(lowerFrequency.value()), -100.0);

    // Ends of the curve: the lowest octave of the grid and 15 .. 20 kHz.
    const double f0 = std::exp2(double(gridBottom.value()));
    // low averages the grid's first octave and high the 15 .. 20 kHz points, each as a half-open
    // index range.
    const double low = meanResidual(f0, 2.0 * f0);
    const double high = meanResidual(15000.0, 20000.0);

    // Cuts, when an end lies below -6 dB.
    if (low <= -6.0 || high <= -6.0) {
        // The cut goes to whichever end is lower. With low -7 and high -8, it is a high cut even
        // though both ends qualify.
        const Shape shape = low < high ? Shape::LowCut : Shape::HighCut;
        for (float slope : {1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f}) {
            if (!shapeAllowed(shape, slope)) continue;
            // Cuts start at the top frequency with unity gain and Q' 0.7071, and only frequency is
            // searched.
            Prototype p{shape, slope, float(top), 1.0f, kInvSqrt2};
            const double e = search(p, Parameter::Frequency, bottom, top);
            add(p, e);
        }
    }

    // One shelf towards the stronger end.
    {
        // The shelf faces the end with the larger absolute mean. It needs at least 1 dB, its gain
        // stays fixed at that mean, and only frequency is searched.
        const bool lowEnd = std::fabs(low) > std::fabs(high);
        const double db = std::clamp(lowEnd ? low : high, -30.0, 30.0);
        const Shape shape = lowEnd ? Shape::LowShelf : Shape::HighShelf;
        if (std::fabs(db) >= 1.0 && shapeAllowed(shape, 2.0f)) {
            Prototype p{shape, 2.0f, float(top), float(dbToGain(db)),
                        AnalogFilterPrototype::designQ(shape, 1.0f)};
            const double e = search(p, Parameter::Frequency, bottom, top);
            add(p, e);
        }
    }

    // Bells at the strongest peaks of the remaining curve.
    findPeaks();
    for (const auto& peak : peaks_) {
        const double f = frequencies_[size_t(peak.first)];
        for (float slope : {2.0f, 4.0f, 6.0f, 8.0f}) {
            if (!shapeAllowed(Shape::Bell, slope)) continue;
            Prototype p{Shape::Bell, slope, float(f), float(dbToGain(residual_[size_t(peak.first)])),
                        kInvSqrt2};
            // This range is clamped to the full Q' bounds, so the search starts from the highest
            // Q'.
            double e = search(p, Parameter::Q, -100.0, 1e6);
            // Frequency between the band edges at this Q' (order 2), the gain following the curve.
            {
                // Edges are (s−d)·f and (s+d)·f, whose product is f², so f is their geometric
                // mean. Q' = 1 at 1000 Hz gives about 414 and 2414 Hz.
                const double d = 1.0 / double(p.qPrime);
                const double s = std::sqrt(d * d + 1.0);
                Prototype tried = p;
                const double te =
                    search(tried, Parameter::Frequency, (s - d) * p.frequency, (s + d) * p.frequency, true);
                if (te < e) {
                    p = tried;
                    e = te;
                }
            }
            {
                Prototype tried = p;
                // Each refinement replaces the bell only when it lowers the error. Here the gain
                // may move between half and double, about ±6 dB.
                const double te = search(tried, Parameter::Gain, 0.5 * p.gain, 2.0 * p.gain);
                if (te < e) {
                    p = tried;
                    e = te;
                }
            }
            {
                Prototype tried = p;
                const double te = search(tried, Parameter::Q, 0.5 * p.qPrime, 2.0 * p.qPrime);
                if (te < e) {
                    p = tried;
                    e = te;
                }
            }
            add(p, e);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Fitting

void EQMatchEngine::compute() {
    VIREO_MAIN_THREAD();
    results_.clear();
    significant_ = 0;
    // Without a successful prepare the results stay empty.
    if (!prepared_ || usable_ <= 0) return;
    const int limit = std::clamp(bandLimit.value(), 0, 1024);
    bool allSignificant = true;
    while (int(results_.size()) < limit) {
        buildPrefixSums();
        addCandidates();
        if (candidates_.empty()) break;
        // The lowest error wins; ties keep the earliest candidate, so cuts precede the shelf,
        // which precedes bells.
        size_t chosen = 0;
        for (size_t i = 1; i < candidates_.size(); ++i)
            if (candidateErrors_[i] < candidateErrors_[chosen]) chosen = i;
        // A band is added only if it strictly lowers the current mean squared residual.
        if (!(candidateErrors_[chosen] < residualError())) break;
        // p refers into candidates_, which stays untouched until the next round's addCandidates.
        const Prototype& p = candidates_[chosen];

        if (allSignificant) {
            const float db = 20.0f * std::log10(std::max(std::fabs(p.gain), 1e-10f));
            // A bell is weak when |dB| / Q' is at most 0.5; 3 dB at Q' 7 gives 0.43. After the
            // first weak band, later bands are not counted even if strong, so the count is a
            // leading run.
            const bool weakBell = p.shape == Shape::Bell && std::fabs(db) / p.qPrime <= 0.5f;
            if (weakBell)
                allSignificant = false;
            else
                ++significant_;
        }
        results_.push_back(p);

        // Subtract the chosen band's response from the remaining curve at every grid point.
        design(p, sampleRate_, design_);
        // Unlike errorOf, this covers every grid point, so the residual stays defined above half
        // the sample rate.
        std::fill(work_.begin(), work_.end(), 1.0f);
        design_.multiplySquaredMagnitudes(omegas_.data(), work_.data(), int(work_.size()));
        for (size_t i = 0; i < residual_.size(); ++i) {
            const float db = 10.0f * std::log10(std::max(work_[i], kMagnitudeFloor));
            // Limited to ±400 dB, twice the accepted curve range.
            residual_[i] = std::clamp(residual_[i] - db, -2.0f * kMaxCurveDb, 2.0f * kMaxCurveDb);
        }
    }
}
