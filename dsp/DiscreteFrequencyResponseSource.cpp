/*
 * Implements the bin grid, the base source's per-bin helpers and two lazy caches on top of it. A
 * Mapping derives its step and bin count from its four properties and, after each recompute, calls
 * mappingChanged on every source attached to it. Sources attach in their constructor and detach in
 * their destructor. Both cached variants answer mappingChanged by dropping their cache, then
 * refill it from bin 0 upward as bins are read. The complex cache keeps a bin only when it is the
 * next one, while the magnitude cache fills whole groups of four up to the requested end.
 */
#include "dsp/DiscreteFrequencyResponseSource.h"

#include <algorithm>
#include <cmath>

#include "base/Check.h"

// ---- Mapping ----

DiscreteFrequencyResponseSource::Mapping::Mapping()
    : logarithmic(this, false), lowest(this, 20.0f), highest(this, 20000.0f), intervals(this, 255) {
    // Running update here gives step_ and bins_ the defaults before any source attaches: 255
    // intervals make 256 bins with a step of (20000 − 20)/255 ≈ 78.35 Hz.
    update();
}

DiscreteFrequencyResponseSource::Mapping::~Mapping() {
    // Sources must be gone first; a dangling registration would be a lifetime fault of the owner.
    VIREO_CHECK(sources_.empty());
}

// While batching_ is set, propertyChanged ignores the callbacks from the four assigns, so the
// sources are told once with all new values and never see a mix of old and new ones.
void DiscreteFrequencyResponseSource::Mapping::set(bool logScale, float f0, float f1, int n) noexcept {
    batching_ = true;
    logarithmic.assign(logScale);
    lowest.assign(f0);
    highest.assign(f1);
    intervals.assign(n);
    batching_ = false;
    update();
}

// Outside set, each single property change recomputes the grid and notifies the sources at once.
void DiscreteFrequencyResponseSource::Mapping::propertyChanged(AbstractProperty*) {
    if (!batching_) update();
}

void DiscreteFrequencyResponseSource::Mapping::update() noexcept {
    // Zero or negative interval counts act as 1, so the divisions below are defined and binCount
    // is at least 2.
    const int n = std::max(intervals.value(), 1);
    bins_ = n + 1;
    const double f0 = lowest.value(), f1 = highest.value();
    // A logarithmic step needs positive, finite ends; otherwise the step is 0, frequency() returns
    // f0 for every bin and binOf returns 0. Example: 20 to 20000 Hz over 255 intervals gives
    // ln(1000)/255 ≈ 0.0271.
    if (logarithmic.value())
        step_ =
            (f0 > 0.0 && f1 > 0.0 && std::isfinite(f0) && std::isfinite(f1)) ? std::log(f1 / f0) / n : 0.0;
    else
        step_ = (std::isfinite(f0) && std::isfinite(f1)) ? (f1 - f0) / n : 0.0;
    // Sources are told only after step_ and bins_ are final, because the cached ones read
    // binCount() to size themselves.
    for (DiscreteFrequencyResponseSource* s : sources_)
        s->mappingChanged();
}

// There is no range check: bins outside 0 … n extrapolate along the same line or curve. With the
// defaults, bin 2 lies at 20 + 2·78.35 ≈ 176.7 Hz.
double DiscreteFrequencyResponseSource::Mapping::frequency(int bin) const noexcept {
    const double f0 = lowest.value();
    return logarithmic.value() ? f0 * std::exp(bin * step_) : f0 + bin * step_;
}

int DiscreteFrequencyResponseSource::Mapping::binOf(double frequency) const noexcept {
    if (step_ == 0.0 || !std::isfinite(frequency)) return 0;
    double x;
    if (logarithmic.value()) {
        const double f0 = lowest.value();
        if (frequency <= 0.0 || f0 <= 0.0) return 0;
        x = std::log(frequency / f0) / step_;
    } else {
        x = (frequency - lowest.value()) / step_;
    }
    const double r = std::round(x); // halves away from zero
    // Frequencies at or below the first bin map to bin 0.
    if (!(r > 0.0)) return 0;
    // The comparison is made in double before the cast, so a very large x never reaches the int
    // conversion.
    return r >= bins_ - 1 ? bins_ - 1 : static_cast<int>(r);
}

// Duplicates are not checked; detach removes every copy of a pointer.
void DiscreteFrequencyResponseSource::Mapping::attach(DiscreteFrequencyResponseSource* source) {
    VIREO_MAIN_THREAD();
    sources_.push_back(source);
}

// Erase-remove: a source that is not registered leaves the list unchanged.
void DiscreteFrequencyResponseSource::Mapping::detach(DiscreteFrequencyResponseSource* source) noexcept {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

// ---- DiscreteFrequencyResponseSource ----

DiscreteFrequencyResponseSource::DiscreteFrequencyResponseSource(Mapping& mapping) : mapping_(&mapping) {
    // Registering here means mapping changes reach this source from its first use; the
    // destructor's detach is why the mapping must outlive it.
    mapping_->attach(this);
}

DiscreteFrequencyResponseSource::~DiscreteFrequencyResponseSource() {
    mapping_->detach(this);
}

// The frequency snaps to its nearest bin, so the answer is stepwise between bin frequencies.
std::complex<float> DiscreteFrequencyResponseSource::response(float frequency) noexcept {
    return binResponse(mapping_->binOf(frequency));
}

// Each bin goes through the virtual binResponse, so a derived cache serves and fills these too.
void DiscreteFrequencyResponseSource::binResponses(int first, int count, std::complex<float>* out) noexcept {
    for (int i = 0; i < count; ++i)
        out[i] = binResponse(first + i);
}

// std::norm gives re² + im².
float DiscreteFrequencyResponseSource::binMagnitudeSquared(int bin) noexcept {
    return std::norm(binResponse(bin));
}

void DiscreteFrequencyResponseSource::binMagnitudesSquared(int first, int count, float* out) noexcept {
    for (int i = 0; i < count; ++i)
        out[i] = binMagnitudeSquared(first + i);
}

// ---- CachedDiscreteFrequencyResponseSource ----

CachedDiscreteFrequencyResponseSource::CachedDiscreteFrequencyResponseSource(Mapping& mapping, int capacity)
    : DiscreteFrequencyResponseSource(mapping) {
    // reserve calls invalidate, which reads mapping().binCount(); the base constructor has already
    // attached the mapping by then.
    reserve(capacity);
}

// The capacity only grows. A smaller request keeps the buffer but still drops the cached bins.
void CachedDiscreteFrequencyResponseSource::reserve(int bins) {
    VIREO_MAIN_THREAD();
    if (bins > capacity()) cache_.resize(static_cast<std::size_t>(bins));
    invalidate();
}

// Only bins below size_ can be kept. For example, a capacity of 129 with a 256-bin mapping caches
// bins 0 … 128 and recomputes the rest on every read.
void CachedDiscreteFrequencyResponseSource::invalidate() noexcept {
    filled_ = 0;
    size_ = std::min(mapping().binCount(), capacity());
}

// The cache stays a contiguous prefix 0 … filled_ − 1. With filled_ = 3, a read of bin 5 is
// computed and not stored, while a read of bin 3 is stored and makes filled_ 4.
std::complex<float> CachedDiscreteFrequencyResponseSource::binResponse(int bin) noexcept {
    if (bin >= 0 && bin < filled_) return cache_[static_cast<std::size_t>(bin)];
    const std::complex<float> v = computeBin(bin);
    if (bin == filled_ && bin < size_) cache_[static_cast<std::size_t>(filled_++)] = v;
    return v;
}

// ---- CachedDiscreteMagnitudeResponseSource ----

CachedDiscreteMagnitudeResponseSource::CachedDiscreteMagnitudeResponseSource(Mapping& mapping, int capacity)
    : DiscreteFrequencyResponseSource(mapping) {
    reserve(capacity);
}

void CachedDiscreteMagnitudeResponseSource::reserve(int bins) {
    VIREO_MAIN_THREAD();
    // Room for whole groups of four.
    const int rounded = (bins + 3) & ~3;
    if (rounded > capacity()) cache_.resize(static_cast<std::size_t>(rounded));
    invalidate();
}

void CachedDiscreteMagnitudeResponseSource::invalidate() noexcept {
    filled_ = 0;
    size_ = std::min(mapping().binCount(), capacity());
}

// filled_ stays a multiple of four, so groups start aligned. With filled_ = 8 and end = 10, bins 8
// … 11 are computed. The fill may pass size_, up to the next multiple of four within capacity.
void CachedDiscreteMagnitudeResponseSource::fillTo(int end) noexcept {
    // Whole groups of four, never past the cache.
    end = std::min((end + 3) & ~3, capacity());
    if (end > filled_) {
        computeMagnitudesSquared(filled_, end - filled_, cache_.data() + filled_);
        filled_ = end;
    }
}

// A single bin goes through the range path, so it both uses and extends the cache.
float CachedDiscreteMagnitudeResponseSource::binMagnitudeSquared(int bin) noexcept {
    float v = 0.0f;
    binMagnitudesSquared(bin, 1, &v);
    return v;
}

// The cache grows only at its end: a request that starts beyond the filled bins (after an invalidation in
// the middle of a kernel rebuild) is computed without being kept, so it never pays for the bins before it.
void CachedDiscreteMagnitudeResponseSource::binMagnitudesSquared(int first, int count, float* out) noexcept {
    if (count <= 0) return;
    // A start exactly at filled_ is accepted and extends the cache; a start past filled_, below
    // zero or past size_ is computed straight into out.
    if (first < 0 || first > filled_ || first >= size_) {
        computeMagnitudesSquared(first, count, out);
        return;
    }
    // The part past size_ is never cached. Example: size_ = 257, first = 250, count = 10 fills up
    // to 260, copies bins 250 … 256 and computes bins 257 … 259 directly.
    const int cachedEnd = std::min(first + count, size_);
    if (cachedEnd > filled_) fillTo(cachedEnd);
    std::copy(cache_.data() + first, cache_.data() + cachedEnd, out);
    if (cachedEnd < first + count)
        computeMagnitudesSquared(cachedEnd, first + count - cachedEnd, out + (cachedEnd - first));
}

std::complex<float> CachedDiscreteMagnitudeResponseSource::binResponse(int bin) noexcept {
    // The squared magnitude is clamped at zero so a slightly negative computed value cannot give a
    // NaN from sqrt. The phase is always zero.
    return {std::sqrt(std::max(binMagnitudeSquared(bin), 0.0f)), 0.0f};
}
