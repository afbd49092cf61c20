/*
 * Supplies the per-bin computations of the three cached band-response sources. Each source owns an
 * EQBinFrequencies that turns a bin into ω, taken from a shared array when the array covers that
 * bin and otherwise from the mapping's bin frequency and the sample rate. Every design setter
 * copies or builds the band first and then invalidates, so the next reads refill the cache from
 * bin 0. The analog source evaluates the prototype at ω. The biquad source multiplies its section
 * ratios at e^(−jω). The magnitude source passes ω in chunks to the prototype's batched
 * squared-magnitude routine.
 */
#include "dsp/EQBandResponse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/BiquadDesign.h"

namespace {
// This sets the size of the stack scratch in computeMagnitudesSquared. For example, 200 bins are
// handled as chunks of 64, 64, 64 and 8.
constexpr int kChunk = 64;
}

// ---- EQBinFrequencies ----

double EQBinFrequencies::omega(int bin) const noexcept {
    // Array values are floats widened to double; bins beyond the array are computed in double. At
    // fs = 48000, a 1000 Hz bin gives ω ≈ 0.1309.
    if (bin >= 0 && bin < count_) return omega_[bin];
    return 2.0 * std::numbers::pi * mapping_->frequency(bin) / sampleRate_;
}

const float* EQBinFrequencies::omegas(int first, int count, float* scratch) const noexcept {
    // The whole range must lie inside the array. A partial overlap falls back to computing every
    // bin into scratch, which must have room for count.
    if (first >= 0 && first + count <= count_) return omega_ + first;
    for (int i = 0; i < count; ++i)
        scratch[i] = static_cast<float>(omega(first + i));
    return scratch;
}

// ---- EQAnalogResponse ----

EQAnalogResponse::EQAnalogResponse(Mapping& mapping, int capacity)
    : CachedDiscreteFrequencyResponseSource(mapping, capacity), frequencies_(mapping) {}

void EQAnalogResponse::setPrototype(const AnalogFilterPrototype& prototype) noexcept {
    prototype_ = prototype;
    // Without this, bins cached from the previous design would still be returned.
    invalidate();
}

std::complex<float> EQAnalogResponse::computeBin(int bin) noexcept {
    const std::complex<double> h = prototype_.response(frequencies_.omega(bin));
    return {static_cast<float>(h.real()), static_cast<float>(h.imag())};
}

// ---- EQBiquadResponse ----

EQBiquadResponse::EQBiquadResponse(Mapping& mapping, int capacity)
    : CachedDiscreteFrequencyResponseSource(mapping, capacity), frequencies_(mapping) {}

void EQBiquadResponse::setDesign(const AnalogFilterPrototype& prototype) noexcept {
    BiquadDesign::design(prototype, coefficients_.data(), BiquadDesign::Method::MagnitudeMatched,
                         BiquadDesign::Layout::DirectForm, BiquadDesign::RuleSet::PhaseCorrection);
    // The section count comes from the prototype, clamped to the fixed coefficient array.
    sections_ = std::clamp(prototype.sectionCount(), 0, kMaxSections);
    invalidate();
}

void EQBiquadResponse::setCoefficients(const double* coefficients, int sections) noexcept {
    sections_ = std::clamp(sections, 0, kMaxSections);
    // Only the clamped count is copied, five values per section; a negative count copies nothing.
    std::copy(coefficients, coefficients + 5 * sections_, coefficients_.begin());
    invalidate();
}

std::complex<float> EQBiquadResponse::computeBin(int bin) noexcept {
    // z2 = e^(−2jω) is derived from z1, so each bin needs at most one cosine and sine pair.
    const std::complex<double> z1 = frequencies_.rotation(bin); // e^(−jω)
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h(1.0, 0.0);
    for (int s = 0; s < sections_; ++s) {
        const double* c = coefficients_.data() + 5 * s;
        const std::complex<double> den = 1.0 + c[3] * z1 + c[4] * z2;
        // Such a section then contributes a factor of 1 instead of an infinite or NaN ratio.
        if (den == std::complex<double>(0.0, 0.0)) continue; // a degenerate section is left out
        h *= (c[0] + c[1] * z1 + c[2] * z2) / den;
    }
    return {static_cast<float>(h.real()), static_cast<float>(h.imag())};
}

// ---- EQMagnitudeResponse ----

EQMagnitudeResponse::EQMagnitudeResponse(Mapping& mapping, int capacity)
    : CachedDiscreteMagnitudeResponseSource(mapping, capacity), frequencies_(mapping) {}

void EQMagnitudeResponse::setPrototype(const AnalogFilterPrototype& prototype) noexcept {
    prototype_ = prototype;
    invalidate();
}

// omegas returns the shared array directly when it covers a chunk, so scratch is filled only for
// the bins outside it.
void EQMagnitudeResponse::computeMagnitudesSquared(int first, int count, float* out) noexcept {
    float scratch[kChunk];
    for (int done = 0; done < count; done += kChunk) {
        const int c = std::min(kChunk, count - done);
        const float* w = frequencies_.omegas(first + done, c, scratch);
        prototype_.squaredMagnitudes(w, out + done, c);
    }
}
