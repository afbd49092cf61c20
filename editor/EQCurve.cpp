/*
 * Computes what the EQ display draws and hit-tests. EQDisplayGeometry maps octaves and dB to local
 * px. Each EQBandCurve caches its band's plain values, designs its filter and turns its squared
 * magnitudes over a shared frequency grid into per-column dB and rows. Each EQResultCurve adds up
 * the dB of its member bands. EQCurveSet owns the bands, the left, right and stereo result curves,
 * the geometry, gain scale, channel count and bypass, and clears validity flags when any of them
 * change; update then recomputes only what is stale. It also finds the band or curve under a point
 * and picks the shape and starting values for a band created there.
 */
#include "editor/EQCurve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr float kPi = 3.14159265358979f;
// The design works in radians per sample; the display's analog curves only need one consistent scale.
constexpr float kReferenceRate = 48000.0f;
// Octave bounds that defaultBandValues clamps a new band's frequency to.
constexpr float kLowestFrequency = 3.321928f, kHighestFrequency = 14.872674f;
// Passed to the design as its second frequency, after conversion by omegaOf.
constexpr float kTiltReferenceHz = 640.0f;

// Octave to radians per sample at kReferenceRate: octave 10 is 1024 Hz, so 2π·1024/48000 ≈ 0.134.
float omegaOf(float octave) {
    return 2.0f * kPi * std::exp2(octave) / kReferenceRate;
}

// Power ratio to dB, floored at kFloorDb; the negated test also sends zero, negatives, NaN and
// denormals to the floor. For example, 4.0 gives about 6.02 dB.
float toDb(float squared) {
    if (!(squared >= FLT_MIN)) return EQBandCurve::kFloorDb;
    return std::max(10.0f * std::log10(squared), EQBandCurve::kFloorDb);
}

} // namespace

// --- EQDisplayGeometry ----------------------------------------------------------------------------------

float EQDisplayGeometry::pixelsPerOctave() const noexcept {
    // The drawable width leaves out twice the left inset, the right inset and one pixel. For
    // example, width 800 with insets 10 and 9 gives 770 px; over 10 octaves that is 77 px per
    // octave. An empty or inverted span gives 0, which the inverse mapping guards against.
    const float span = highestOctave - lowestOctave;
    const float pixels = width - (2.0f * leftInset + rightInset + 1.0f);
    return span > 0.0f ? pixels / span : 0.0f;
}

float EQDisplayGeometry::xForOctave(float o) const noexcept {
    return leftInset + (o - lowestOctave) * pixelsPerOctave();
}

float EQDisplayGeometry::octaveForX(float x) const noexcept {
    const float ppo = pixelsPerOctave();
    // With no usable width, every x maps to the lowest octave instead of dividing by zero.
    return ppo > 0.0f ? lowestOctave + (x - leftInset) / ppo : lowestOctave;
}

float EQDisplayGeometry::usableHeight() const noexcept {
    // The left inset is also taken as the vertical margin, at both top and bottom.
    return height - 2.0f * leftInset - bandControlReserve - topInset - bottomInset;
}

float EQDisplayGeometry::pixelsPerDb() const noexcept {
    // Half the usable height, rounded down to whole px, spans displayRange dB above 0 dB and the
    // same below. For example, usable height 301 gives 150 px, so a 15 dB range gives 10 px/dB.
    const float half = std::floor(std::max(usableHeight() - 1.0f, 0.0f) * 0.5f);
    // A display too small to show anything still maps (one pixel per range).
    return std::max(half, 1.0f) / std::max(displayRange, 0.001f);
}

float EQDisplayGeometry::yForGain(float dB) const noexcept {
    // +displayRange sits at the top margin, 0 dB half the scale lower, and -displayRange at the
    // bottom.
    return topInset + leftInset + (displayRange - dB) * pixelsPerDb();
}

float EQDisplayGeometry::gainForY(float y) const noexcept {
    return displayRange - (y - leftInset - topInset) / pixelsPerDb();
}

// Rounds to the device pixel grid: at backing scale 2, 10.3 becomes 10.5.
float EQDisplayGeometry::snap(float v) const noexcept {
    const float s = backingScale > 0.0f ? backingScale : 1.0f;
    return std::round(v * s) / s;
}

// --- EQBandCurve ----------------------------------------------------------------------------------------

EQBandCurve::EQBandCurve(int band) : band_(band) {
    // -1 marks a slot with no parameter; parameterIndex also returns -1 for slots out of range.
    indices_.fill(-1);
    values_.fill(0.0f);
    // A fresh band: Unused, Bell, 1000 Hz, 0 dB, Q 1, 12 dB/oct, Stereo.
    values_[kFrequency] = 9.965784f;
    // Plain Q 0.5 is working Q 1 under workingQ.
    values_[kQ] = 0.5f;
    values_[kSlope] = 1.0f;
    values_[kPlacement] = kStereo;
    values_[kState] = kUnused;
}

void EQBandCurve::bind(int slot, int parameterIndex) {
    // Slots out of range are ignored.
    if (slot >= 0 && slot < kSlotCount) indices_[size_t(slot)] = parameterIndex;
}

int EQBandCurve::parameterIndex(int slot) const noexcept {
    return slot >= 0 && slot < kSlotCount ? indices_[size_t(slot)] : -1;
}

float EQBandCurve::value(int slot) const noexcept {
    return slot >= 0 && slot < kSlotCount ? values_[size_t(slot)] : 0.0f;
}

void EQBandCurve::setValue(int slot, float plain) {
    // An unchanged value returns early, so rewriting the same value triggers no recomputation.
    if (slot < 0 || slot >= kSlotCount || values_[size_t(slot)] == plain) return;
    values_[size_t(slot)] = plain;
    invalidate();
}

void EQBandCurve::propertyChanged(AbstractProperty* which) {
    // A colour change drops the tinted image cache; other properties need no work here.
    if (which == &colour) tintedValid = false;
}

bool EQBandCurve::shapeHasGain(Shape s) noexcept {
    return s == Shape::LowShelf || s == Shape::HighShelf || s == Shape::TiltShelf || s == Shape::Bell;
}

bool EQBandCurve::shapeIsCut(Shape s) noexcept {
    return s == Shape::LowCut || s == Shape::HighCut;
}

// Any shape gets a Q once its slope is above 0; Bell, BandPass and Notch always have one.
bool EQBandCurve::shapeHasQ(Shape s, int slope) noexcept {
    return s == Shape::Bell || s == Shape::BandPass || s == Shape::Notch || slope > 0;
}

float EQBandCurve::workingQ(float plain) noexcept {
    // Exponential map from plain 0..1 to working 1/40..40: 0.5 gives 1, and 0.75 gives 40^0.5 ≈
    // 6.32.
    return std::pow(40.0f, 2.0f * std::clamp(plain, 0.0f, 1.0f) - 1.0f);
}

float EQBandCurve::plainQ(float working) noexcept {
    // Inverse of workingQ: plainQ(40) = 1 and plainQ(1) = 0.5. Working values at or below 0 are
    // lifted to 1e-6 and so clamp to plain 0.
    return std::clamp(std::log(std::max(working, 1e-6f)) * 0.13554251f + 0.5f, 0.0f, 1.0f);
}

int EQBandCurve::listIndexOf(Shape s) noexcept {
    // Only list indices 0..7 are searched; a shape outside them gives -1.
    for (int i = 0; i < 8; ++i)
        if (AnalogFilterPrototype::shapeFromListIndex(i) == s) return i;
    return -1;
}

float EQBandCurve::cutResonanceDb(Shape s, int slope, float q) noexcept {
    // The prototype is designed at unit frequency and 0 dB gain, so the peak is read as a ratio to
    // that unit frequency.
    if (!shapeIsCut(s) || !shapeHasQ(s, slope)) return 0.0f;
    AnalogFilterPrototype p;
    p.design(s, float(slope), 0.0f, q, 1.0);
    // The peak lies near the corner: scan a log grid around it, then refine around the best point.
    constexpr int kPoints = 96;
    // Starting from 0 means any positive magnitude on the grid replaces the initial guess.
    double best = 0.0, bestX = 1.0;
    for (int i = 0; i <= kPoints; ++i) {
        // Covers 97 points from 2^-3 to 2^3.
        const double x = std::pow(2.0, -3.0 + 6.0 * i / kPoints);
        const double m = p.squaredMagnitude(x);
        if (m > best) best = m, bestX = x;
    }
    // Each round tries both neighbours of the current best one step away, then takes the square
    // root of the step. After 12 rounds the step is 2^(6/96/4096).
    double step = std::pow(2.0, 6.0 / kPoints);
    for (int k = 0; k < 12; ++k) {
        for (double x : {bestX / step, bestX * step}) {
            const double m = p.squaredMagnitude(x);
            if (m > best) best = m, bestX = x;
        }
        step = std::sqrt(step);
    }
    // Only a gain above unity counts as resonance; anything else is exactly 0 dB.
    return best > 1.0 ? float(10.0 * std::log10(best)) : 0.0f;
}

float EQBandCurve::cutQForResonance(Shape s, int slope, float targetDb) noexcept {
    // Returns a working Q; shapes that are not cuts, or have no Q at this slope, get 1.
    if (!shapeIsCut(s) || !shapeHasQ(s, slope)) return 1.0f;
    // The peak grows with Q: bisect on the plain Q. Below the flat point any Q up to it gives 0 dB,
    // so a target of 0 dB picks the largest Q without a peak (the plain Butterworth corner).
    float lo = 0.0f, hi = 1.0f;
    // A negative target clamps to 0 and so takes the early return.
    const float target = std::max(targetDb, 0.0f);
    if (target <= 0.0f) {
        float q0 = 0.5f; // Q 1: no peak at any slope
        return workingQ(q0);
    }
    // 22 halvings narrow the plain Q interval to 2^-22.
    for (int i = 0; i < 22; ++i) {
        const float mid = 0.5f * (lo + hi);
        if (cutResonanceDb(s, slope, workingQ(mid)) < target)
            lo = mid;
        else
            hi = mid;
    }
    return workingQ(0.5f * (lo + hi));
}

float EQBandCurve::height() const noexcept {
    // Gain shapes report their gain and cuts their resonance peak; every other shape reports 0.
    if (hasGain()) return gain();
    if (isCut()) return cutResonanceDb(shape(), slope(), q());
    return 0.0f;
}

void EQBandCurve::computeResponse(const EQDisplayGeometry& g, const std::vector<float>& omegas,
                                  float gainScale) {
    // The gain is read back from the snapped handle row, so the drawn peak lands on the handle's
    // pixel. It is then scaled by gainScale and clamped to ±30 dB; for example, 12 dB at scale 0.5
    // draws about 6 dB.
    handleRow_ = g.snap(g.yForGain(gain()));
    const float drawnGain = std::clamp(g.gainForY(handleRow_) * gainScale, -30.0f, 30.0f);
    const Shape s = shape();
    design_.design(s, float(slope()), drawnGain, q(), omegaOf(frequency()),
                   omegaOf(std::log2(kTiltReferenceHz)));
    const size_t n = omegas.size();
    // Starts at unity so the design's squared magnitudes multiply onto 1.
    response_.assign(n, 1.0f);
    if (n > 0) design_.multiplySquaredMagnitudes(omegas.data(), response_.data(), int(n));
    // The centre column carries the exact peak or null, so it shows even between grid frequencies.
    const long c = std::lround(g.xForOctave(frequency()));
    if (c >= 0 && c <= long(g.width) - 1 && size_t(c + 2) < n) {
        if (s == Shape::Bell) {
            const float a = std::pow(10.0f, drawnGain / 20.0f);
            // Bell: the exact power gain at the centre. Notch: 0, which toDb turns into the floor.
            response_[size_t(c + 2)] = a * a;
        } else if (s == Shape::Notch) {
            response_[size_t(c + 2)] = 0.0f;
        }
    }
    for (float& v : response_)
        v = toDb(v);
    responseValid = true;
    computeRows(g);
}

void EQBandCurve::computeRows(const EQDisplayGeometry& g) {
    rows_.resize(response_.size());
    // Same mapping as yForGain, inlined. rowsRange records the range used, so update can redo only
    // the rows when the range changes.
    const float top = g.topInset + g.leftInset, R = g.displayRange, p = g.pixelsPerDb();
    for (size_t i = 0; i < response_.size(); ++i)
        rows_[i] = top + (R - response_[i]) * p;
    rowsRange = R;
}

void EQBandCurve::computeHandle(const EQDisplayGeometry& g) {
    // The handle sits at the band's frequency. Its row depends on the shape: a cut uses its
    // resonance peak (0 dB without Q), BandPass and Notch use 0 dB, shelves use half the gain, and
    // every other shape uses the gain. handleRow_ keeps the snapped gain row in every case.
    const float x = g.snap(g.xForOctave(frequency()));
    handleRow_ = g.snap(g.yForGain(gain()));
    float y = handleRow_;
    const Shape s = shape();
    if (isCut())
        y = g.snap(g.yForGain(hasQ() ? cutResonanceDb(s, slope(), q()) : 0.0f));
    else if (s == Shape::BandPass || s == Shape::Notch)
        y = g.snap(g.yForGain(0.0f));
    else if (s == Shape::LowShelf || s == Shape::HighShelf)
        y = g.snap(g.yForGain(gain() * 0.5f));
    handle_ = {x, y};
    second_ = handle_;
    if (s == Shape::LowShelf || s == Shape::HighShelf) second_ = {x, g.snap(g.yForGain(gain() * 0.5f))};
    handleValid = true;
}

float EQBandCurve::rowAt(float x) const noexcept {
    if (rows_.empty()) return 0.0f;
    // The +2 offset matches the grid; x beyond either end reads the end row, and with no rows the
    // result is 0.
    const long i = std::clamp<long>(std::lround(x) + 2, 0, long(rows_.size()) - 1);
    return rows_[size_t(i)];
}

// --- EQResultCurve --------------------------------------------------------------------------------------

EQResultCurve::EQResultCurve(int index, int placement, gui::Color line, gui::Color fill)
    : index(index), placement(placement), lineColour(this, line), fillColour(this, fill) {}

bool EQResultCurve::hasMember(const EQBandCurve& band, int channels) const noexcept {
    // A curve in a group other than 0 takes no bands. With fewer than 2 channels it takes every
    // band; otherwise it takes stereo bands and bands placed on its own channel, so a Right band
    // is left out of the left curve.
    if (group != 0) return false;
    return channels < 2 || band.placement() == EQBandCurve::kStereo || band.placement() == placement;
}

float EQResultCurve::rowAt(float x) const noexcept {
    if (rows_.empty()) return 0.0f;
    const long i = std::clamp<long>(std::lround(x) + 2, 0, long(rows_.size()) - 1);
    return rows_[size_t(i)];
}

void EQResultCurve::computeSum(const EQDisplayGeometry& g, const std::vector<EQBandCurve*>& bands,
                               int channels, bool bypass) {
    // Adding dB multiplies the band gains. Under bypass the sum stays at 0 dB, drawing a flat
    // line.
    const size_t n = size_t(g.columnCount());
    response_.assign(n, 0.0f);
    if (!bypass)
        for (const EQBandCurve* b : bands) {
            if (!b->enabled() || !hasMember(*b, channels)) continue;
            const std::vector<float>& r = b->response();
            // A band response of a different length is only read up to the shorter size.
            const size_t m = std::min(n, r.size());
            for (size_t i = 0; i < m; ++i)
                response_[i] += r[i];
        }
    rows_.resize(n);
    for (size_t i = 0; i < n; ++i)
        rows_[i] = g.yForGain(response_[i]);
    valid = true;
}

// --- EQCurveSet -----------------------------------------------------------------------------------------

namespace {
gui::Color withAlpha(gui::Color c, int a) {
    c.a = std::uint8_t(a);
    return c;
}
} // namespace

// list_ holds raw pointers in band order for computeSum. The result curves get indices 0, 1 and 2
// for left, right and stereo, and visibility starts at its target, so nothing fades in at
// construction.
EQCurveSet::EQCurveSet() {
    for (int i = 0; i < kBandCount; ++i) {
        bands_.push_back(std::make_unique<EQBandCurve>(i));
        list_.push_back(bands_.back().get());
    }
    const gui::Color left(255, 255, 255, 255), right(255, 65, 65, 255), stereo(255, 196, 53, 255);
    results_.push_back(std::make_unique<EQResultCurve>(0, EQBandCurve::kLeft, left, withAlpha(left, 30)));
    results_.push_back(std::make_unique<EQResultCurve>(1, EQBandCurve::kRight, right, withAlpha(right, 30)));
    results_.push_back(
        std::make_unique<EQResultCurve>(2, EQBandCurve::kStereo, stereo, withAlpha(stereo, 50)));
    for (auto& r : results_)
        r->visibility = r->visibilityTarget = visibilityTarget(r->index);
}

void EQCurveSet::setGeometry(const EQDisplayGeometry& g) {
    if (g == geometry_) return;
    // Only fields that move the frequency grid rebuild it; height or range changes just invalidate
    // the curves.
    const bool grid = g.width != geometry_.width || g.leftInset != geometry_.leftInset ||
                      g.rightInset != geometry_.rightInset || g.lowestOctave != geometry_.lowestOctave ||
                      g.highestOctave != geometry_.highestOctave;
    geometry_ = g;
    if (grid) rebuildGrid();
    invalidateAll();
}

void EQCurveSet::rebuildGrid() {
    // A negative column count gives an empty grid. Column i is x = i - 2, so the grid starts two
    // px left of 0.
    const int n = std::max(geometry_.columnCount(), 0);
    omegas_.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        omegas_[size_t(i)] = omegaOf(geometry_.octaveForX(float(i - 2)));
}

void EQCurveSet::setGainScale(float scale) {
    if (scale == gainScale_) return;
    gainScale_ = scale;
    invalidateAll();
}

void EQCurveSet::setChannelCount(int channels) {
    if (channels == channels_) return;
    channels_ = channels;
    // Channel count changes membership only, so band responses stay valid and only the sums are
    // redone.
    for (auto& r : results_)
        r->valid = false;
}

void EQCurveSet::setBypass(bool on) {
    if (on == bypass_) return;
    bypass_ = on;
    for (auto& r : results_)
        r->valid = false;
}

void EQCurveSet::bandChanged(int band) {
    // A band out of range, such as -1, invalidates everything.
    if (band < 0 || band >= kBandCount) return invalidateAll();
    EQBandCurve& b = *bands_[size_t(band)];
    b.invalidate();
    // A placement change can move the band between curves: every curve it may have belonged to.
    for (auto& r : results_)
        r->valid = false;
}

void EQCurveSet::invalidateAll() {
    for (auto& b : bands_)
        b->invalidate();
    for (auto& r : results_)
        r->valid = false;
}

// rangeAnimating forces handles, responses and sums to be recomputed on every frame. Bands neither
// in use nor emphasized keep stale responses.
void EQCurveSet::update(bool rangeAnimating) {
    for (auto& b : bands_) {
        if (!b->handleValid || rangeAnimating) b->computeHandle(geometry_);
        if (!b->inUse() && b->emphasis == 0) continue;
        if (!b->responseValid || rangeAnimating)
            b->computeResponse(geometry_, omegas_, gainScale_);
        else if (b->rowsRange != geometry_.displayRange)
            b->computeRows(geometry_);
    }
    for (auto& r : results_) {
        if (r->visibility == 0 && r->visibilityTarget == 0) continue;
        // rangeSettled forces one more sum after an animation ends, with the final range.
        if (!r->valid || rangeAnimating || !r->rangeSettled) {
            // Members' responses must be current even when they are not drawn (Unused bands never count).
            for (auto& b : bands_)
                if (b->enabled() && !b->responseValid) b->computeResponse(geometry_, omegas_, gainScale_);
            r->computeSum(geometry_, list_, channels_, bypass_);
            r->rangeSettled = !rangeAnimating;
        }
    }
}

// The stereo curve is the visible one when there is one channel or every band in use is stereo,
// which includes having no bands. Otherwise left and right are visible: with 2 channels and one
// Left band among three, stereo gets 0 and left and right get 255.
int EQCurveSet::visibilityTarget(int resultCurve) const noexcept {
    int n = 0, s = 0;
    for (const auto& b : bands_) {
        if (!b->inUse()) continue;
        ++n;
        if (b->placement() == EQBandCurve::kStereo) ++s;
    }
    const bool allStereo = channels_ < 2 || s == n;
    const bool stereoCurve = results_[size_t(resultCurve)]->placement == EQBandCurve::kStereo;
    return (stereoCurve == allStereo) ? 255 : 0;
}

float EQCurveSet::handleDistance(const EQBandCurve& b, gui::Point p) const {
    // A band is as near as the closer of its handle and its second point.
    const gui::Point h = b.handle(), s = b.secondPoint();
    const float d1 = std::hypot(p.x - h.x, p.y - h.y);
    const float d2 = std::hypot(p.x - s.x, p.y - s.y);
    return std::min(d1, d2);
}

int EQCurveSet::hitBand(gui::Point p, float radius, int activeBand) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::infinity();
    for (const auto& b : bands_) {
        if (!b->inUse()) continue;
        const float d = handleDistance(*b, p);
        if (d <= radius && d <= bestD) best = b->band(), bestD = d; // equal: the higher index wins
    }
    // The active band wins if it is within radius and at most 4 px farther than the best: best 3
    // px, active 6 px gives the active band.
    if (activeBand >= 0 && activeBand < kBandCount && bands_[size_t(activeBand)]->inUse()) {
        const float e = handleDistance(*bands_[size_t(activeBand)], p);
        if (e <= radius && e < bestD + 4.0f) return activeBand;
    }
    return best;
}

int EQCurveSet::hitResultCurve(gui::Point p, int highlighted) const {
    // Within 20 px of the highlighted curve that curve alone decides: within 7 px it is returned,
    // otherwise -1, so a curve close by cannot take over the highlight.
    if (highlighted >= 0 && highlighted < resultCount() && results_[size_t(highlighted)]->visibility > 0) {
        const float d = std::fabs(results_[size_t(highlighted)]->rowAt(p.x) - p.y);
        if (d <= 20.0f) return d <= 7.0f ? highlighted : -1;
    }
    // Otherwise the shown curve with the highest index within 7 px is returned.
    for (int k = resultCount() - 1; k >= 0; --k) {
        const EQResultCurve& r = *results_[size_t(k)];
        if (r.visibility <= 0 || !r.shown.value()) continue;
        if (std::fabs(r.rowAt(p.x) - p.y) <= 7.0f) return k;
    }
    return -1;
}

int EQCurveSet::freeBand() const noexcept {
    // The lowest free index, or -1 when all bands are in use.
    for (const auto& b : bands_)
        if (!b->inUse()) return b->band();
    return -1;
}

EQBandCurve::Shape EQCurveSet::shapeForPosition(gui::Point p, int flags, bool spectrumGrab) const {
    using S = EQBandCurve::Shape;
    if (spectrumGrab) return S::Bell;
    const float W = geometry_.width, H = geometry_.height;
    // The bottom fifth of the height gives Notch. Then, horizontally: with W = 780, x < 80 is
    // LowCut and x < 120 is LowShelf, mirrored at the right edge. A band created by dragging skips
    // the cut zones, so its shelf zone reaches the edge.
    if (p.y >= H * 0.8f) return S::Notch;
    const bool dragged = (flags & kDragCreated) != 0;
    if (p.x < 4.0f / 39.0f * W && !dragged) return S::LowCut;
    if (p.x < 6.0f / 39.0f * W) return S::LowShelf;
    if (p.x >= W - 4.0f / 39.0f * W && !dragged) return S::HighCut;
    if (p.x >= W - 6.0f / 39.0f * W) return S::HighShelf;
    return S::Bell;
}

EQCurveSet::BandValues EQCurveSet::defaultBandValues(gui::Point p, int flags, int band, bool spectrumGrab,
                                                     int resultCurve) const {
    using S = EQBandCurve::Shape;
    const EQDisplayGeometry& g = geometry_;
    BandValues v;
    float o = g.octaveForX(p.x);
    if (flags & kSnapSemitone) {
        // Rounds to the nearest twelfth of an octave on a grid anchored at this constant.
        const float n = std::round((o - 8.78136f) * 12.0f + 69.0f);
        o = (n - 69.0f) / 12.0f + 8.78136f;
    }
    v.frequency = std::clamp(o, kLowestFrequency, kHighestFrequency);
    const S shape = shapeForPosition(p, flags, spectrumGrab);
    v.shapeIndex = EQBandCurve::listIndexOf(shape);
    v.gain = EQBandCurve::shapeHasGain(shape) ? std::clamp(g.gainForY(p.y), -30.0f, 30.0f) : 0.0f;
    v.slope = 1;
    float q = 1.0f;
    if (EQBandCurve::shapeIsCut(shape)) {
        // A press within 10 % of the height from the 0 dB row asks for no peak. Otherwise it asks
        // for the press gain; cutQForResonance clamps negative gains to 0.
        const float target = std::fabs(p.y - g.yForGain(0.0f)) <= 0.1f * g.height ? 0.0f : g.gainForY(p.y);
        q = EQBandCurve::cutQForResonance(shape, v.slope, target);
    } else if (shape == S::Notch) {
        q = 5.0f;
    } else if (shape == S::LowShelf || shape == S::HighShelf) {
        q = 0.3f;
    } else if (spectrumGrab) {
        // Q runs from 0.5 at the left edge to 15.5 at the right.
        q = p.x * 15.0f / std::max(g.width, 1.0f) + 0.5f;
    } else if (flags & kDragCreated) {
        float d = std::numeric_limits<float>::infinity();
        const EQResultCurve* curve =
            resultCurve >= 0 && resultCurve < resultCount() ? results_[size_t(resultCurve)].get() : nullptr;
        for (const auto& b : bands_) {
            if (b->band() == band || !b->inUse()) continue;
            if (curve && !curve->hasMember(*b, channels_)) continue;
            d = std::min(d, std::fabs(b->frequency() - v.frequency));
        }
        // Q from the octave distance to the nearest other band in use, counting only members of
        // the given curve: 0.5 octave gives 3. With no such band, d is infinite, so the result is
        // 0 and clamps to 1.
        q = std::clamp(1.5f / std::max(d, 0.1f), 1.0f, 5.0f);
    }
    v.qPlain = EQBandCurve::plainQ(q);
    return v;
}
