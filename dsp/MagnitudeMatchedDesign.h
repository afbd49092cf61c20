#pragma once
// Magnitude-matched design of one digital section.
//
// The analog section's squared magnitude is sampled at zero frequency, at a high reference frequency PH and
// at three match frequencies P1..P3 chosen per shape (and per pair half of band-pass sections). The digital
// section is the bilinear image (unit prewarp, φ = tan²(ω/2)) of
//     (V·s² + √D·s + a·E) / (s² + √C·s + E),
// whose squared magnitude ((a·E − V·φ)² + D·φ) / ((E − φ)² + C·φ) is solved to pass through those targets.
// Unlike the bilinear transform this follows the analog magnitude up to the Nyquist frequency without
// cramping. All match frequencies are at most π; frequencies of the analog section may exceed π.

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadDesign.h"

class MagnitudeMatchedDesign {
public:
    // The frequencies chosen for one section (radians per sample), exposed for tests and tools.
    struct MatchPoints {
        double p1 = 0, p2 = 0, p3 = 0, high = 0; // high = 0 means π
        bool twoPoint = false;                   // solve from P1, P2, zero frequency and PH only
        bool null = false;     // P1 is a null of the analog section: place a true zero there
        bool pureGain = false; // the section is flat within the tolerance
        bool fallback = false; // no stable biquad met the targets: the bilinear design is used
    };

    // Designs one section of a band of the given shape. inverseQ is 1/Q' of the band (AnalogFilterPrototype::
    // designQ()). Writes five coefficients in the layout. Thread: any (no allocation).
    static void designSection(const AnalogFilterPrototype::BiquadPrototype& section,
                              AnalogFilterPrototype::Shape shape, double inverseQ,
                              BiquadDesign::Layout layout, BiquadDesign::RuleSet ruleSet, double* out,
                              MatchPoints* points = nullptr) noexcept;

    // One section to design: its analog section (set to its frequency), the band's shape and 1/Q', and
    // where the five coefficients go.
    struct Request {
        const AnalogFilterPrototype::BiquadPrototype* section;
        AnalogFilterPrototype::Shape shape;
        double inverseQ;
        double* out;
    };
    // Designs several sections at once, their solvers side by side in vector registers: each gets exactly
    // the coefficients designSection() gives it. Thread: any (no allocation).
    static void designSections(const Request* requests, int count, BiquadDesign::Layout layout,
                               BiquadDesign::RuleSet ruleSet) noexcept;
};
