#pragma once
// Bilinear transform of one analog section, with the band frequency prewarped: x = tan(ω0/2) (ω0 limited
// to 3.1315928 so the tangent stays finite for bands at and above the Nyquist frequency).

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadDesign.h"

class BilinearDesign {
public:
    // Writes five coefficients of the section in the given layout. Thread: any.
    static void designSection(const AnalogFilterPrototype::BiquadPrototype& section,
                              BiquadDesign::Layout layout, double* out) noexcept;
};
