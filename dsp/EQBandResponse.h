#pragma once
// Per-band responses sampled on the bins of a mapping, for the phase-correcting modes.
//
// - EQAnalogResponse: the band's analog design H(jω) (the reference curve), complex.
// - EQBiquadResponse: the band's digital sections Π (b0 + b1·z⁻¹ + b2·z⁻²) / (1 + a1·z⁻¹ + a2·z⁻²) at
//   z = e^(jω), complex; in natural-phase mode these are the sections running in the signal path (magnitude
//   matched, direct form, phase-correction rule set).
// - EQMagnitudeResponse: the analog design's squared magnitude |H(jω)|², zero phase (linear-phase mode).
//
// Bin i is evaluated at the angular frequency ω_i = 2π·f_i/fs (radians per sample) of the mapping's bin
// frequency f_i. The owner may share one precomputed array of these ω among all band responses
// (setAngularFrequencies); bins beyond it are computed from the mapping and the sample rate.
//
// Threads: designed (setPrototype, setDesign, setCoefficients) and read on the audio thread; built and
// cache-sized on the main thread.

#include <array>
#include <cmath>
#include <complex>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/DiscreteFrequencyResponseSource.h"

// The angular frequency of each bin of a mapping: a shared array, with the mapping and the sample rate as
// fallback.
class EQBinFrequencies {
public:
    explicit EQBinFrequencies(const DiscreteFrequencyResponseSource::Mapping& mapping) noexcept
        : mapping_(&mapping) {}
    // Shared array of `count` angular frequencies (not owned; may be null). Thread: audio.
    void setAngularFrequencies(const float* omega, int count) noexcept {
        omega_ = omega;
        count_ = omega ? count : 0;
    }
    // Shared array of e^(−jω) for the first `count` bins, each from the ω that omega() gives (not owned;
    // may be null): the digital responses then take no cosine and sine per bin. Thread: audio.
    void setRotations(const std::complex<double>* rotations, int count) noexcept {
        rotations_ = rotations;
        rotationCount_ = rotations ? count : 0;
    }
    // e^(−jω) of bin i.
    std::complex<double> rotation(int bin) const noexcept {
        if (bin >= 0 && bin < rotationCount_) return rotations_[bin];
        const double w = omega(bin);
        return {std::cos(w), -std::sin(w)};
    }
    void setSampleRate(double fs) noexcept { sampleRate_ = fs > 0.0 ? fs : 48000.0; }
    double sampleRate() const noexcept { return sampleRate_; }
    // ω of bin i in radians per sample.
    double omega(int bin) const noexcept;
    // ω of bins first … first + count − 1 as floats: the shared array itself when it covers the range,
    // else `scratch` filled (room for count).
    const float* omegas(int first, int count, float* scratch) const noexcept;

private:
    const DiscreteFrequencyResponseSource::Mapping* mapping_;
    const float* omega_ = nullptr;
    int count_ = 0;
    const std::complex<double>* rotations_ = nullptr;
    int rotationCount_ = 0;
    double sampleRate_ = 48000.0;
};

class EQAnalogResponse : public CachedDiscreteFrequencyResponseSource {
public:
    // capacity: bins to cache (the mapping's bin count, N/2 + 1). Thread: main.
    EQAnalogResponse(Mapping& mapping, int capacity);

    EQBinFrequencies& frequencies() noexcept { return frequencies_; }
    // Copies a band design and drops the cached bins. Thread: audio.
    void setPrototype(const AnalogFilterPrototype& prototype) noexcept;
    const AnalogFilterPrototype& prototype() const noexcept { return prototype_; }

protected:
    std::complex<float> computeBin(int bin) noexcept override;

private:
    AnalogFilterPrototype prototype_;
    EQBinFrequencies frequencies_;
};

class EQBiquadResponse : public CachedDiscreteFrequencyResponseSource {
public:
    static constexpr int kMaxSections = AnalogFilterPrototype::kMaxSections;

    EQBiquadResponse(Mapping& mapping, int capacity);

    EQBinFrequencies& frequencies() noexcept { return frequencies_; }
    // Designs the sections from a band design as the natural-phase signal path does (magnitude matching,
    // direct form, phase-correction rule set) and drops the cached bins. Thread: audio.
    void setDesign(const AnalogFilterPrototype& prototype) noexcept;
    // Direct-form sections (b0, b1, b2, a1, a2), at most kMaxSections. Thread: audio.
    void setCoefficients(const double* coefficients, int sections) noexcept;
    int sectionCount() const noexcept { return sections_; }
    const double* coefficients() const noexcept { return coefficients_.data(); }

protected:
    std::complex<float> computeBin(int bin) noexcept override;

private:
    std::array<double, 5 * kMaxSections> coefficients_{};
    int sections_ = 0;
    EQBinFrequencies frequencies_;
};

class EQMagnitudeResponse : public CachedDiscreteMagnitudeResponseSource {
public:
    EQMagnitudeResponse(Mapping& mapping, int capacity);

    EQBinFrequencies& frequencies() noexcept { return frequencies_; }
    void setPrototype(const AnalogFilterPrototype& prototype) noexcept;
    const AnalogFilterPrototype& prototype() const noexcept { return prototype_; }

protected:
    void computeMagnitudesSquared(int first, int count, float* out) noexcept override;

private:
    AnalogFilterPrototype prototype_;
    EQBinFrequencies frequencies_;
};
