/*
 * Designs an s-domain filter for one equaliser band shape from a slope index, gain, Q and centre
 * frequency, and evaluates its magnitude and phase. design() resets the state, maps the inputs,
 * and derives a possibly fractional order from the slope. It then builds a Butterworth-based
 * lowpass as pole-zero sets, or three fixed real-root sets for orders below one. Next it maps
 * those sets to highpass and/or band-pass, and splits each set into BiquadPrototype sections
 * before setting their frequency. Each section caches a squared-magnitude polynomial in x² scaled
 * to ω0, plus its extrema. Whole-filter magnitudes are products over the sections and phases are
 * sums, wrapped to ±π.
 */
#include "dsp/AnalogFilterPrototype.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
// The single-precision machine epsilon; coefficients and gain deviations below it count as zero
// throughout the design.
constexpr double kEpsilon = 1.1920929e-7;
constexpr float kInvSqrt2 = 0.70710677f;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Roots at infinity are stored as Complex(kInfinity, 0), so testing the real part alone is enough.
bool isInfinite(const Complex& r) noexcept {
    return std::isinf(r.real());
}

// Plain complex arithmetic for the design: the values are finite and well scaled, so the library's
// overflow- and NaN-careful versions are not needed (they dominate the design time otherwise).
Complex mul(const Complex& a, const Complex& b) noexcept {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
// Computes 1/a as conj(a)/|a|².
Complex reciprocal(const Complex& a) noexcept {
    const double d = a.real() * a.real() + a.imag() * a.imag();
    return {a.real() / d, -a.imag() / d};
}
double norm2(const Complex& a) noexcept {
    return a.real() * a.real() + a.imag() * a.imag();
}
// Principal square root.
Complex principalSqrt(const Complex& z) noexcept {
    const double x = z.real(), y = z.imag();
    const double m = std::sqrt(x * x + y * y);
    // Uses √((|z|+x)/2) and √((|z|−x)/2); the max with 0 keeps a rounding error that makes |z|
    // slightly below |x| from producing NaN. The imaginary sign follows y, so the real part is
    // never negative. Example: z = −4 gives m = 4, re = 0, im = 2, so the result is 2j.
    const double re = std::sqrt(std::max(0.5 * (m + x), 0.0));
    const double im = std::sqrt(std::max(0.5 * (m - x), 0.0));
    return {re, y < 0.0 ? -im : im};
}

// Single-precision arctangent with range reduction at tan(π/8) and tan(3π/8) and a short odd polynomial.
float fastAtan(float x) noexcept {
    const bool negative = x < 0.0f;
    float t = negative ? -x : x;
    float offset = 0.0f;
    // Above tan(3π/8), atan t = π/2 + atan(−1/t); between tan(π/8) and tan(3π/8), atan t = π/4 +
    // atan((t−1)/(t+1)). The polynomial therefore only sees arguments of magnitude up to tan(π/8).
    if (t > 2.4142137f) {
        offset = 1.5707964f;
        t = -1.0f / t;
    } else if (t > 0.41421357f) {
        offset = 0.78539819f;
        t = (t - 1.0f) / (t + 1.0f);
    }
    const float z = t * t;
    const float r =
        offset + (((0.080537446f * z - 0.13877685f) * z + 0.19977711f) * z - 0.3333295f) * z * t + t;
    return negative ? -r : r;
}

// Quadrant correction over fastAtan. x = 0 gives ±π/2, or 0 at the origin, and x < 0 shifts by ±π.
// Example: y = 1, x = −1 gives atan(−1) = −π/4, plus π, which is 3π/4.
float fastAtan2(float y, float x) noexcept {
    if (x == 0.0f) {
        if (y > 0.0f) return 1.5707964f;
        if (y < 0.0f) return -1.5707964f;
        return 0.0f;
    }
    const float a = fastAtan(y / x);
    if (x > 0.0f) return a;
    return y >= 0.0f ? a + 3.1415927f : a - 3.1415927f;
}

// Squared magnitude from the cached polynomial at x² (floored at 0 so that rounding never yields a
// negative power; a vanishing denominator, impossible for the stable designs, gives a large finite value).
double polynomialMagnitude(const AnalogFilterPrototype::BiquadPrototype::MagnitudePolynomial& p,
                           double x2) noexcept {
    // Horner form of c4·y² + c2·y + c0 and d4·y² + d2·y + d0 with y = x².
    const double num = (p.c4 * x2 + p.c2) * x2 + p.c0;
    const double den = (p.d4 * x2 + p.d2) * x2 + p.d0;
    // The negated test also sends a NaN denominator to this branch.
    if (!(den > 0.0)) return num > 0.0 ? 1e30 : 1.0;
    const double m = num / den;
    return m > 0.0 ? m : 0.0;
}

// Example: sanitize(NaN, 0.025, 40) returns 0.025, and sanitize(50, 0.025, 40) returns 40.
float sanitize(float v, float lo, float hi) noexcept {
    if (!(v >= lo)) return lo; // also catches NaN
    return v > hi ? hi : v;
}

// Roots of s² − b·p·s + 1 = 0 (the lowpass-to-band-pass image of root p), smaller magnitude first. Both
// roots have the sign of Re(p) in their real parts, so left-half-plane roots stay in the left half-plane.
void bandPassImages(const Complex& p, double bandwidth, Complex& lower, Complex& upper) noexcept {
    const Complex bp = bandwidth * p;
    // s = (B·p ± √((B·p)² − 4))/2. The two roots multiply to 1, so when their magnitudes differ
    // one lies inside the unit circle and the other outside.
    const Complex root = principalSqrt(mul(bp, bp) - 4.0);
    Complex r1 = 0.5 * bp + 0.5 * root;
    Complex r2 = 0.5 * bp - 0.5 * root;
    // The swap happens only when r2 is strictly smaller; equal magnitudes, as for p = −1 and B = 1
    // (roots −0.5 ± 0.866j), keep the order given by the square root.
    if (norm2(r2) < norm2(r1)) std::swap(r1, r2);
    lower = r1;
    upper = r2;
}

// Requires exactly two roots, with the first finite and non-real and the second exactly its
// conjugate.
bool isConjugatePair(const Complex* roots, int count) noexcept {
    return count == 2 && roots[0].imag() != 0.0 && !isInfinite(roots[0]) && roots[1] == std::conj(roots[0]);
}

// Band-pass transformation of one list of roots (poles or zeros). A conjugate pair gives its lower images
// first and its upper images second, so each pair of stored roots forms a real section; other roots are
// mapped one by one, each into two adjacent roots. Returns the number of zeros at infinity that were
// mapped (each multiplies the set gain by the bandwidth).
int bandPassRoots(std::array<Complex, 4>& roots, int count, double bandwidth) noexcept {
    std::array<Complex, 4> out{};
    int infinities = 0;
    if (isConjugatePair(roots.data(), count)) {
        Complex lo, hi;
        bandPassImages(roots[0], bandwidth, lo, hi);
        // Stored as lo, conj(lo), hi, conj(hi), so roots 0–1 and 2–3 each form a conjugate pair
        // and give real section coefficients.
        out = {lo, std::conj(lo), hi, std::conj(hi)};
    } else {
        for (int i = 0; i < count; ++i) {
            if (isInfinite(roots[i])) {
                // Under s → (s²+1)/(B·s), a zero at infinity becomes one zero at the origin and
                // one still at infinity, leaving a factor B in the gain.
                out[2 * i] = Complex(0.0, 0.0);
                out[2 * i + 1] = Complex(kInfinity, 0.0);
                ++infinities;
            } else {
                bandPassImages(roots[i], bandwidth, out[2 * i], out[2 * i + 1]);
                // Images of a real root with |B·r| < 2 are a conjugate pair; make them exact conjugates.
                if (roots[i].imag() == 0.0 && out[2 * i].imag() != 0.0) {
                    out[2 * i + 1] = std::conj(out[2 * i]);
                }
            }
        }
    }
    // The caller doubles the set's count; entries beyond 2·count stay zero.
    roots = out;
    return infinities;
}

// Real polynomial coefficients (s², s, 1) of the product of (s − r) over up to two roots; roots at
// infinity are left out.
void rootsToPolynomial(const Complex* roots, int n, double& c2, double& c1, double& c0) noexcept {
    int finite = 0;
    Complex f[2];
    for (int i = 0; i < n; ++i) {
        if (!isInfinite(roots[i])) f[finite++] = roots[i];
    }
    // All roots at infinity give the constant 1, and one finite root r gives s − r. Two roots give
    // s² − (r1+r2)·s + r1·r2, where taking real parts loses nothing for a conjugate or real pair.
    // Example: −0.5 ± 0.866j gives c1 = 1 and c0 = 1.
    if (finite == 0) {
        c2 = 0.0;
        c1 = 0.0;
        c0 = 1.0;
    } else if (finite == 1) {
        c2 = 0.0;
        c1 = 1.0;
        c0 = -f[0].real();
    } else {
        c2 = 1.0;
        c1 = -(f[0] + f[1]).real();
        c0 = mul(f[0], f[1]).real();
    }
}

// sin θ and cos θ of the Butterworth angles θi = (2i + 1)·π/(2n) for the integer orders n = 1..16.
struct ButterworthTable {
    // Indexed [order][i]; row 0 is unused, and an order n only reads i < (n+1)/2, which is at most
    // 8.
    double sine[17][8];
    double cosine[17][8];
};

// Built when the library loads, so the audio thread never runs a first-use initialisation.
const ButterworthTable kButterworth = [] {
    ButterworthTable t{};
    for (int n = 1; n <= 16; ++n) {
        for (int i = 0; i < 8; ++i) {
            const double theta = (2.0 * i + 1.0) * kPi / (2.0 * n);
            t.sine[n][i] = std::sin(theta);
            t.cosine[n][i] = std::cos(theta);
        }
    }
    return t;
}();

// Repeated multiplication; any e ≤ 0 returns 1.
double powInt(double x, int e) noexcept {
    double r = 1.0;
    for (int i = 0; i < e; ++i)
        r *= x;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// AnalogFilterPrototypeBase

void AnalogFilterPrototypeBase::phases(const float* x, float* out, int count) const noexcept {
    // The generic path uses the full complex response and std::atan2, unlike the single-precision
    // fast version in the sections.
    for (int i = 0; i < count; ++i) {
        const Complex h = response(static_cast<double>(x[i]));
        out[i] = static_cast<float>(std::atan2(h.imag(), h.real()));
    }
}

void AnalogFilterPrototypeBase::setFrequency(double omega0) noexcept {
    // Keeps ω0 within (0, 10⁶], so the response formulas and the tangent in design() get a usable
    // value.
    if (!(omega0 > 0.0)) omega0 = 1e-12; // NaN or non-positive: a tiny, valid frequency
    omega0_ = std::min(omega0, 1000000.0);
}

// ---------------------------------------------------------------------------------------------------------
// BiquadPrototype

void AnalogFilterPrototype::BiquadPrototype::setCoefficients(double b2, double b1, double b0, double a2,
                                                             double a1, double a0) noexcept {
    // updateFeatures must run first: it sets secondOrder_ and unit_, which updatePolynomial
    // scales.
    b2_ = b2;
    b1_ = b1;
    b0_ = b0;
    a2_ = a2;
    a1_ = a1;
    a0_ = a0;
    updateFeatures();
    updatePolynomial();
}

// Only poly_ depends on ω0; features_ keep their ω0 = 1 values, which callers scale by ω0.
void AnalogFilterPrototype::BiquadPrototype::setFrequency(double omega0) noexcept {
    AnalogFilterPrototypeBase::setFrequency(omega0);
    updatePolynomial();
}

void AnalogFilterPrototype::BiquadPrototype::updatePolynomial() noexcept {
    // The coefficients of x⁴, x² and 1 carry ω0⁰, ω0² and ω0⁴ (a first-order section: ω0⁰ and ω0²).
    const double w2 = omega0_ * omega0_;
    // Second order: |b0·ω0² − b2·x² + j·b1·ω0·x|² expands to c4·x⁴ + c2·ω0²·x² + c0·ω0⁴. First
    // order drops a common ω0² from numerator and denominator, leaving c2·x² + c0·ω0². Example: ω0
    // = 2 scales a second-order c2 by 4 and c0 by 16.
    const double s2 = secondOrder_ ? w2 : 1.0;
    const double s0 = secondOrder_ ? w2 * w2 : w2;
    poly_.c4 = unit_.c4;
    poly_.c2 = unit_.c2 * s2;
    poly_.c0 = unit_.c0 * s0;
    poly_.d4 = unit_.d4;
    poly_.d2 = unit_.d2 * s2;
    poly_.d0 = unit_.d0 * s0;
}

// A section counts as second order when either x² coefficient exceeds kEpsilon; otherwise it is
// evaluated as first order, with no x⁴ terms.
void AnalogFilterPrototype::BiquadPrototype::updateFeatures() noexcept {
    // The polynomial at ω0 = 1, which updatePolynomial() scales to the section's frequency.
    secondOrder_ = std::abs(b2_) > kEpsilon || std::abs(a2_) > kEpsilon;
    MagnitudePolynomial p;
    if (secondOrder_) {
        // From |b0 − b2·x² + j·b1·x|² = b2²·x⁴ + (b1² − 2·b0·b2)·x² + b0², and the same for the
        // denominator.
        p.c4 = b2_ * b2_;
        p.c2 = b1_ * b1_ - 2.0 * b2_ * b0_;
        p.c0 = b0_ * b0_;
        p.d4 = a2_ * a2_;
        p.d2 = a1_ * a1_ - 2.0 * a2_ * a0_;
        p.d0 = a0_ * a0_;
    } else {
        p.c4 = 0.0;
        p.d4 = 0.0;
        p.c2 = b1_ * b1_;
        p.c0 = b0_ * b0_;
        p.d2 = a1_ * a1_;
        p.d0 = a0_ * a0_;
    }
    unit_ = p;
    // The extrema are the positive roots in x² of d(N/D)/d(x²) = 0; at any other ω0 they are scaled by ω0²
    // (the magnitudes there stay the same).
    MagnitudeFeatures f;
    // Gains at x = 0 and toward x → ∞ come from the lowest and highest coefficients. A zero
    // denominator coefficient reports 0.
    f.atZero = p.d0 != 0.0 ? p.c0 / p.d0 : 0.0;
    if (secondOrder_) {
        f.atInfinity = p.d4 != 0.0 ? p.c4 / p.d4 : 0.0;
    } else {
        f.atInfinity = p.d2 != 0.0 ? p.c2 / p.d2 : 0.0;
    }
    // With y = x², N = c4·y² + c2·y + c0 and D likewise, N'·D − N·D' = (c4·d2 − c2·d4)·y² +
    // 2·(c4·d0 − c0·d4)·y + (c2·d0 − c0·d2). Its roots are the stationary points.
    const double qa = p.c4 * p.d2 - p.c2 * p.d4;
    const double qb = 2.0 * (p.c4 * p.d0 - p.c0 * p.d4);
    const double qc = p.c2 * p.d0 - p.c0 * p.d2;
    double y[2];
    int n = 0;
    if (qa == 0.0) {
        if (qb != 0.0) y[n++] = -qc / qb;
    } else {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc >= 0.0) {
            // Numerically stable roots.
            const double q = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
            // q = −(b + sign(b)·√disc)/2, with roots q/a and c/q, which avoids subtracting nearly
            // equal numbers. q = 0 only when b and disc are both 0, a double root at y = 0, which
            // the positivity test below then discards.
            if (q != 0.0) {
                y[n++] = q / qa;
                y[n++] = qc / q;
            } else {
                y[n++] = 0.0;
            }
        }
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // Only positive, finite y give a real frequency x = √y; the extrema are then sorted
        // ascending and a repeated value is kept once.
        if (y[i] > 0.0 && std::isfinite(y[i])) f.extremum[count++] = std::sqrt(y[i]);
    }
    if (count == 2 && f.extremum[0] > f.extremum[1]) std::swap(f.extremum[0], f.extremum[1]);
    if (count == 2 && f.extremum[0] == f.extremum[1]) count = 1;
    f.extremumCount = count;
    for (int i = 0; i < count; ++i)
        f.extremumMagnitude[i] = polynomialMagnitude(p, f.extremum[i] * f.extremum[i]);
    features_ = f;
}

std::complex<double> AnalogFilterPrototype::BiquadPrototype::response(double x) const noexcept {
    const double w = omega0_;
    // The section at s = j·x/ω0, multiplied through by ω0²: b0·ω0² − b2·x² + j·b1·ω0·x over the
    // same form in a. A zero denominator returns 1.
    const Complex num(b0_ * w * w - b2_ * x * x, b1_ * w * x);
    const Complex den(a0_ * w * w - a2_ * x * x, a1_ * w * x);
    if (den == Complex(0.0, 0.0)) return Complex(1.0, 0.0);
    return num / den;
}

double AnalogFilterPrototype::BiquadPrototype::squaredMagnitude(double x) const noexcept {
    return magnitudeAt(x);
}

void AnalogFilterPrototype::BiquadPrototype::multiplySquaredMagnitudes(const float* x, float* out,
                                                                       int count) const noexcept {
    // Evaluated in double: near a notch the polynomial cancels too much for single precision.
    for (int i = 0; i < count; ++i) {
        const double xi = static_cast<double>(x[i]);
        out[i] = static_cast<float>(static_cast<double>(out[i]) * polynomialMagnitude(poly_, xi * xi));
    }
}

void AnalogFilterPrototype::BiquadPrototype::addPhases(const float* x, float* out, int count) const noexcept {
    const float w = static_cast<float>(omega0_);
    // Per-call constants of the same form in single precision. The phase is arg(numerator) −
    // arg(denominator), added unwrapped; the whole-filter addPhases wraps the sum once.
    const float nr0 = static_cast<float>(b0_) * w * w, ni = static_cast<float>(b1_) * w;
    const float dr0 = static_cast<float>(a0_) * w * w, di = static_cast<float>(a1_) * w;
    const float nb2 = static_cast<float>(b2_), da2 = static_cast<float>(a2_);
    for (int i = 0; i < count; ++i) {
        const float xi = x[i];
        const float x2 = xi * xi;
        out[i] += fastAtan2(ni * xi, nr0 - nb2 * x2) - fastAtan2(di * xi, dr0 - da2 * x2);
    }
}

void AnalogFilterPrototype::BiquadPrototype::phases(const float* x, float* out, int count) const noexcept {
    std::fill(out, out + count, 0.0f);
    addPhases(x, out, count);
}

// ---------------------------------------------------------------------------------------------------------
// AnalogFilterPrototype: static helpers

AnalogFilterPrototype::Shape AnalogFilterPrototype::shapeFromListIndex(int index) noexcept {
    // Maps a menu position to a shape; anything outside 0..7 falls back to Bell.
    static constexpr Shape kTable[] = {Shape::Bell,    Shape::LowShelf, Shape::LowCut,   Shape::HighShelf,
                                       Shape::HighCut, Shape::Notch,    Shape::BandPass, Shape::TiltShelf};
    if (index < 0 || index >= 8) return Shape::Bell;
    return kTable[index];
}

namespace {

// The reserved enumerators and any value outside [0, kShapeCount) count as reserved; design()
// gives them a flat response and sectionCountFor() gives them 0.
bool isReserved(AnalogFilterPrototype::Shape s) noexcept {
    using S = AnalogFilterPrototype::Shape;
    const int v = static_cast<int>(s);
    return s == S::Reserved1 || s == S::Reserved4 || s == S::Reserved9 || s == S::Reserved11 ||
           s == S::Reserved12 || v < 0 || v >= AnalogFilterPrototype::kShapeCount;
}

// Cuts and band-pass may fall below order 1 into the half-order design. Bell, Notch and Reserved9
// keep at least 2, which is 1 after band shapes halve it. Every other shape keeps at least 1.
float minimumOrder(AnalogFilterPrototype::Shape s) noexcept {
    using S = AnalogFilterPrototype::Shape;
    switch (s) {
    case S::HighCut:
    case S::LowCut:
    case S::BandPass:
        return 0.0f;
    case S::Bell:
    case S::Reserved9:
    case S::Notch:
        return 2.0f;
    default:
        return 1.0f;
    }
}

// These shapes take the exponential Q mapping in designQ instead of q/√2.
bool isShelfMapped(AnalogFilterPrototype::Shape s) noexcept {
    using S = AnalogFilterPrototype::Shape;
    return s == S::Reserved1 || s == S::LowShelf || s == S::Reserved4 || s == S::HighShelf ||
           s == S::TiltShelf || s == S::Reserved12;
}

} // namespace

// Example: index 2 gives 18 dB/oct, so n = 3; 5.5 gives 42 dB, n = 7; 6.5 gives 60 dB, n = 10; −1
// gives 0 dB, so n = 0 before the shape's minimum applies.
float AnalogFilterPrototype::orderForSlope(Shape shape, float slopeIndex) noexcept {
    // dB/oct through (−1, 0), (5, 36), (6, 48), (7, 72), (8, 96); index limited to [−1, 8].
    const float s = sanitize(slopeIndex, -1.0f, 8.0f);
    float db;
    if (s <= 5.0f) {
        db = (s + 1.0f) * 6.0f;
    } else if (s <= 6.0f) {
        db = 36.0f + (s - 5.0f) * 12.0f;
    } else {
        db = 48.0f + (s - 6.0f) * 24.0f;
    }
    // 6 dB per octave for each order.
    float n = db * 0.16666667f;
    n = std::max(n, minimumOrder(shape));
    const float rounded = std::nearbyint(n);
    // Snapping to an integer lets buildLowpass take the table path and treat the order as integer.
    if (std::abs(n - rounded) < 0.001f) n = rounded;
    return n;
}

// Mirrors design(): band shapes halve the order, and each of their order pole sets yields sections
// totalling the order; other shapes get one section per two orders. Example: LowCut at index 2 (n
// = 3) gives 2 sections; Bell at index 2 (n = 1.5) gives 2.
int AnalogFilterPrototype::sectionCountFor(Shape shape, float slopeIndex) noexcept {
    if (isReserved(shape)) return 0;
    float n = orderForSlope(shape, slopeIndex);
    const bool band = isBandShape(shape);
    if (band) n *= 0.5f;
    // The half-order design always has three sets of two real roots: 3 sections, or 6 once
    // band-pass doubles each set.
    if ((shape == Shape::HighCut || shape == Shape::LowCut || shape == Shape::BandPass) && n < 1.0f) {
        return band ? 6 : 3;
    }
    const int order = std::min(static_cast<int>(std::ceil(std::max(n, 1.0f))), 16);
    return band ? order : (order + 1) / 2;
}

float AnalogFilterPrototype::designQ(Shape shape, float q) noexcept {
    q = sanitize(q, 0.025f, 40.0f);
    if (isShelfMapped(shape)) {
        // Maps Q to 0.125·32^(0.13554251·ln q + 0.5); q = 1 gives 0.125·√32 ≈ 0.707, the same as
        // q/√2 for the other shapes. Q is first limited to [0.025, 40].
        return 0.125f * std::pow(32.0f, 0.13554251f * std::log(q) + 0.5f);
    }
    return q * kInvSqrt2;
}

float AnalogFilterPrototype::wrapPhase(float v) noexcept {
    constexpr float kPiF = 3.14159265f;
    // Values within one float epsilon of ±π and every magnitude up to π, NaN included, come back
    // unchanged.
    if (std::abs(std::abs(v) - kPiF) <= 1.1920929e-7f) return v;
    if (!(std::abs(v) > kPiF)) return v;
    const float c = v > 0.0f ? kPiF : -kPiF;
    // Folds by whole turns. Example: v = 4 gives fmod(4 + π, 2π) − π = 4 − 2π ≈ −2.283; v = −4
    // gives +2.283, since fmod keeps the sign.
    return std::fmod(v + c, 2.0f * kPiF) - c;
}

// ---------------------------------------------------------------------------------------------------------
// AnalogFilterPrototype: design

void AnalogFilterPrototype::design(Shape shape, float slopeIndex, float gainDb, float q, double omega0, float,
                                   bool prewarpBandwidth) noexcept {
    // Reset first so that the reserved early return leaves zero sections, whose response evaluates
    // to 1 everywhere.
    shape_ = shape;
    sectionCount_ = 0;
    setCount_ = 0;
    order_ = 0.0f;
    gain_ = 1.0f;
    setDesignQ(kInvSqrt2);
    if (!(omega0 > 0.0)) omega0 = 1e-12;

    if (isReserved(shape)) {
        // Not offered by any band: a flat response.
        setFrequency(omega0);
        return;
    }

    const bool gainShape = usesGain(shape);
    const bool band = isBandShape(shape);

    // Step 1: band inputs.
    const float gDb = gainShape ? sanitize(gainDb, -30.0f, 30.0f) : 0.0f;
    // 0.1151292546497023 is ln 10 / 20, so this is 10^(gDb/20): 6 dB gives about 1.995.
    const float g =
        gainShape ? static_cast<float>(std::exp(static_cast<double>(gDb) * 0.1151292546497023)) : 1.0f;
    float qPrime = designQ(shape, q);
    if (prewarpBandwidth && band) {
        // Scales Q by (ω0/2)/tan(ω0/2), with ω0 kept below π so the tangent stays finite. Example:
        // ω0 = π/2 gives (π/4)/1 ≈ 0.785.
        const double w = std::min(omega0, 3.1315928);
        qPrime = static_cast<float>(qPrime * (omega0 * 0.5) / std::tan(w * 0.5));
    }
    gain_ = g;
    setDesignQ(qPrime);

    // Step 2: order.
    float n = orderForSlope(shape, slopeIndex);
    if (band) n *= 0.5f;
    order_ = n;
    // Below order 2, a non-band first section blends its Q linearly from 1/√2 at n ≤ 1 to qPrime
    // at n = 2; n = 1.5 lands halfway.
    float sectionQ = qPrime; // the Q given to the first section of non-band shapes
    if (!band && n < 2.0f) sectionQ = kInvSqrt2 + std::max(n - 1.0f, 0.0f) * (qPrime - kInvSqrt2);

    // Step 3: lowpass prototype.
    const bool halfOrder =
        (shape == Shape::HighCut || shape == Shape::LowCut || shape == Shape::BandPass) && n < 1.0f;
    if (halfOrder) {
        // For n in [0, 1): each set has real poles at −scale and −5.657·scale, with zeros 1/h
        // farther out. With gain h², each set is 1 at DC and h² = 10^(−1.5·n) toward infinity.
        // Scales 1, 32 and 1024 stagger the three steps. n = 0 gives h = 1, which is flat.
        const double h = static_cast<float>(std::pow(10.0, -15.0 * static_cast<double>(n) / 20.0));
        double scale = 1.0;
        for (int k = 0; k < 3; ++k) {
            PoleZeroSet& set = sets_[static_cast<std::size_t>(k)];
            set = PoleZeroSet{};
            set.count = 2;
            set.poles[0] = Complex(-scale, 0.0);
            set.poles[1] = Complex(-5.656854249492381 * scale, 0.0);
            set.zeros[0] = set.poles[0] / h;
            set.zeros[1] = set.poles[1] / h;
            set.gain = h * h;
            set.frequencyFactor = scale;
            set.zeta = scale;
            scale *= 32.0;
        }
        setCount_ = 3;
    } else {
        buildLowpass(n, gainShape, gDb);
    }

    // Step 4: shape transformation.
    transformSets(1.0f / qPrime);

    // Step 5: sections; step 6: frequency.
    buildSections(band ? qPrime : sectionQ);
    // The sections' polynomials are only computed here, once the frequency is known.
    setFrequency(omega0);
}

void AnalogFilterPrototype::buildLowpass(float n, bool gainShape, float gainDb) noexcept {
    const Shape shape = shape_;
    const double nn = std::max(static_cast<double>(n), 1.0);
    // N is ceil(n) limited to 1..16, with one set per two poles and phi ∈ (0, 1] the fractional
    // weight of the last pole. Example: n = 2.5 gives N = 3, two sets, fractional, phi = 0.5.
    const int N = std::min(static_cast<int>(std::ceil(nn)), 16);
    const int setCount = (N + 1) / 2;
    const bool fractional = static_cast<double>(n) < N;
    const double phi = static_cast<double>(n) - N + 1;

    const double g = gain_;
    double designGain = 1.0;
    double beta = 1.0;
    // Shelves and bell design for √g, half the dB, and β is the per-root factor designGain^(1/n).
    // Example: a 12 dB low shelf at n = 2 uses 6 dB, so β = 10^(3/20) ≈ 1.413.
    if (std::abs(g - 1.0) > kEpsilon) {
        const bool half = shape == Shape::LowShelf || shape == Shape::HighShelf || shape == Shape::Bell;
        designGain = half ? std::sqrt(g) : g;
        // β = designGain^(1/n), from the gain in dB (one exponential instead of a power).
        beta = std::exp(static_cast<double>(gainDb) * 0.1151292546497023 * (half ? 0.5 : 1.0) / nn);
    }
    const bool dividePoles = shape == Shape::LowShelf || shape == Shape::HighShelf ||
                             shape == Shape::TiltShelf || shape == Shape::Bell;
    const bool tilt = shape == Shape::TiltShelf;

    const bool integerOrder = static_cast<double>(N) == nn;
    const ButterworthTable& table = kButterworth;
    // Updated only by full sets, so the fractional last set sees the product over all sets before
    // it.
    double productQuarter = 1.0; // Π 0.25/sin²θk over the preceding sets
    for (int i = 0; i < setCount; ++i) {
        PoleZeroSet& set = sets_[static_cast<std::size_t>(i)];
        set = PoleZeroSet{};
        double st, ct;
        // Integer orders read the precomputed angles; fractional orders spread the angles over nn
        // itself.
        if (integerOrder) {
            st = table.sine[N][i];
            ct = table.cosine[N][i];
        } else {
            const double theta = (2.0 * i + 1.0) * kPi / (2.0 * nn);
            st = std::sin(theta);
            ct = std::cos(theta);
        }
        set.zeta = st;
        const bool last = i == setCount - 1;
        const Complex inf(kInfinity, 0.0);

        if (fractional && last) {
            if (!gainShape) {
                // Without gain, the last set keeps Butterworth poles: a pair for even N, one real
                // pole at −1 for odd N. It adds a real zero at −1/r with gain r, so DC stays 1,
                // only when κ exceeds 1 by more than float epsilon.
                const double kappa = (N % 2 == 0) ? 2.0 * st * st / productQuarter : 1.0 / productQuarter;
                if (N % 2 == 0) {
                    set.count = 2;
                    set.poles[0] = Complex(-st, ct);
                    set.poles[1] = Complex(-st, -ct);
                } else {
                    set.count = 1;
                    set.poles[0] = Complex(-1.0, 0.0);
                }
                set.zeros.fill(inf);
                if (kappa - 1.0 >= 1.1920928955078125e-7) {
                    const double r = std::sqrt(kappa - 1.0);
                    set.zeros[0] = Complex(-1.0 / r, 0.0);
                    set.gain = r;
                }
            } else {
                // The exponent N − 2 + N%2 equals the number of roots in the preceding full sets,
                // so rho is the part of designGain left for this set.
                const double rho = designGain / powInt(beta, N - 2 + (N % 2));
                // One real zero at −rho and a pole at −1/rho (or −1) make the DC-to-infinity ratio
                // rho² (or rho); the tilt's 1/rho gain centres it.
                if (N % 2 == 1) {
                    set.count = 1;
                    set.zeros[0] = Complex(-rho, 0.0);
                    set.poles[0] = Complex(dividePoles ? -1.0 / rho : -1.0, 0.0);
                    set.gain = tilt ? 1.0 / rho : 1.0;
                } else {
                    const double thetaN = (2.0 * i + 1.0) * kPi / (2.0 * N);
                    // The pole pair is s² + w·s + 1/rho. w is interpolated in log2 from 2·sin
                    // θN/√rho at phi = 1 to 1/rho + 1 at phi = 0.
                    const double a = std::log2(2.0 * std::sin(thetaN) / std::sqrt(rho));
                    const double v = std::log2(1.0 / rho + 1.0);
                    const double w = std::exp2(phi * a + (1.0 - phi) * v);
                    const double disc = w * w - 4.0 / rho;
                    set.count = 2;
                    if (disc >= 0.0) {
                        const double sq = std::sqrt(disc);
                        Complex nearer(0.5 * (-w + sq), 0.0), farther(0.5 * (-w - sq), 0.0);
                        // Two real poles; which one goes first depends on whether β boosts or
                        // cuts.
                        if (beta > 1.0) {
                            set.poles[0] = nearer;
                            set.poles[1] = farther;
                        } else {
                            set.poles[0] = farther;
                            set.poles[1] = nearer;
                        }
                    } else {
                        const double im = 0.5 * std::sqrt(-disc);
                        set.poles[0] = Complex(-0.5 * w, im);
                        set.poles[1] = Complex(-0.5 * w, -im);
                    }
                    // Zeros are the reciprocals of the poles: a conjugate pair for complex poles,
                    // or each real pole inverted separately.
                    set.zeros[0] = 1.0 / set.poles[0];
                    set.zeros[1] = std::conj(set.zeros[0]);
                    if (set.poles[0].imag() == 0.0) set.zeros[1] = 1.0 / set.poles[1];
                    set.gain = tilt ? 1.0 / rho : 1.0;
                }
            }
            continue;
        }

        // A full Butterworth set.
        if (std::abs(ct) < kEpsilon) {
            // cos θ falls below epsilon only at θ = π/2, the middle angle of an odd order, which
            // gives one real pole at −1 instead of a degenerate pair.
            set.count = 1;
            set.poles[0] = Complex(-1.0, 0.0);
        } else {
            set.count = 2;
            set.poles[0] = Complex(-st, ct);
            set.poles[1] = Complex(-st, -ct);
        }
        set.zeros.fill(inf);
        // Records this full set's factor for a fractional last set.
        productQuarter *= 0.25 / (st * st);
        if (gainShape) {
            for (int k = 0; k < set.count; ++k) {
                // Zeros at β·p and, for shelves, bell and tilt, poles at p/β, so each root
                // contributes β² between DC and infinity. The tilt's set gain of 1/β per root
                // makes that β at DC and 1/β at infinity.
                set.zeros[static_cast<std::size_t>(k)] = set.poles[static_cast<std::size_t>(k)] * beta;
                if (dividePoles) set.poles[static_cast<std::size_t>(k)] /= beta;
            }
            if (tilt) set.gain = set.count == 2 ? 1.0 / (beta * beta) : 1.0 / beta;
        }
    }
    setCount_ = setCount;
}

// Called with bandwidth 1/qPrime. Notch takes both mappings, highpass first. LowShelf and HighCut
// stay lowpass; Bell and BandPass only take the band-pass mapping.
void AnalogFilterPrototype::transformSets(float bandwidth) noexcept {
    const Shape shape = shape_;
    const bool highpass = shape == Shape::LowCut || shape == Shape::HighShelf || shape == Shape::TiltShelf ||
                          shape == Shape::Notch;
    const bool bandpass = shape == Shape::Bell || shape == Shape::BandPass || shape == Shape::Notch;
    for (int s = 0; s < setCount_; ++s) {
        PoleZeroSet& set = sets_[static_cast<std::size_t>(s)];
        if (highpass) {
            Complex num(1.0, 0.0), den(1.0, 0.0);
            for (int k = 0; k < set.count; ++k) {
                Complex& p = set.poles[static_cast<std::size_t>(k)];
                Complex& z = set.zeros[static_cast<std::size_t>(k)];
                // s → 1/s: each finite root r becomes 1/r and each zero at infinity a zero at the
                // origin; −p and −z are collected to keep the set's values unchanged.
                den = mul(den, -p);
                p = reciprocal(p);
                if (isInfinite(z)) {
                    z = Complex(0.0, 0.0);
                } else {
                    num = mul(num, -z);
                    z = reciprocal(z);
                }
            }
            // The real part is enough because the roots are real or conjugate pairs.
            const Complex ratio = mul(num, reciprocal(den));
            set.gain *= ratio.real();
            // Inverting the frequency factor keeps it matched to the mirrored prototype.
            set.frequencyFactor = 1.0 / set.frequencyFactor;
        }
        if (bandpass) {
            // s → (s² + 1)/(B·s) turns each root into two; each zero at infinity adds a factor B
            // to the gain, from B·s/(s² − B·p·s + 1).
            bandPassRoots(set.poles, set.count, bandwidth);
            const int infinities = bandPassRoots(set.zeros, set.count, bandwidth);
            for (int k = 0; k < infinities; ++k)
                set.gain *= bandwidth;
            set.count *= 2;
            // The images are centred on ω = 1, so the factor resets.
            set.frequencyFactor = 1.0;
        }
    }
}

void AnalogFilterPrototype::buildSections(float qPrime) noexcept {
    const bool band = isBandShape(shape_);
    int count = 0;
    for (int s = 0; s < setCount_ && count < kMaxSections; ++s) {
        const PoleZeroSet& set = sets_[static_cast<std::size_t>(s)];
        const double absGain = std::abs(set.gain);
        // |gain| is spread as γ = |gain|^(1/count) per root, so a two-root section gets γ² and a
        // one-root section γ. Example: count 4 and gain 16 give γ = 2 and ×4 per section. The sign
        // goes to the first section only.
        double gamma = 1.0;
        if (set.count == 1) {
            gamma = absGain;
        } else if (set.count == 2) {
            gamma = std::sqrt(absGain);
        } else if (set.count == 4) {
            gamma = std::sqrt(std::sqrt(absGain));
        }
        // Consecutive roots are paired; with an odd count the last section has one root.
        const int sections = (set.count + 1) / 2;
        for (int k = 0; k < sections && count < kMaxSections; ++k) {
            const int first = 2 * k;
            const int roots = std::min(2, set.count - first);
            double b2, b1, b0, a2, a1, a0;
            rootsToPolynomial(&set.zeros[static_cast<std::size_t>(first)], roots, b2, b1, b0);
            rootsToPolynomial(&set.poles[static_cast<std::size_t>(first)], roots, a2, a1, a0);
            const double scale = roots == 2 ? gamma * gamma : gamma;
            b2 *= scale;
            b1 *= scale;
            b0 *= scale;
            if (set.gain < 0.0 && k == 0) {
                b2 = -b2;
                b1 = -b1;
                b0 = -b0;
            }
            // Scales the numerator so that |b0 − b2 + j·b1| equals |a0 − a2 + j·a1|, giving unity
            // at s = j. This is skipped when the denominator is about zero or the numerator is
            // zero.
            if (shape_ == Shape::BandPass) {
                // Unity magnitude at the centre frequency (s = j).
                const double den = std::hypot(a0 - a2, a1);
                const double num = std::hypot(b0 - b2, b1);
                if (den > kEpsilon && num > 0.0) {
                    const double f = den / num;
                    b2 *= f;
                    b1 *= f;
                    b0 *= f;
                }
            }
            BiquadPrototype& sec = sections_[static_cast<std::size_t>(count)];
            sec.frequencyFactor = set.frequencyFactor;
            sec.zeta = static_cast<float>(set.zeta);
            // −1 marks a set of one or two roots; otherwise this is the section's position within
            // its four-root set.
            sec.pairIndex = set.count < 3 ? -1 : k;
            // Only the first second-order section of a non-band shape is affected. b1, a1 and zeta
            // are scaled by (1/√2)/qPrime and kept at least the floor in magnitude; zero values
            // stay zero. Example: qPrime = 1.414 halves the damping.
            if (!band && count == 0 && (std::abs(b2) > kEpsilon || std::abs(a2) > kEpsilon)) {
                // The band's Q acts on the first section's damping.
                const double f = static_cast<double>(kInvSqrt2) / static_cast<double>(qPrime);
                auto apply = [f](double v) {
                    if (v == 0.0) return v;
                    const double r = v * f;
                    constexpr double kFloor = 0.035355339;
                    return std::abs(r) < kFloor ? std::copysign(kFloor, r) : r;
                };
                sec.zeta = static_cast<float>(apply(static_cast<double>(sec.zeta)));
                b1 = apply(b1);
                a1 = apply(a1);
            }
            // The polynomial follows when the frequency is set (step 6).
            sec.b2_ = b2;
            sec.b1_ = b1;
            sec.b0_ = b0;
            sec.a2_ = a2;
            sec.a1_ = a1;
            sec.a0_ = a0;
            // Only ω0-independent data is rebuilt here; poly_ keeps older values until
            // setFrequency runs.
            sec.updateFeatures();
            ++count;
        }
    }
    // Sections past kMaxSections are left out, so sectionCount_ never exceeds it.
    sectionCount_ = count;
}

void AnalogFilterPrototype::setFrequency(double omega0) noexcept {
    AnalogFilterPrototypeBase::setFrequency(omega0);
    // Each section clamps the raw value the same way the base did.
    for (int i = 0; i < sectionCount_; ++i)
        sections_[static_cast<std::size_t>(i)].setFrequency(omega0);
}

// ---------------------------------------------------------------------------------------------------------
// AnalogFilterPrototype: evaluation

std::complex<double> AnalogFilterPrototype::response(double x) const noexcept {
    // The cascade's product; with zero sections, as for a reserved shape, the response is 1.
    Complex h(1.0, 0.0);
    for (int i = 0; i < sectionCount_; ++i)
        h *= sections_[static_cast<std::size_t>(i)].response(x);
    return h;
}

double AnalogFilterPrototype::squaredMagnitude(double x) const noexcept {
    double m = 1.0;
    for (int i = 0; i < sectionCount_; ++i)
        m *= sections_[static_cast<std::size_t>(i)].squaredMagnitude(x);
    return m;
}

// Multiplies into out, so callers prefill it with 1, as squaredMagnitudes does, or with another
// factor.
void AnalogFilterPrototype::multiplySquaredMagnitudes(const float* x, float* out, int count) const noexcept {
    for (int i = 0; i < sectionCount_; ++i)
        sections_[static_cast<std::size_t>(i)].multiplySquaredMagnitudes(x, out, count);
}

void AnalogFilterPrototype::squaredMagnitudes(const float* x, float* out, int count) const noexcept {
    std::fill(out, out + count, 1.0f);
    multiplySquaredMagnitudes(x, out, count);
}

// Adds to what out already holds, then wraps each point once after all sections; phases() zeroes
// out first.
void AnalogFilterPrototype::addPhases(const float* x, float* out, int count) const noexcept {
    for (int i = 0; i < sectionCount_; ++i)
        sections_[static_cast<std::size_t>(i)].addPhases(x, out, count);
    for (int i = 0; i < count; ++i)
        out[i] = wrapPhase(out[i]);
}

void AnalogFilterPrototype::phases(const float* x, float* out, int count) const noexcept {
    std::fill(out, out + count, 0.0f);
    addPhases(x, out, count);
}
