#pragma once
// How closely a digital band design follows the analog design: the largest magnitude difference in dB over
// the audio band. Used by the accuracy tests and the accuracy-table tool. Thread: any.

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadDesign.h"

#include <complex>

class DesignAccuracy {
public:
    struct Band {
        AnalogFilterPrototype::Shape shape = AnalogFilterPrototype::Shape::Bell;
        float slope = 1.0f; // slope index
        float gainDb = 0.0f;
        float q = 1.0f;
        double hz = 1000.0; // band frequency, may lie above the Nyquist frequency
    };

    // Levels below this (dB) count as this level in both designs: stop bands and notch depths are compared
    // only down to it.
    static constexpr double kFloorDb = -40.0;

    // Largest |digital − analog| in dB at 400 log-spaced frequencies from 10 Hz to min(topHz, 0.999·fs/2),
    // with both levels floored at kFloorDb. NaN when any value is not finite.
    static double maxErrorDb(const Band& band, double sampleRate, BiquadDesign::Method method,
                             BiquadDesign::RuleSet ruleSet = BiquadDesign::RuleSet::AudioPath,
                             double topHz = 20000.0) noexcept;

    // Complex response and squared magnitude of direct-form sections at ω (radians per sample).
    static std::complex<double> digitalResponse(const double* coefficients, int sections,
                                                double omega) noexcept;
    static double digitalSquaredMagnitude(const double* coefficients, int sections, double omega) noexcept;
};
