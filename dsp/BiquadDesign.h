#pragma once
// Digital design of a band: every analog section of an AnalogFilterPrototype becomes one digital
// second-order section, either by magnitude matching (MagnitudeMatchedDesign: follows the analog magnitude
// up to the Nyquist frequency) or by the bilinear transform with frequency prewarping (BilinearDesign).
//
// A digital section is five doubles in one of two layouts:
//   direct form      (b0, b1, b2, a1, a2): y = b0·x + b1·x₁ + b2·x₂ − a1·y₁ − a2·y₂
//   state-variable   (g, k, mLP, mBP, mHP): trapezoidal state-variable filter with frequency coefficient g,
//                    damping term k = 2R + g and the mixing weights of its low-, band- and high-pass outputs.

class AnalogFilterPrototype;

class BiquadDesign {
public:
    static constexpr int kCoefficientsPerSection = 5;

    enum class Layout : int { DirectForm = 0, StateVariable = 1 };

    // The coefficient calculation of a band filter: magnitude matching, the bilinear transform, or the
    // bilinear transform that also prewarps the bandwidth of the band shapes.
    enum class Method : int { MagnitudeMatched = 0, Bilinear = 1, BilinearPrewarped = 2 };

    // Rule sets of the magnitude matching: AudioPath for the band filters, PhaseCorrection for the biquad
    // responses that the natural-phase correction divides by.
    enum class RuleSet : int { AudioPath = 0, PhaseCorrection = 1 };

    // Discretisation entry: writes prototype.sectionCount() sections of five coefficients to out (room for
    // AnalogFilterPrototype::kMaxSections sections). Any method other than MagnitudeMatched is bilinear.
    // Thread: any (no allocation).
    static void design(const AnalogFilterPrototype& prototype, double* out, Method method, Layout layout,
                       RuleSet ruleSet) noexcept;

    // Expresses direct-form coefficients (b0, b1, b2, a1, a2) in the state-variable layout (all zero when
    // the section has no state-variable equivalent). Thread: any.
    static void directToStateVariable(const double* direct, double* stateVariable) noexcept;
    // The inverse: state-variable coefficients (g, k, mLP, mBP, mHP) in the direct-form layout. A pure gain
    // (g = 0) becomes b0 = mHP with all other coefficients 0. Thread: any.
    static void stateVariableToDirect(const double* stateVariable, double* direct) noexcept;
};
