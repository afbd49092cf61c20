/*
 * Turns each analog section of a prototype into five digital coefficients, stored at a stride of
 * five doubles, and converts single sections between the direct-form and state-variable layouts.
 */
#include "dsp/BiquadDesign.h"

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BilinearDesign.h"
#include "dsp/MagnitudeMatchedDesign.h"

#include <cmath>

void BiquadDesign::design(const AnalogFilterPrototype& prototype, double* out, Method method, Layout layout,
                          RuleSet ruleSet) noexcept {
    // Read once for the whole prototype; only the magnitude-matched path uses it.
    const double inverseQ = prototype.inverseDesignQ();
    for (int i = 0; i < prototype.sectionCount(); ++i) {
        double* c = out + i * kCoefficientsPerSection;
        if (method == Method::MagnitudeMatched) {
            MagnitudeMatchedDesign::designSection(prototype.section(i), prototype.shape(), inverseQ, layout,
                                                  ruleSet, c);
        } else {
            BilinearDesign::designSection(prototype.section(i), layout, c);
        }
    }
}

void BiquadDesign::directToStateVariable(const double* d, double* sv) noexcept {
    const double b0 = d[0], b1 = d[1], b2 = d[2], a1 = d[3], a2 = d[4];
    // p and m are the denominator 1 + a1·z⁻¹ + a2·z⁻² at z = 1 and z = −1; for example a1 = a2 = 0
    // gives p = m = 1, g = 1 and k = 3.
    const double p = 1.0 + a1 + a2, m = 1.0 - a1 + a2;
    // The negated test sends a NaN product to the all-zero result as well.
    if (!(p * m > 0.0)) {
        for (int i = 0; i < kCoefficientsPerSection; ++i)
            sv[i] = 0.0;
        return;
    }
    const double root = std::sqrt(p * m);
    sv[0] = std::sqrt(p / m);
    sv[1] = 2.0 * (1.0 - a2) / root + sv[0];
    // mLP and mHP are the section's gains at DC and at Nyquist, B(1)/A(1) and B(−1)/A(−1).
    sv[2] = (b0 + b1 + b2) / p;
    sv[3] = 2.0 * (b0 - b2) / root;
    sv[4] = (b0 - b1 + b2) / m;
}

void BiquadDesign::stateVariableToDirect(const double* sv, double* d) noexcept {
    const double g = sv[0], k = sv[1], mlp = sv[2], mbp = sv[3], mhp = sv[4];
    const double a0 = 1.0 + k * g;
    if (g == 0.0 || !(a0 != 0.0)) {
        d[0] = mhp;
        d[1] = d[2] = d[3] = d[4] = 0.0;
        return;
    }
    const double g2 = g * g;
    d[0] = (mhp + mbp * g + mlp * g2) / a0;
    d[1] = 2.0 * (mlp * g2 - mhp) / a0;
    d[2] = (mhp - mbp * g + mlp * g2) / a0;
    d[3] = 2.0 * (g2 - 1.0) / a0;
    d[4] = (1.0 - k * g + 2.0 * g2) / a0;
}
