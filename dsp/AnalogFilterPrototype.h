#pragma once
// The analog reference design of one equaliser band.
//
// A band (shape, slope, gain, Q, frequency) becomes a cascade of at most eight analog second-order
// sections: a Butterworth-type lowpass prototype, given shelving gain, transformed into the band's shape
// (lowpass to highpass, band-pass or band-stop) and scaled to the band frequency. This design is the
// reference curve of the product: the editor draws it, the phase-correcting modes reproduce it and the
// biquad designs (BiquadDesign) approximate it.
//
// All frequencies are angular frequencies in radians per sample, ω = 2π·f/fs; the analog response "at ω"
// is the response of the analog filter at analog angular frequency ω when the band frequency is also
// expressed as ω0 = 2π·f0/fs. Frequencies above π are valid inputs.
//
// Everything here is fixed-size and allocation-free, so designs may run on the audio thread. A prototype
// is a value type: copy it to keep a design. One object is used by one thread at a time.

#include <algorithm>
#include <array>
#include <complex>

class AnalogFilterPrototypeBase {
public:
    virtual ~AnalogFilterPrototypeBase() = default;

    // Complex response H(jx) at angular frequency x (radians per sample). Thread: any.
    virtual std::complex<double> response(double x) const noexcept = 0;
    // Multiplies |H(jx)|² (each factor floored at 0) into out[i] for count frequencies x[i]. The caller
    // fills out with 1 first, or with the product of other designs to combine bands. Thread: any.
    virtual void multiplySquaredMagnitudes(const float* x, float* out, int count) const noexcept = 0;
    // |H(jx)|² at one angular frequency. Thread: any.
    virtual double squaredMagnitude(double x) const noexcept = 0;
    // Writes arg H(jx) in radians for count frequencies (base version: atan2 of response()). Thread: any.
    virtual void phases(const float* x, float* out, int count) const noexcept;
    // Sets the band frequency ω0 (radians per sample), clamped to at most 1e6 (its reciprocal to at least
    // 1e-6). Thread: any.
    virtual void setFrequency(double omega0) noexcept;

    double frequency() const noexcept { return omega0_; }
    // 1/ω0, at least 1e-6 (computed on demand: the designs rescale often and never need it).
    double inverseFrequency() const noexcept { return std::max(1.0 / omega0_, 0.000001); }

protected:
    double omega0_ = 1.0;
};

class AnalogFilterPrototype final : public AnalogFilterPrototypeBase {
public:
    // The filter shapes. The user's shape list maps to these through shapeFromListIndex(). The reserved
    // values exist for completeness of the numbering and design as a flat response.
    enum class Shape : int {
        HighCut = 0,
        Reserved1 = 1,
        LowShelf = 2,
        LowCut = 3,
        Reserved4 = 4,
        HighShelf = 5,
        TiltShelf = 6,
        Bell = 7,
        BandPass = 8,
        Reserved9 = 9,
        Notch = 10,
        Reserved11 = 11,
        Reserved12 = 12,
    };
    static constexpr int kShapeCount = 13;
    static constexpr int kMaxSections = 8;
    static constexpr int kMaxSets = 8;

    // The user's shape list "Bell,Low Shelf,Low Cut,High Shelf,High Cut,Notch,Band Pass,Tilt Shelf"
    // (index 0..7) as Shape values; out-of-range indices give Bell.
    static Shape shapeFromListIndex(int index) noexcept;
    // True for the shapes whose response depends on the gain (shelves, tilt, Bell).
    static constexpr bool usesGain(Shape shape) noexcept {
        return shape == Shape::Reserved1 || shape == Shape::LowShelf || shape == Shape::Reserved4 ||
               shape == Shape::HighShelf || shape == Shape::TiltShelf || shape == Shape::Bell ||
               shape == Shape::Reserved12;
    }
    // True for the band-pass and band-stop shapes (Bell, Band Pass, Notch).
    static constexpr bool isBandShape(Shape shape) noexcept {
        return shape == Shape::Bell || shape == Shape::BandPass || shape == Shape::Reserved9 ||
               shape == Shape::Notch;
    }
    // Filter order for a slope index (0..8 = 6..96 dB/oct, fractional values interpolate), raised to the
    // shape's minimum order and snapped to an integer within 0.001.
    static float orderForSlope(Shape shape, float slopeIndex) noexcept;
    // Number of digital sections a band of this shape and slope uses (1..8).
    static int sectionCountFor(Shape shape, float slopeIndex) noexcept;
    // Q' used by the design: the shelf Q mapping for shelves and tilt (Q = 1 gives 1/√2), Q·(1/√2) else.
    static float designQ(Shape shape, float q) noexcept;

    // One analog section H(s) = (b2·s² + b1·ω0·s + b0·ω0²) / (a2·s² + a1·ω0·s + a0·ω0²); a first-order
    // section has b2 = a2 = 0. The squared-magnitude polynomial
    // |H(jx)|² = (c4·x⁴ + c2·x² + c0) / (d4·x⁴ + d2·x² + d0) is kept up to date with every change.
    class BiquadPrototype final : public AnalogFilterPrototypeBase {
    public:
        struct MagnitudePolynomial {
            double c4 = 0, c2 = 0, c0 = 1, d4 = 0, d2 = 0, d0 = 1;
        };

        std::complex<double> response(double x) const noexcept override;
        // Multiplies this section's |H|² (floored at 0) into out.
        void multiplySquaredMagnitudes(const float* x, float* out, int count) const noexcept override;
        double squaredMagnitude(double x) const noexcept override;
        void phases(const float* x, float* out, int count) const noexcept override;
        void setFrequency(double omega0) noexcept override;
        // Adds arg N(jx) − arg D(jx) to out (single precision, polynomial arctangent).
        void addPhases(const float* x, float* out, int count) const noexcept;

        void setCoefficients(double b2, double b1, double b0, double a2, double a1, double a0) noexcept;
        double b2() const noexcept { return b2_; }
        double b1() const noexcept { return b1_; }
        double b0() const noexcept { return b0_; }
        double a2() const noexcept { return a2_; }
        double a1() const noexcept { return a1_; }
        double a0() const noexcept { return a0_; }
        // Second order when |b2| or |a2| exceeds single-precision epsilon.
        bool isSecondOrder() const noexcept { return secondOrder_; }
        const MagnitudePolynomial& magnitudePolynomial() const noexcept { return poly_; }
        // |H(jx)|² from the polynomial, floored at 0 (inline: the designs evaluate it often).
        double magnitudeAt(double x) const noexcept {
            const double x2 = x * x;
            const double num = (poly_.c4 * x2 + poly_.c2) * x2 + poly_.c0;
            const double den = (poly_.d4 * x2 + poly_.d2) * x2 + poly_.d0;
            if (!(den > 0.0)) return num > 0.0 ? 1e30 : 1.0; // only for degenerate sections
            const double m = num / den;
            return m > 0.0 ? m : 0.0;
        }

        // What a change of ω0 leaves alone: |H|² at zero and infinite frequency, and the extrema of |H(jx)|²
        // (d|H|²/dx = 0, x > 0) as multiples of ω0, ascending, with |H|² there. Moving a band only rescales
        // its sections, so these are found once per pole-zero design instead of at every frequency change.
        struct MagnitudeFeatures {
            double atZero = 1, atInfinity = 0; // as the default section's coefficients give
            double extremum[2] = {0, 0};
            double extremumMagnitude[2] = {0, 0};
            int extremumCount = 0;
        };
        const MagnitudeFeatures& magnitudeFeatures() const noexcept { return features_; }

        // Relative frequency of the pole-zero set this section came from (its natural frequency is
        // frequencyFactor·ω0), its damping ζ, and its half of a band-pass/band-stop pair: −1 when the set
        // gave only this section, 0 for the lower and 1 for the upper section of a pair.
        double frequencyFactor = 1.0;
        float zeta = 0.70710677f;
        int pairIndex = -1;

    private:
        friend class AnalogFilterPrototype; // sets coefficients and frequency with one polynomial update
        void updatePolynomial() noexcept;
        // Everything that depends on the coefficients alone (order, polynomial at ω0 = 1, features).
        void updateFeatures() noexcept;

        double b2_ = 0, b1_ = 0, b0_ = 1, a2_ = 0, a1_ = 0, a0_ = 1;
        MagnitudePolynomial poly_;
        MagnitudePolynomial unit_; // at ω0 = 1
        MagnitudeFeatures features_;
        bool secondOrder_ = false;
    };

    // Poles and zeros of one lowpass-prototype set and what the transformations did to it. A root at
    // infinity is stored as (+∞, 0).
    struct PoleZeroSet {
        std::array<std::complex<double>, 4> poles{};
        std::array<std::complex<double>, 4> zeros{};
        int count = 0;
        double gain = 1.0;
        double frequencyFactor = 1.0;
        double zeta = 0.70710677;
    };

    // Design entry: builds the band's analog design and leaves it set to omega0 (radians per sample; values
    // above π are allowed). slopeIndex is the slope list index (0..8) as a float, gainDb is clamped to
    // ±30 dB for gain-using shapes, q is the user's Q (0.025..40). prewarpBandwidth scales the bandwidth of
    // the band shapes for bilinear designs with prewarped bandwidth. tiltReference (radians per sample) is
    // reserved for Shape 12. Thread: any (no allocation).
    void design(Shape shape, float slopeIndex, float gainDb, float q, double omega0,
                float tiltReference = 0.0f, bool prewarpBandwidth = false) noexcept;

    // Product of the sections' responses.
    std::complex<double> response(double x) const noexcept override;
    // Multiplies every section's |H|² into out (so several bands combine by repeated calls).
    void multiplySquaredMagnitudes(const float* x, float* out, int count) const noexcept override;
    // Fills out with |H|² of this design alone.
    void squaredMagnitudes(const float* x, float* out, int count) const noexcept;
    double squaredMagnitude(double x) const noexcept override;
    // Writes the summed section phases wrapped into (−π, π].
    void phases(const float* x, float* out, int count) const noexcept override;
    // Adds this design's phase to out and wraps the sum into (−π, π] (combines bands).
    void addPhases(const float* x, float* out, int count) const noexcept;
    void setFrequency(double omega0) noexcept override;

    int sectionCount() const noexcept { return sectionCount_; }
    const BiquadPrototype& section(int i) const noexcept { return sections_[static_cast<std::size_t>(i)]; }
    int setCount() const noexcept { return setCount_; }
    const PoleZeroSet& set(int i) const noexcept { return sets_[static_cast<std::size_t>(i)]; }

    Shape shape() const noexcept { return shape_; }
    // Order of the lowpass prototype actually built (halved for the band shapes).
    float order() const noexcept { return order_; }
    // Q' of the band (after the shape's Q mapping).
    float designQ() const noexcept { return q_; }
    // 1/Q' in double precision (kept with the design: the digital designs read it at every rescale).
    double inverseDesignQ() const noexcept { return inverseQ_; }
    float linearGain() const noexcept { return gain_; }

    // Wraps a phase into (−π, π] the way the array operations do.
    static float wrapPhase(float v) noexcept;

private:
    void buildLowpass(float n, bool gainShape, float gainDb) noexcept;
    void transformSets(float bandwidth) noexcept;
    void buildSections(float qPrime) noexcept;
    // Q' and its reciprocal, always set together.
    void setDesignQ(float qPrime) noexcept {
        q_ = qPrime;
        inverseQ_ = 1.0 / static_cast<double>(qPrime);
    }

    std::array<BiquadPrototype, kMaxSections> sections_{};
    std::array<PoleZeroSet, kMaxSets> sets_{};
    int sectionCount_ = 0;
    int setCount_ = 0;
    float order_ = 0.0f;
    float q_ = 0.70710677f;
    double inverseQ_ = 1.0 / static_cast<double>(0.70710677f);
    float gain_ = 1.0f;
    Shape shape_ = Shape::Bell;
};
