#include "dsp/EQBandResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using Shape = AnalogFilterPrototype::Shape;

// A digital band response reading its e^(−jω) from a shared table gives bit for bit what it gives
// computing them per bin, inside the table and past its end.
TEST(EQBandResponse, SharedRotationsGiveTheSameBinsAsComputedOnes) {
    constexpr int kIntervals = 256;
    constexpr double kFs = 48000.0;
    DiscreteFrequencyResponseSource::Mapping mapping;
    mapping.set(false, 0.0f, float(kFs / 2.0), kIntervals);
    const int bins = mapping.binCount();
    std::vector<float> omega(static_cast<std::size_t>(bins));
    std::vector<std::complex<double>> rotations(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k) {
        const auto i = static_cast<std::size_t>(k);
        omega[i] = float(std::numbers::pi * double(k) / double(bins - 1));
        const double w = omega[i];
        rotations[i] = {std::cos(w), -std::sin(w)};
    }
    AnalogFilterPrototype prototype;
    prototype.design(Shape::Bell, 3.0f, 9.0f, 2.0f, 0.2);
    EQBiquadResponse shared(mapping, bins), computed(mapping, bins);
    for (EQBiquadResponse* r : {&shared, &computed}) {
        r->frequencies().setSampleRate(kFs);
        r->frequencies().setAngularFrequencies(omega.data(), bins);
        r->setDesign(prototype);
    }
    shared.frequencies().setRotations(rotations.data(), bins / 2); // the rest past the table
    for (int k = 0; k < bins; ++k)
        ASSERT_EQ(shared.binResponse(k), computed.binResponse(k)) << "bin " << k;
    // The +9 dB boost at ω = 0.2 is there.
    const int peak = int(std::lround(0.2 / std::numbers::pi * double(bins - 1)));
    EXPECT_NEAR(std::abs(shared.binResponse(peak)), 2.818f, 0.15f);
}

} // namespace
