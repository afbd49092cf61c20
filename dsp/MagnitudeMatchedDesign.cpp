#include "dsp/MagnitudeMatchedDesign.h"

#include "dsp/BilinearDesign.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace {

using Shape = AnalogFilterPrototype::Shape;
using Section = AnalogFilterPrototype::BiquadPrototype;

constexpr double kPi = 3.14159265358979323846;

double clampd(double v, double lo, double hi) noexcept {
    return std::min(std::max(v, lo), hi);
}

bool isShelf(Shape s) noexcept {
    return s == Shape::Reserved1 || s == Shape::LowShelf || s == Shape::Reserved4 || s == Shape::HighShelf ||
           s == Shape::TiltShelf;
}

// Everything the match-frequency rules read and write for one section.
struct Work {
    const Section* section = nullptr;
    Shape shape = Shape::Bell;
    bool ruleSet1 = false;
    int pair = -1;
    double omegaC = 0; // natural frequency of the section
    double zeta = 0;   // damping of the section
    double invQ = 1;   // 1/Q' of the band
    double qPrime = 1; // Q' of the band
    double t0 = 0;     // |H(0)|²
    double tInf = 0;   // |H(∞)|²
    double found[2] = {0, 0};
    double foundMagnitude[2] = {0, 0}; // |H|² at found[i]
    int foundCount = 0;                // extrema before any significance test
    double e1 = 0, e2 = 0;
    int k = 0; // extrema kept
    bool equalAsymptotes = false;
    bool zeroAsymptotes = false;
    bool twoPoint = false;
    bool nullMode = false;
    double p1 = 0, p2 = 0, p3 = 0, ph = 0;
    double reference = kPi; // the high reference frequency used: ph capped at π, π when unset
    double l1 = 0.98 * kPi, l2 = 0.9 * kPi, l3 = 0.9751 * kPi;

    double m(double x) const noexcept { return section->magnitudeAt(x); }
    // |H(jx)|² at a match frequency, which often is the lowest extremum (known without a division).
    double atMatch(double x) const noexcept {
        return foundCount > 0 && x == found[0] ? foundMagnitude[0] : section->magnitudeAt(x);
    }
};

// Frequencies where d|H|²/d(x²) = 0, ascending: the section's extrema at its current frequency.
void findExtrema(Work& w) noexcept {
    const auto& features = w.section->magnitudeFeatures();
    const double omega0 = w.section->frequency();
    w.foundCount = features.extremumCount;
    for (int i = 0; i < features.extremumCount; ++i) {
        w.found[i] = features.extremum[i] * omega0;
        w.foundMagnitude[i] = features.extremumMagnitude[i];
    }
}

// Keeps the extrema that stand out from the asymptotes by more than a relative tolerance t. With a limit,
// extrema above it are dropped and |H(limit)|² replaces the high asymptote.
void significanceTest(Work& w, double t, double limit = -1.0) noexcept {
    const double high = limit > 0.0 ? w.m(limit) : w.tInf;
    double kept[2];
    int k = 0;
    for (int i = 0; i < w.foundCount; ++i) {
        const double x = w.found[i];
        if (limit > 0.0 && x > limit) continue;
        const double mx = w.foundMagnitude[i];
        if (std::min(std::abs(mx - w.t0), std::abs(mx - high)) > mx * t) kept[k++] = x;
    }
    w.k = k;
    w.e1 = k > 0 ? std::min(kept[0], kPi) : 0.0;
    w.e2 = k > 1 ? std::min(kept[1], kPi) : 0.0;
    if (k == 2 && isShelf(w.shape)) std::swap(w.e1, w.e2);
}

// The damping the rules see: the section's ζ, for band shapes relative to the band's Q.
double dampingOf(const Work& w) noexcept {
    constexpr double kHalfOverInvSqrt2 = 0.5 / 0.70710677;
    return AnalogFilterPrototype::isBandShape(w.shape) ? w.zeta * w.invQ * kHalfOverInvSqrt2 : w.zeta;
}

double defaultTolerance(const Work& w) noexcept {
    if (w.shape == Shape::Bell && w.pair == 0) return w.omegaC < 0.5 ? 0.0001 : 0.00001;
    return 0.000001;
}

double nearNyquistWeight(double h) noexcept {
    constexpr double kInversePi = 1.0 / kPi;
    const double v = clampd(h * kInversePi - 0.8, 0.0, 0.2);
    return v * v * 25.0;
}

// Match frequencies of the audio-path rule set (also used by the natural-phase rule set for the shapes it
// does not treat specially).
void rulesAudioPath(Work& w) noexcept {
    const double h0 = w.k > 0 ? w.e1 : std::min(w.omegaC, kPi);
    const double r = nearNyquistWeight(h0);
    const double z = dampingOf(w);
    const double qn = std::sqrt(2.0) * w.qPrime;
    const double qc = std::min(qn, 1.0);
    const double wc = w.omegaC;
    w.p1 = h0;

    if (!w.section->isSecondOrder()) {
        w.p1 = 0.9 * kPi;
        w.p2 = 0.0045 * kPi;
        w.p3 = 0.09 * kPi;
        return;
    }

    switch (w.shape) {
    case Shape::HighCut: {
        w.p1 = wc;
        double c = 0.5 * wc;
        if (w.k == 1) c = std::max(c, w.e1);
        w.p3 = c;
        w.p2 = 0.5 * c;
        break;
    }
    case Shape::LowCut: {
        if (w.k > 0) {
            const float u = static_cast<float>(w.e1 * 0.44209706414415373 - 0.41666666666666663);
            const float d = 0.2f * u * u + 0.785f;
            const double e1c = std::min(w.e1, kPi);
            w.ph = d > 0.96f ? e1c : clampd(static_cast<double>(d) * kPi, e1c, kPi);
        }
        const double c = 4.0 * z * z - 2.0;
        const double e = c >= 0.0 ? 0.5 : std::max(std::sqrt(-0.5 * c), 0.5);
        const double l = clampd(-0.5 * c, 0.0, 1.0);
        const double f = wc / ((e - 1.0) * l + 1.0);
        w.p1 = std::min(0.3 * kPi * l + 0.7 * kPi, std::min(kPi - clampd(f - kPi, 0.0, 0.3 * kPi), f));
        w.p3 = w.p1 * (c < 6.0 ? 0.2 : 0.2 - (std::min(c, 20.0) - 6.0) * 0.012857142857142859);
        w.p2 = 0.001 * w.p1;
        break;
    }
    case Shape::Reserved1:
    case Shape::LowShelf:
    case Shape::Reserved4:
    case Shape::HighShelf:
    case Shape::TiltShelf: {
        const double b = clampd(0.25 * r * r + z, 0.1, 0.8);
        const double c = 1.0 - 0.05 * b;
        if (w.k == 2 && w.e1 < 0.95 * kPi) {
            const double m7 = std::max(w.e1, 0.7);
            const double f = clampd(0.0196 * kPi * m7 * m7 + 0.77 * kPi, (kPi - w.e1) * 0.1 + w.e1, kPi);
            if (w.shape != Shape::TiltShelf) w.ph = f;
            const double l = clampd(w.e1 - w.e2 - 0.15, 0.0, 1.0);
            w.l1 -= 0.15 * kPi * l;
            w.l2 = 0.95 * w.l1;
            w.l3 = 0.995 * w.l1;
            w.p3 = c * w.e2;
            w.p1 = w.e1;
            w.p2 = w.e2;
            break;
        }
        double d;
        if (w.k == 2) {
            d = w.e2;
        } else if (w.shape == Shape::TiltShelf) {
            const double m = std::min(wc, 0.6 * kPi);
            w.p1 = m;
            w.p2 = 0.05 * m;
            w.p3 = 0.5 * m;
            break;
        } else {
            d = 0.5 * wc;
        }
        w.p1 = d;
        w.p2 = (1.0 - b) * d;
        w.p3 = c * d;
        break;
    }
    case Shape::Bell: {
        const double e = clampd(1.8 * h0, 0.83 * kPi, kPi);
        if (w.pair == -1) {
            w.ph = clampd(1.2 * h0, 0.9 * kPi, kPi);
            const double a = clampd(0.25 * r * r + z, 0.1, 0.8);
            w.p2 = (1.0 - a) * h0;
            w.p3 = (1.0 - 0.05 * a) * h0;
            break;
        }
        w.ph = e;
        const double spread = std::max(std::pow(0.5, 0.5 * w.invQ), 0.05);
        const double m = w.pair == 1 ? wc / spread : wc * spread;
        const double mx = std::max(qc, 0.3);
        if (qc < 0.3 || w.k == 0) {
            w.p1 = std::min(m, kPi / 2);
        } else if (w.k == 2) {
            w.p1 = w.pair == 1 ? std::max(0.5 * wc, h0) : std::max(0.05 * wc, h0);
        } else {
            w.p1 = std::min(wc, h0) * mx;
        }
        w.p3 = 0.999 * mx * mx * w.p1;
        w.p2 = (0.995 - 0.5 * std::min(1.0 / qn, 1.0)) * w.p3;
        double t;
        if (w.pair == 1) {
            if ((qc >= 0.3 && w.k != 0) || qn >= 0.1) {
                w.p2 *= 1.0 - 0.1 * r * r;
            } else {
                const double v = 10.0 * qn;
                w.p3 = (w.p3 - 0.8 * w.p1) * v + 0.8 * w.p1;
                w.p2 = (w.p2 - 0.1 * w.p1) * v + 0.1 * w.p1;
            }
            t = 0.998 * kPi;
        } else {
            t = 0.99 * kPi;
        }
        w.l1 = t;
        w.l3 = 0.9995 * t;
        w.l2 = 0.99 * t;
        break;
    }
    case Shape::BandPass:
        w.ph = w.pair == -1 ? clampd(1.25 * h0, 0.85 * kPi, kPi) : clampd(1.5 * h0, 0.9 * kPi, 0.99 * kPi);
        w.p3 = (0.999 - 0.5 * (1.0 - qc) * (1.0 - qc)) * h0;
        w.p2 = 0.01 * h0;
        break;
    case Shape::Notch: {
        if (w.pair == -1) {
            w.p1 = std::min((0.9998 - 0.001 * r * r) * h0, w.l1);
            w.ph = 1.2 * w.p1 >= 0.95 * kPi ? std::min(1.2 * w.p1, kPi) : 0.95 * kPi;
            w.l3 = 0.999 * w.l1;
            w.p3 = 0.999 * w.p1;
            w.p2 = 0.01 * w.p1;
            break;
        }
        w.l1 = 0.9999 * kPi;
        w.l3 = 0.9989001 * kPi;
        w.l2 = 0.989901 * kPi;
        w.ph = clampd(1.8 * h0, 0.83 * kPi, kPi);
        double d = h0;
        if (w.pair == 1) {
            d = std::min((0.9998 - 0.0005 * r * r) * h0, 0.9999 * kPi);
        } else if (w.k == 1) {
            d = std::max(std::pow(0.5, 0.5 * w.invQ), 0.1) * wc;
        }
        w.p1 = std::max(qc * d, 0.5 * wc);
        w.p3 = std::max(0.999 * qc * qc * w.p1, 0.02 * wc);
        const double iq = std::min(1.0 / qn, 1.0);
        w.p2 = std::max((0.995 - 0.9 * iq * iq) * w.p3, 0.001 * wc);
        break;
    }
    default:
        w.p2 = 0.05 * h0;
        w.p3 = 0.5 * h0;
        break;
    }
}

// Natural-phase rule B (Bell pair halves; Band Pass sections with a single peak).
void ruleBell(Work& w) noexcept {
    w.l1 = w.l2 = w.l3 = kPi;
    const bool foundTwo = w.foundCount == 2;
    double f = foundTwo ? std::max(std::sqrt(w.found[0] / w.found[1]), 0.1) : 0.0;
    significanceTest(w, 0.0001, kPi);
    w.twoPoint = w.k > 0;
    if (w.k == 2 && std::abs(w.m(w.e1) - w.t0) < 0.01 * w.m(w.e1) &&
        std::abs(w.m(w.e2) - w.tInf) > 0.25 * w.m(w.e2)) {
        w.e1 = w.e2;
        w.k = 1;
    }
    const bool asymptotic = w.zeroAsymptotes || w.equalAsymptotes;
    double g = w.invQ;
    bool scaledByZeta = false;
    if (w.k > 0 && asymptotic) {
        g = w.zeta * w.invQ;
        scaledByZeta = true;
    }
    const double h = clampd(std::pow(0.5, g / 2.0), 0.1, 0.99);
    if (!foundTwo) f = h;
    const double wcPi = std::min(w.omegaC, kPi);
    w.p1 = w.k > 0 ? w.e1 : wcPi;
    double e = kPi;
    if (asymptotic) {
        double c;
        if (w.twoPoint) {
            c = w.e1;
            e = c;
        } else {
            c = std::min(w.omegaC, 0.9 * kPi);
            w.p1 = c;
            e = kPi;
        }
        w.p3 = 0.01 * c;
        w.p2 = 0.25 * c;
    } else if (w.k == 2) {
        e = w.e2;
        const double m = std::max(f * f, 0.65) * kPi;
        if (e > m) {
            const double s = (e - m) / (kPi - m);
            e = e + (std::abs(f) * e - e) * s * s;
        }
        w.p2 = e;
    } else if (w.k == 1) {
        if (scaledByZeta || w.invQ <= 1.0) {
            w.p2 = h * h * w.e1;
            e = foundTwo ? kPi : w.e1;
        } else {
            w.twoPoint = false;
            e = kPi;
            if (w.pair == 0) {
                w.p1 = h * wcPi;
                w.p3 = 0.1 * w.p1;
                w.p2 = 0.01 * w.p1;
            } else {
                // Pair index 1, and (for Band Pass only) a single section: match below the peak.
                w.p3 = std::sqrt(h) * w.e1;
                w.p2 = w.p3 * std::max(h, 0.05);
            }
        }
    } else {
        e = kPi;
        if (w.pair == -1) {
            w.p1 = std::min(w.omegaC, 0.9 * kPi);
            w.p2 = (kPi + w.p1) / 2.0;
            w.p3 = 0.25 * w.p1;
        } else {
            if (w.pair == 0) {
                w.p1 = h * wcPi;
            } else {
                w.l1 = 0.95 * kPi;
                w.l3 = 0.75 * kPi;
                w.l2 = 0.6 * kPi;
                w.p1 = wcPi / h;
            }
            w.p3 = std::sqrt(h) * w.p1;
            w.p2 = 0.1 * w.p3;
        }
    }
    const double o = 0.2 * kPi * std::pow(e / kPi, 3.3 * f) + 0.8 * kPi;
    w.ph = e <= o ? std::min(o, kPi) : e;
}

// Natural-phase rule P (Band Pass).
void ruleBandPass(Work& w) noexcept {
    significanceTest(w, defaultTolerance(w));
    if ((w.k == 1 || w.equalAsymptotes) && !w.zeroAsymptotes) {
        ruleBell(w);
        return;
    }
    bool swapped = false;
    if (w.k == 2) {
        if (w.e2 >= 3.1415925343805036) {
            w.k = 1;
        } else if (w.pair == 1) {
            std::swap(w.e1, w.e2);
            swapped = true;
        }
    }
    w.p1 = w.k > 0 ? w.e1 : std::min(w.omegaC, kPi);
    if (w.k == 1 && std::abs(static_cast<float>(w.m(kPi)) - static_cast<float>(w.m(w.e1))) <= 0.01f) {
        w.k = 0;
        w.p1 = w.omegaC;
    }
    w.ph = w.pair == -1 ? clampd(1.25 * w.p1, 0.85 * kPi, kPi) : clampd(1.5 * w.p1, 0.9 * kPi, 0.99 * kPi);
    if (swapped) {
        w.p1 = std::min(w.p1, 0.9 * kPi);
        w.l3 = 0.999 * w.l1;
        w.l2 = 0.999 * w.l3;
        w.p2 = w.e2; // the lower extremum
    } else {
        w.p2 = w.p1 * clampd(std::sqrt(w.t0), 0.01, 0.5);
    }
    const double qc = std::min(std::sqrt(2.0) * w.qPrime, 1.0);
    w.p3 = (0.999 - 0.5 * (1.0 - qc) * (1.0 - qc)) * w.p1;
}

// Natural-phase rule N (Notch): put a true null on the analog null.
void ruleNotch(Work& w) noexcept {
    w.nullMode = true;
    significanceTest(w, 0.0, 0.98 * kPi);
    const double qn = std::sqrt(2.0) * w.qPrime;
    const double qc = std::min(qn, 1.0);
    const double wc = w.omegaC;
    w.p1 = w.k > 0 ? w.e1 : wc;
    double r = nearNyquistWeight(w.k > 0 ? w.e1 : std::min(wc, kPi));
    double z = -1.0;
    bool nullAtE2 = false;
    if (w.k > 0) {
        if (w.m(w.e1) < 1e-10) {
            z = w.e1;
        } else if (w.k == 2 && w.m(w.e2) < 1e-10) {
            z = w.e2;
            nullAtE2 = true;
        }
    }
    if (z >= 0.0) {
        const double phin = (std::max(std::pow(0.5, 0.5 * w.invQ), 0.01) - 0.99) * std::sqrt(z / kPi) + 0.99;
        w.l2 = 0.95 * kPi;
        if (w.k == 1) {
            w.p1 = z;
            w.p2 = std::sqrt(phin) * z * (1.0 - 0.05 * r);
            w.p3 = (1.0 - 0.2 * r) * phin * w.p2;
            if (z < 0.01 * kPi) w.p2 = 2.0 * z;
        } else if (nullAtE2) {
            w.p1 = w.e2;
            w.p2 = w.e1;
            w.p3 = phin * w.e1;
        } else {
            r = nearNyquistWeight(w.e2);
            w.p1 = w.e1;
            w.p2 = w.e2;
            w.p3 = std::min((w.e1 + w.e2) / 2.0, 1.01 * w.e1);
        }
        return;
    }
    w.l1 = 0.9999 * kPi;
    w.l3 = 3.1381372158301097;
    w.l2 = 3.10986570938119;
    w.ph = clampd(1.8 * w.p1, 0.83 * kPi, kPi);
    if (w.k == 0) {
        const double phi = std::max(std::pow(0.5, 0.5 * w.invQ), 0.05);
        r = nearNyquistWeight(wc);
        w.p1 = std::min((1.0 - 0.2 * std::sqrt(r)) * wc, 0.93 * kPi);
        w.p2 = 0.7 * phi * w.p1;
        w.p3 = 0.5 * phi * phi * w.p2;
        return;
    }
    double d = w.p1;
    if (w.pair == 1) {
        d = std::min((0.9998 - 0.0005 * r * r) * w.p1, 0.9999 * kPi);
    } else if (w.pair == 0 && w.foundCount == 1) {
        d = std::max(std::pow(0.5, 0.5 * w.invQ), 0.1) * wc;
    }
    w.p1 = std::max(qc * d, 0.5 * wc);
    w.p3 = std::max(0.999 * qc * qc * w.p1, 0.02 * wc);
    const double iq = std::min(1.0 / qn, 1.0);
    w.p2 = std::max((0.995 - 0.9 * iq * iq) * w.p3, 0.001 * wc);
}

// Ratio (≥ 1) between two squared magnitudes, floored at −40 dB so that nulls compare finitely.
double powerRatio(double x, double y) noexcept {
    constexpr double kFloor = 1e-4;
    const double r = (x + kFloor) / (y + kFloor);
    return r >= 1.0 ? r : 1.0 / r;
}

// A matched section that strays by more than 6 dB from the analog section is compared with its bilinear
// design.
constexpr double kCheckLimit = 3.9810717055349722;

// Check frequencies over the upper part of the band, where the two designs differ, and tan²(ω/2) there.
struct CheckGrid {
    static constexpr int kPoints = 15;
    double omega[kPoints];
    double phi[kPoints];
};

// Built when the library loads, so the audio thread never runs a first-use initialisation.
const CheckGrid kCheckGrid = [] {
    CheckGrid g{};
    for (int i = 0; i < CheckGrid::kPoints; ++i) {
        g.omega[i] = kPi * (0.3 + 0.05 * i);
        const double t = std::tan(std::min(g.omega[i], 3.1315928) * 0.5);
        g.phi[i] = t * t;
    }
    return g;
}();

// The lane helpers are tiny and run in long straight chains: they must be inlined for the registers to stay
// registers.
#if defined(__GNUC__)
#define ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define ALWAYS_INLINE inline
#endif

// The solver's arithmetic is written once for a scalar lane (double) and for eight lanes in SSE2 registers
// (the x86-64 baseline): the same operations in the same order, each correctly rounded, so a section gives
// bit for bit the same coefficients whether it is designed alone or beside others. Branches are selections:
// both sides are computed and one is kept.
ALWAYS_INLINE double select(bool m, double a, double b) noexcept {
    return m ? a : b;
}
ALWAYS_INLINE double sqrtOf(double x) noexcept {
    return std::sqrt(x);
}
ALWAYS_INLINE double absOf(double x) noexcept {
    return std::abs(x);
}
ALWAYS_INLINE bool any(bool m) noexcept {
    return m;
}

// Eight lanes in four SSE2 registers: four independent chains of divisions and square roots in flight
// instead of one, so the solver runs at the dividers' throughput rather than their latency. The operators
// spell out the four registers: as loops or through a helper taking a lambda, they stayed loops in memory
// and the pass ran three times slower.
constexpr int kRegisters = 4;
constexpr int kWidth = 2 * kRegisters;
constexpr int kWorthAPass = 5; // fewer lanes are designed one by one
struct Mask8 {
    __m128d v[kRegisters];
};
struct Lanes8 {
    __m128d v[kRegisters];
    Lanes8() noexcept = default;
    ALWAYS_INLINE Lanes8(double x) noexcept { // NOLINT: constants broadcast implicitly
        v[0] = v[1] = v[2] = v[3] = _mm_set1_pd(x);
    }
    ALWAYS_INLINE static Lanes8 load(const double* p) noexcept {
        Lanes8 x;
        x.v[0] = _mm_loadu_pd(p);
        x.v[1] = _mm_loadu_pd(p + 2);
        x.v[2] = _mm_loadu_pd(p + 4);
        x.v[3] = _mm_loadu_pd(p + 6);
        return x;
    }
    ALWAYS_INLINE void store(double* p) const noexcept {
        _mm_storeu_pd(p, v[0]);
        _mm_storeu_pd(p + 2, v[1]);
        _mm_storeu_pd(p + 4, v[2]);
        _mm_storeu_pd(p + 6, v[3]);
    }
};
ALWAYS_INLINE Lanes8 operator+(const Lanes8& a, const Lanes8& b) noexcept {
    Lanes8 r;
    r.v[0] = _mm_add_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_add_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_add_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_add_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Lanes8 operator-(const Lanes8& a, const Lanes8& b) noexcept {
    Lanes8 r;
    r.v[0] = _mm_sub_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_sub_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_sub_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_sub_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Lanes8 operator*(const Lanes8& a, const Lanes8& b) noexcept {
    Lanes8 r;
    r.v[0] = _mm_mul_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_mul_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_mul_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_mul_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Lanes8 operator/(const Lanes8& a, const Lanes8& b) noexcept {
    Lanes8 r;
    r.v[0] = _mm_div_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_div_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_div_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_div_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Mask8 operator<(const Lanes8& a, const Lanes8& b) noexcept {
    Mask8 r;
    r.v[0] = _mm_cmplt_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_cmplt_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_cmplt_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_cmplt_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Mask8 operator>(const Lanes8& a, const Lanes8& b) noexcept {
    Mask8 r;
    r.v[0] = _mm_cmpgt_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_cmpgt_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_cmpgt_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_cmpgt_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Mask8 operator==(const Lanes8& a, const Lanes8& b) noexcept {
    Mask8 r;
    r.v[0] = _mm_cmpeq_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_cmpeq_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_cmpeq_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_cmpeq_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Mask8 operator!=(const Lanes8& a, const Lanes8& b) noexcept {
    Mask8 r;
    r.v[0] = _mm_cmpneq_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_cmpneq_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_cmpneq_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_cmpneq_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Mask8 operator&&(const Mask8& a, const Mask8& b) noexcept {
    Mask8 r;
    r.v[0] = _mm_and_pd(a.v[0], b.v[0]);
    r.v[1] = _mm_and_pd(a.v[1], b.v[1]);
    r.v[2] = _mm_and_pd(a.v[2], b.v[2]);
    r.v[3] = _mm_and_pd(a.v[3], b.v[3]);
    return r;
}
ALWAYS_INLINE Mask8 operator!(const Mask8& a) noexcept {
    Mask8 r;
    r.v[0] = _mm_xor_pd(a.v[0], _mm_castsi128_pd(_mm_set1_epi32(-1)));
    r.v[1] = _mm_xor_pd(a.v[1], _mm_castsi128_pd(_mm_set1_epi32(-1)));
    r.v[2] = _mm_xor_pd(a.v[2], _mm_castsi128_pd(_mm_set1_epi32(-1)));
    r.v[3] = _mm_xor_pd(a.v[3], _mm_castsi128_pd(_mm_set1_epi32(-1)));
    return r;
}
ALWAYS_INLINE Lanes8 select(const Mask8& m, const Lanes8& a, const Lanes8& b) noexcept {
    Lanes8 r;
    r.v[0] = _mm_or_pd(_mm_and_pd(m.v[0], a.v[0]), _mm_andnot_pd(m.v[0], b.v[0]));
    r.v[1] = _mm_or_pd(_mm_and_pd(m.v[1], a.v[1]), _mm_andnot_pd(m.v[1], b.v[1]));
    r.v[2] = _mm_or_pd(_mm_and_pd(m.v[2], a.v[2]), _mm_andnot_pd(m.v[2], b.v[2]));
    r.v[3] = _mm_or_pd(_mm_and_pd(m.v[3], a.v[3]), _mm_andnot_pd(m.v[3], b.v[3]));
    return r;
}
ALWAYS_INLINE Lanes8 sqrtOf(const Lanes8& x) noexcept {
    Lanes8 r;
    r.v[0] = _mm_sqrt_pd(x.v[0]);
    r.v[1] = _mm_sqrt_pd(x.v[1]);
    r.v[2] = _mm_sqrt_pd(x.v[2]);
    r.v[3] = _mm_sqrt_pd(x.v[3]);
    return r;
}
ALWAYS_INLINE Lanes8 absOf(const Lanes8& x) noexcept {
    Lanes8 r;
    r.v[0] = _mm_andnot_pd(_mm_set1_pd(-0.0), x.v[0]);
    r.v[1] = _mm_andnot_pd(_mm_set1_pd(-0.0), x.v[1]);
    r.v[2] = _mm_andnot_pd(_mm_set1_pd(-0.0), x.v[2]);
    r.v[3] = _mm_andnot_pd(_mm_set1_pd(-0.0), x.v[3]);
    return r;
}
ALWAYS_INLINE bool any(const Mask8& m) noexcept {
    return (_mm_movemask_pd(_mm_or_pd(_mm_or_pd(m.v[0], m.v[1]), _mm_or_pd(m.v[2], m.v[3])))) != 0;
}
ALWAYS_INLINE bool lane(const Mask8& m, int i) noexcept {
    return ((_mm_movemask_pd(m.v[i / 2]) >> (i % 2)) & 1) != 0;
}

// std::max and std::min, NaN handling included.
template <class T> ALWAYS_INLINE T maxOf(T a, T b) noexcept {
    return select(a < b, b, a);
}
template <class T> ALWAYS_INLINE T minOf(T a, T b) noexcept {
    return select(b < a, b, a);
}
template <class T> ALWAYS_INLINE auto finite(T x) noexcept {
    return (x - x) == T(0.0); // ∞ − ∞ and NaN − NaN are NaN
}

// tan(ω/2) for 0 ≤ ω ≤ π: the [7/8] Padé approximant of tan from Lambert's continued fraction on
// [0, π/4] (relative error below 1e-15), reflected through tan(x) = 1/tan(π/2 − x) above π/4.
template <class T> ALWAYS_INLINE T tanHalf(T omega) noexcept {
    const T x = T(0.5) * omega;
    const auto reflect = x > T(0.7853981633974483);
    const T y = select(reflect, (T(1.5707963267948966) - x) + T(6.123233995736766e-17), x);
    const T z = y * y;
    const T p = y * (T(2027025.0) + z * (T(-270270.0) + z * (T(6930.0) - T(36.0) * z)));
    const T q = T(2027025.0) + z * (T(-945945.0) + z * (T(51975.0) + z * (T(-630.0) + z)));
    return select(reflect, q, p) / select(reflect, p, q);
}

// |H(jx)|² of a section from its magnitude polynomial, as BiquadPrototype::magnitudeAt gives it.
template <class T> struct Polynomial { T c4, c2, c0, d4, d2, d0; };
template <class T> ALWAYS_INLINE T magnitudeOf(const Polynomial<T>& p, T x) noexcept {
    const T x2 = x * x;
    const T num = (p.c4 * x2 + p.c2) * x2 + p.c0;
    const T den = (p.d4 * x2 + p.d2) * x2 + p.d0;
    const T m = num / den;
    return select(!(den > T(0.0)), select(num > T(0.0), T(1e30), T(1.0)), select(m > T(0.0), m, T(0.0)));
}

// The section through zero frequency (m0), three match frequencies p1..p3 (m1..m3) and the high reference
// (mh): a = √m0, v = √mh, E, C, D of the bilinear-image form. stable: E > 0, C > 0 and all finite.
template <class T> struct GeneralSolution {
    T a, v, e, c, d;
    decltype(T() > T()) stable;
};
template <class T>
ALWAYS_INLINE GeneralSolution<T> solveGeneral(T p1, T p2, T p3, T m0, T m1, T m2, T m3, T mh) noexcept {
    const T zero(0.0);
    const T t1 = tanHalf(p1), t2 = tanHalf(p2), t3 = tanHalf(p3);
    const T u1 = t1 * t1, u2 = t2 * t2, u3 = t3 * t3;
    const T a = sqrtOf(m0);
    T v = sqrtOf(mh);
    // Reciprocals that do not depend on the solution are formed first, off its chain of divisions.
    const T jd = (m1 - m2) * u1 * u2;
    const T inverseJd = select(jd != zero, T(1.0) / jd, zero);
    const T u1m1 = u1 * m1;
    const T inverseU1M1 = select(u1m1 != zero, T(1.0) / u1m1, zero);
    const T f =
        ((m2 - m3) * (m0 - m1) * u2 - (m1 - m3) * (m0 - m2) * u1) * u3 + (m0 - m3) * (m1 - m2) * u1 * u2;
    const auto solvable = f != zero;
    const T x = ((u2 - u3) * mh + (u1 - u2) * m2 + (u3 - u1) * m3) * m1 +
                (((u3 - u1) * m2 + (u1 - u2) * m3) * mh + (u2 - u3) * m3 * m2);
    const T inverseF = T(1.0) / f;
    const T i = x * inverseF;
    const T t32 = t3 * t2;
    const T j = select(t32 > zero, T(0.0025000000000000005) / t32, zero);
    // √max(i, 0) as √max(x·f, 0)/|f|, so that the square root runs beside the division.
    const T rootI = sqrtOf(maxOf(x * f, zero)) * absOf(inverseF);
    const auto low = i < j;
    T e;
    if (any(solvable && low)) {
        // Rare: E held at its floor, and V solved for it.
        e = select(solvable, t1 * t2 * t3 * select(low, sqrtOf(maxOf(j, zero)), rootI), zero);
        const T fden = (u2 - u3) * m1 + (u1 - u2) * m3 + (u3 - u1) * m2;
        const T f2 = ((u1 * m3 - u1 * m2 + u2 * m2 - u3 * m3) * m1 + m3 * m2 * (u3 - u2) + j * f) / fden;
        v = select(solvable && low && fden != zero, sqrtOf(maxOf(f2, zero)), v);
    } else {
        e = select(solvable, t1 * t2 * t3 * rootI, zero);
    }
    const T k1 = u1 * v - e * a, k2 = u2 * v - e * a;
    const T dd = (k1 * k1 * u2 * m2 - ((u1 - u2) * m2 * (u1 * u2 - e * e) + k2 * k2 * u1) * m1) * inverseJd;
    const T d = select(jd != zero && dd > zero, dd, zero);
    const T rest = k1 * k1 - (u1 - e) * (u1 - e) * m1;
    const T cc = (d * u1 + rest) * inverseU1M1;
    const T c = select(inverseU1M1 != zero && cc > zero, cc, zero);
    return {a, v, e,
            c, d, finite(a) && finite(v) && finite(e) && finite(c) && finite(d) && e > zero && c > zero};
}

// The five coefficients of (V·s² + √D·s + a·E) / (s² + √C·s + E) in the layout.
template <class T>
ALWAYS_INLINE void sectionCoefficients(T a, T v, T e, T c, T d, BiquadDesign::Layout layout,
                                       T* out) noexcept {
    const T sc = sqrtOf(c), sd = sqrtOf(d);
    if (layout == BiquadDesign::Layout::DirectForm) {
        const T n = T(1.0) / (e + T(1.0) + sc);
        out[0] = (a * e + v + sd) * n;
        out[1] = T(-2.0) * (v - a * e) * n;
        out[2] = (v - sd + a * e) * n;
        out[3] = T(-2.0) * (T(1.0) - e) * n;
        out[4] = (e + T(1.0) - sc) * n;
    } else {
        const T g = sqrtOf(e);
        const auto flat = g == T(0.0);
        out[0] = g;
        out[1] = select(flat, T(0.0), sc / g + g);
        out[3] = select(flat, T(0.0), sd / g);
        out[2] = a;
        out[4] = v;
    }
}

// Positive, finite and capped match frequency.
double limitPoint(double p, double limit) noexcept {
    if (!(p > 1e-9)) p = 1e-9;
    return std::min(p, limit);
}

void writePureGain(double gain, BiquadDesign::Layout layout, double* out) noexcept {
    if (layout == BiquadDesign::Layout::DirectForm) {
        out[0] = gain;
        out[1] = out[2] = out[3] = out[4] = 0.0;
    } else {
        out[0] = out[1] = out[3] = 0.0;
        out[2] = out[4] = gain;
    }
}

// Steps 1–3 for one section: the asymptotic targets, the extrema and the match frequencies.
ALWAYS_INLINE void prepare(Work& w, const Section& section, Shape shape, double inverseQ,
                           BiquadDesign::RuleSet ruleSet) noexcept {
    w.section = &section;
    w.shape = shape;
    w.ruleSet1 = ruleSet == BiquadDesign::RuleSet::PhaseCorrection;
    w.pair = section.pairIndex;
    w.omegaC = section.frequencyFactor * section.frequency();
    w.zeta = static_cast<double>(section.zeta);
    w.invQ = inverseQ > 0.0 && std::isfinite(inverseQ) ? inverseQ : 1.0;
    w.qPrime = 1.0 / w.invQ;

    // Step 1: asymptotic targets.
    const bool second = section.isSecondOrder();
    w.t0 = section.magnitudeFeatures().atZero;
    w.tInf = section.magnitudeFeatures().atInfinity;

    // Step 2: extrema.
    findExtrema(w);
    if (w.ruleSet1 && w.foundCount == 1) {
        if (w.t0 < 1e-10 && w.tInf < 1e-10) {
            w.zeroAsymptotes = true;
        } else if (std::abs(static_cast<float>(w.t0) - static_cast<float>(w.tInf)) <= 0.0001f) {
            w.equalAsymptotes = true;
        }
    }

    // Step 3: match frequencies.
    if (!w.ruleSet1 || !second ||
        !(shape == Shape::Bell || shape == Shape::BandPass || shape == Shape::Notch) ||
        (shape == Shape::Bell && w.pair == -1)) {
        significanceTest(w, defaultTolerance(w));
        rulesAudioPath(w);
    } else if (shape == Shape::Bell) {
        ruleBell(w);
    } else if (shape == Shape::BandPass) {
        ruleBandPass(w);
    } else {
        ruleNotch(w);
    }
    w.p1 = limitPoint(w.p1, w.l1);
    w.p2 = limitPoint(w.p2, w.l2);
    w.p3 = limitPoint(w.p3, w.l3);
    w.reference = w.ph > 0.0 ? std::min(w.ph, kPi) : kPi;
}

// The targets at the match frequencies all within the tolerance of m1: the section is a pure gain.
bool flat(const Work& w, double m0, double m1, double m2, double m3, double mh) noexcept {
    const double tol = m1 * (w.ruleSet1 ? 0.001 : 0.0001);
    return std::abs(m0 - m1) <= tol && std::abs(mh - m1) <= tol && std::abs(m2 - m1) <= tol &&
           std::abs(m3 - m1) <= tol;
}

// Resonant sections of the gain shapes are compared with their bilinear designs (see finish()); the cuts,
// band pass and notch have nulls and deep stop bands where a per-section comparison says little about the
// band, and well-damped sections always have a close biquad.
bool needsCheck(const Work& w) noexcept {
    return AnalogFilterPrototype::usesGain(w.shape) && w.omegaC > 0.2 * kPi && dampingOf(w) < 0.3;
}

// The solver from the targets on, for one prepared section.
ALWAYS_INLINE void finish(Work& w, BiquadDesign::Layout layout, double* out,
                          MagnitudeMatchedDesign::MatchPoints* points) noexcept {
    const Section& section = *w.section;
    if (points) {
        points->p1 = w.p1;
        points->p2 = w.p2;
        points->p3 = w.p3;
        points->high = w.ph;
        points->twoPoint = w.twoPoint;
        points->null = false;
        points->pureGain = false;
        points->fallback = false;
    }

    const double m0 = w.t0, m1 = w.atMatch(w.p1), m2 = w.m(w.p2), m3 = w.m(w.p3), mh = w.m(w.reference);
    if (flat(w, m0, m1, m2, m3, mh)) {
        if (points) points->pureGain = true;
        writePureGain(std::sqrt(m1), layout, out);
        return;
    }

    double a, v, e = 0.0, c = 0.0, d = 0.0;
    bool stable;
    if (w.nullMode && m1 < 1e-10) {
        // A true null at P1.
        const double t1 = tanHalf(w.p1), t2 = tanHalf(w.p2);
        const double u1 = t1 * t1;
        a = std::sqrt(m0);
        v = std::sqrt(mh);
        double mm2 = m2, mm3 = m3;
        double tt2 = t2, tt3 = tanHalf(w.p3);
        if (tt2 < tt3) {
            std::swap(mm2, mm3);
            std::swap(tt2, tt3);
        }
        const double uu2 = tt2 * tt2, uu3 = tt3 * tt3;
        const double fn =
            std::sqrt(std::abs(u1 * u1 * (uu2 - uu3) * mm3 * mm2 - m0 * mm2 * uu2 * (u1 - uu3) * (u1 - uu3) +
                               m0 * mm3 * uu3 * (u1 - uu2) * (u1 - uu2)));
        const double g =
            fn != 0.0 ? std::sqrt(std::max((uu2 - uu3) * uu2 * mm3 * mm2, 0.0)) * a * tt3 / fn : 0.0;
        v = std::min(2.0 * v, g);
        e = a > 0.0 ? u1 * v / a : 0.0;
        c = uu2 * mm2 != 0.0
                ? std::abs(((uu2 - u1) * (uu2 - u1) * v * v - (uu2 - e) * (uu2 - e) * mm2) / (uu2 * mm2))
                : 0.0;
        d = 0.0;
        if (points) points->null = true;
        stable = std::isfinite(a) && std::isfinite(v) && std::isfinite(e) && std::isfinite(c) && e > 0.0 &&
                 c > 0.0;
    } else if (w.twoPoint) {
        // P3 coincides with P1: solve from zero frequency, P1, P2 and the high reference.
        const double t1 = tanHalf(w.p1), t2 = tanHalf(w.p2);
        const double u1 = t1 * t1, u2 = t2 * t2;
        a = std::sqrt(m0);
        v = std::sqrt(mh);
        const double den = m1 - m0;
        e = den != 0.0 ? std::max(std::sqrt(std::max((m1 - mh) / den, 0.0)) * u1, 0.0) : 0.0;
        const double cden = (m2 - m1) * u2;
        if (cden != 0.0 && u1 != 0.0) {
            c = std::max(
                ((2.0 * e * (m2 - m1) + (m1 - m0) * e * e / u1 + (mh - m2) * u2 + (m1 - mh) * u1) * u2 +
                 (m0 - m2) * e * e) /
                    cden,
                0.0);
        }
        if (u1 != 0.0) {
            d = std::max(u1 * m1 - 2.0 * e * m1 + e * e * m1 / u1 - u1 * mh + 2.0 * v * a * e -
                             e * e * m0 / u1 + c * m1,
                         0.0);
        }
        stable = std::isfinite(a) && std::isfinite(v) && std::isfinite(e) && std::isfinite(c) &&
                 std::isfinite(d) && e > 0.0 && c > 0.0;
    } else {
        const GeneralSolution<double> s = solveGeneral(w.p1, w.p2, w.p3, m0, m1, m2, m3, mh);
        a = s.a;
        v = s.v;
        e = s.e;
        c = s.c;
        d = s.d;
        stable = s.stable;
    }
    // The solution must be a strictly stable section (E > 0 and C > 0 put both poles inside the unit
    // circle) that follows the analog section. Some resonant sections close to the Nyquist frequency have
    // no biquad through their targets (a peak and a dip closer together than a second-order section can
    // follow near fs/2); the guarded solver then degenerates, at worst into poles on the unit circle or a
    // deep dip between the match frequencies. An unstable solution, or a section of a gain shape that
    // strays far from the analog section, falls back to its bilinear design when that follows the analog
    // magnitude better on a check grid over the upper part of the band.
    if (!stable || needsCheck(w)) {
        auto matched = [&](double u) {
            const double n1 = a * e - v * u, n2 = e - u;
            const double den = n2 * n2 + c * u;
            return den > 0.0 ? (n1 * n1 + d * u) / den : 1e30;
        };
        const CheckGrid& grid = kCheckGrid;
        double mmError = 1.0;
        if (stable) {
            for (int i = 0; i < CheckGrid::kPoints; ++i) {
                mmError = std::max(mmError, powerRatio(matched(grid.phi[i]), w.m(grid.omega[i])));
            }
        }
        if (!stable || mmError > kCheckLimit) {
            // The bilinear image of the section at ω is the analog section at ω0·tan(ω/2)/tan(ω0/2).
            const double omega0 = section.frequency();
            const double scale = omega0 / std::tan(std::min(omega0, 3.1315928) * 0.5);
            double blError = 1.0;
            for (int i = 0; i < CheckGrid::kPoints; ++i) {
                blError =
                    std::max(blError, powerRatio(w.m(scale * std::sqrt(grid.phi[i])), w.m(grid.omega[i])));
            }
            if (!stable || blError < mmError) {
                if (points) points->fallback = true;
                BilinearDesign::designSection(section, layout, out);
                return;
            }
        }
    }
    sectionCoefficients(a, v, e, c, d, layout, out);
}

} // namespace

void MagnitudeMatchedDesign::designSection(const Section& section, Shape shape, double inverseQ,
                                           BiquadDesign::Layout layout, BiquadDesign::RuleSet ruleSet,
                                           double* out, MatchPoints* points) noexcept {
    Work w;
    prepare(w, section, shape, inverseQ, ruleSet);
    finish(w, layout, out, points);
}

void MagnitudeMatchedDesign::designSections(const Request* requests, int count, BiquadDesign::Layout layout,
                                            BiquadDesign::RuleSet ruleSet) noexcept {
    for (int start = 0; start < count; start += kWidth) {
        const int lanes = std::min(kWidth, count - start);
        const Request* r = requests + start;
        if (lanes < kWorthAPass) {
            // A pass costs about as much for one lane as for eight: a few go one by one.
            for (int l = 0; l < lanes; ++l) {
                Work w;
                prepare(w, *r[l].section, r[l].shape, r[l].inverseQ, ruleSet);
                finish(w, layout, r[l].out, nullptr);
            }
            continue;
        }
        Work w[kWidth];
        // Targets of the general solver, lane by lane (unused lanes repeat the first).
        double p1[kWidth], p2[kWidth], p3[kWidth], ph[kWidth], m0[kWidth], known[kWidth];
        double c4[kWidth], c2[kWidth], c0[kWidth], d4[kWidth], d2[kWidth], d0[kWidth];
        for (int l = 0; l < kWidth; ++l) {
            if (l < lanes) prepare(w[l], *r[l].section, r[l].shape, r[l].inverseQ, ruleSet);
            const Work& x = w[l < lanes ? l : 0];
            p1[l] = x.p1;
            p2[l] = x.p2;
            p3[l] = x.p3;
            ph[l] = x.reference;
            m0[l] = x.t0;
            // The lowest extremum's magnitude is known without a division (as Work::atMatch gives it).
            known[l] = x.foundCount > 0 && x.p1 == x.found[0] ? 1.0 : 0.0;
            const auto& poly = x.section->magnitudePolynomial();
            c4[l] = poly.c4;
            c2[l] = poly.c2;
            c0[l] = poly.c0;
            d4[l] = poly.d4;
            d2[l] = poly.d2;
            d0[l] = poly.d0;
        }
        double found[kWidth];
        bool allKnown = true;
        for (int l = 0; l < kWidth; ++l) {
            found[l] = known[l] != 0.0 ? w[l < lanes ? l : 0].foundMagnitude[0] : 0.0;
            allKnown = allKnown && known[l] != 0.0;
        }
        const Polynomial<Lanes8> poly{Lanes8::load(c4), Lanes8::load(c2), Lanes8::load(c0),
                                      Lanes8::load(d4), Lanes8::load(d2), Lanes8::load(d0)};
        const Lanes8 x1 = Lanes8::load(p1), x2 = Lanes8::load(p2), x3 = Lanes8::load(p3);
        const Lanes8 mm0 = Lanes8::load(m0);
        const Mask8 isKnown = Lanes8::load(known) != Lanes8(0.0);
        // Mostly every lane's lowest extremum is its first match frequency: no division then.
        const Lanes8 mm1 =
            allKnown ? Lanes8::load(found) : select(isKnown, Lanes8::load(found), magnitudeOf(poly, x1));
        const Lanes8 mm2 = magnitudeOf(poly, x2), mm3 = magnitudeOf(poly, x3);
        const Lanes8 mmh = magnitudeOf(poly, Lanes8::load(ph));
        const GeneralSolution<Lanes8> s = solveGeneral(x1, x2, x3, mm0, mm1, mm2, mm3, mmh);
        Lanes8 c[5];
        sectionCoefficients(s.a, s.v, s.e, s.c, s.d, layout, c);
        double out[5][kWidth], m1[kWidth], m2[kWidth], m3[kWidth], mh[kWidth];
        for (int k = 0; k < 5; ++k)
            c[k].store(out[k]);
        mm1.store(m1);
        mm2.store(m2);
        mm3.store(m3);
        mmh.store(mh);
        for (int l = 0; l < lanes; ++l) {
            // Lanes the general solver does not serve as it stands take the one-section path, which gives
            // the same coefficients it would have given alone.
            const bool general = !w[l].twoPoint && !(w[l].nullMode && m1[l] < 1e-10) &&
                                 !flat(w[l], m0[l], m1[l], m2[l], m3[l], mh[l]) && lane(s.stable, l) &&
                                 !needsCheck(w[l]);
            if (!general) {
                finish(w[l], layout, r[l].out, nullptr);
                continue;
            }
            for (int k = 0; k < 5; ++k)
                r[l].out[k] = out[k][l];
        }
    }
}
