/*
 * Maps one analog section, second or first order, through the bilinear transform with prewarped x
 * = tan(ω0/2) into five coefficients: normalised direct-form terms, or the other layout's set
 * built from x and the prototype terms.
 */
#include "dsp/BilinearDesign.h"

#include <algorithm>
#include <cmath>

void BilinearDesign::designSection(const AnalogFilterPrototype::BiquadPrototype& s,
                                   BiquadDesign::Layout layout, double* out) noexcept {
    const double x = std::tan(std::min(s.frequency(), 3.1315928) * 0.5);
    const double b2 = s.b2(), b1 = s.b1(), b0 = s.b0(), a2 = s.a2(), a1 = s.a1(), a0 = s.a0();
    if (s.isSecondOrder()) {
        if (layout == BiquadDesign::Layout::DirectForm) {
            const double q = x * x;
            const double A = b2 + q * b0;
            const double gd = q * a0 + a2;
            // h divides by the z^0 denominator term, so the leading feedback coefficient is 1 and
            // is not stored; out[3] and out[4] hold the remaining feedback terms.
            const double h = 1.0 / (gd + x * a1);
            out[0] = (A + x * b1) * h;
            out[1] = 2.0 * h * (q * b0 - b2);
            out[2] = (A - x * b1) * h;
            out[3] = 2.0 * h * (q * a0 - a2);
            out[4] = (gd - x * a1) * h;
        } else {
            // Needs a0·a2 > 0; otherwise the square root gives NaN and so do all five outputs.
            const double c = 1.0 / std::sqrt(a0 * a2);
            const double g = a0 * x * c;
            out[0] = g;
            out[1] = a1 * c + g;
            out[2] = b0 / a0;
            out[3] = b1 * c;
            out[4] = b2 / a2;
        }
    } else {
        if (layout == BiquadDesign::Layout::DirectForm) {
            const double h = 1.0 / (a0 * x + a1);
            out[0] = (x * b0 + b1) * h;
            out[1] = (x * b0 - b1) * h;
            // First-order sections keep the z^-2 terms at zero, so the five-coefficient recursion
            // runs them unchanged.
            out[2] = 0.0;
            out[3] = (a0 * x - a1) * h;
            out[4] = 0.0;
        } else {
            const double p = a0 * x;
            const double sa = std::sqrt(a1), sp = std::sqrt(p);
            out[0] = sp / sa;
            out[1] = (p + a1) / (sa * sp) + out[0];
            out[2] = b0 / a0;
            out[3] = (x * b0 + b1) / (sa * sp);
            out[4] = b1 / a1;
        }
    }
}
