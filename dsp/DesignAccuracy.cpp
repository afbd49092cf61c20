/*
 * Measures how far a designed biquad cascade strays from its analog prototype. maxErrorDb designs
 * both from one band, then compares their squared magnitudes in dB over a logarithmic sweep and
 * returns the largest difference, or NaN when anything is non-finite.
 */
#include "dsp/DesignAccuracy.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

std::complex<double> DesignAccuracy::digitalResponse(const double* c, int sections, double omega) noexcept {
    const std::complex<double> z1 = std::polar(1.0, -omega), z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int i = 0; i < sections; ++i) {
        // The first five values per section are b0, b1, b2, a1, a2 with a0 as 1, evaluated at z⁻¹
        // = e^(−jω); zero sections give 1.
        const double* s = c + BiquadDesign::kCoefficientsPerSection * i;
        const std::complex<double> num = s[0] + s[1] * z1 + s[2] * z2;
        const std::complex<double> den = 1.0 + s[3] * z1 + s[4] * z2;
        h *= num / den;
    }
    return h;
}

double DesignAccuracy::digitalSquaredMagnitude(const double* c, int sections, double omega) noexcept {
    return std::norm(digitalResponse(c, sections, omega));
}

double DesignAccuracy::maxErrorDb(const Band& band, double fs, BiquadDesign::Method method,
                                  BiquadDesign::RuleSet ruleSet, double topHz) noexcept {
    AnalogFilterPrototype prototype;
    const double omega0 = 2.0 * kPi * band.hz / fs;
    // Prewarping is requested only for the prewarped bilinear method.
    prototype.design(band.shape, band.slope, band.gainDb, band.q, omega0, 0.0f,
                     method == BiquadDesign::Method::BilinearPrewarped);
    double coefficients[AnalogFilterPrototype::kMaxSections * BiquadDesign::kCoefficientsPerSection];
    BiquadDesign::design(prototype, coefficients, method, BiquadDesign::Layout::DirectForm, ruleSet);
    const int sections = prototype.sectionCount();
    for (int i = 0; i < sections * BiquadDesign::kCoefficientsPerSection; ++i) {
        if (!std::isfinite(coefficients[i])) return std::numeric_limits<double>::quiet_NaN();
    }
    // Kept below Nyquist: at fs = 48000 the sweep ends at most at 23976 Hz.
    const double top = std::min(topHz, 0.999 * fs / 2.0);
    constexpr int kPoints = 400;
    double worst = 0.0;
    for (int k = 0; k < kPoints; ++k) {
        // Log spacing from 10 Hz at k = 0 to top at k = 399.
        const double hz = 10.0 * std::pow(top / 10.0, k / (kPoints - 1.0));
        const double omega = 2.0 * kPi * hz / fs;
        const double analog = prototype.squaredMagnitude(omega);
        const double digital = digitalSquaredMagnitude(coefficients, sections, omega);
        if (!std::isfinite(analog) || !std::isfinite(digital))
            return std::numeric_limits<double>::quiet_NaN();
        // 1e-30 avoids log of zero; kFloorDb clips both curves, so differences below the floor
        // don't count.
        const double a = std::max(10.0 * std::log10(std::max(analog, 1e-30)), kFloorDb);
        const double d = std::max(10.0 * std::log10(std::max(digital, 1e-30)), kFloorDb);
        worst = std::max(worst, std::abs(a - d));
    }
    return worst;
}
