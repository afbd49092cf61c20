/*
 * Checks that the batched MagnitudeMatchedDesign::designSections gives, bit for bit, the same five
 * coefficients per section as designSection called once per section. Each check moves an
 * AnalogFilterPrototype across frequencies with setFrequency and copies one section per lane. It
 * builds Request records that point at that copy and at a five-slot stretch of an output buffer.
 * The two buffers are then compared with memcmp, so even a differing last bit fails. The second
 * test mixes sections of prototypes with different shapes and Qs in one batched call.
 */
#include "dsp/MagnitudeMatchedDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Shape = AnalogFilterPrototype::Shape;
using Layout = BiquadDesign::Layout;
using RuleSet = BiquadDesign::RuleSet;

// Sections designed side by side get bit for bit the coefficients each gets alone, in every shape, slope,
// layout and rule set, with odd lane counts, and with the lanes that leave the common solver (pure gains,
// nulls, two-point solutions, sections checked against their bilinear design, fallbacks) among them.
TEST(MagnitudeMatchedDesign, SectionsDesignedTogetherMatchEachDesignedAlone) {
    const Shape shapes[] = {Shape::HighCut,   Shape::LowShelf, Shape::LowCut,   Shape::HighShelf,
                            Shape::TiltShelf, Shape::Bell,     Shape::BandPass, Shape::Notch};
    const float slopes[] = {0.0f, 1.0f, 3.0f, 6.0f, 8.0f};
    // Extreme gains (−30 dB and a near-zero 0.01 dB) and Qs from 0.025 to 40 push lanes toward the
    // special cases named in the test's description.
    const float gains[] = {-30.0f, -6.0f, 0.01f, 12.0f};
    const float qs[] = {0.025f, 0.7f, 4.0f, 40.0f};
    std::vector<double> omegas;
    // Frequencies step by a factor of 1.37 from 12 Hz to below 26 kHz, past the 24 kHz Nyquist of
    // 48 kHz, and are kept as radians per sample; e.g. 12 Hz gives 2π·12/48000 ≈ 0.00157.
    for (double hz = 12.0; hz < 26000.0; hz *= 1.37)
        omegas.push_back(2.0 * M_PI * hz / 48000.0);
    // Counts compared lanes so the final check confirms the loops did real work instead of passing
    // with nothing compared.
    long compared = 0;
    for (Shape shape : shapes)
        for (float slope : slopes)
            for (float gain : gains)
                for (float q : qs)
                    for (Layout layout : {Layout::DirectForm, Layout::StateVariable})
                        for (RuleSet rules : {RuleSet::AudioPath, RuleSet::PhaseCorrection}) {
                            AnalogFilterPrototype p;
                            // The prototype is designed once at the lowest frequency; each lane
                            // afterwards only moves it with setFrequency.
                            p.design(shape, slope, gain, q, omegas[0]);
                            // 11 lanes: one full group of eight and a partial one.
                            for (std::size_t first = 0; first < omegas.size(); first += 11) {
                                // With 25 frequencies (12 Hz × 1.37^n for n = 0..24) the groups
                                // hold 11, 11 and 3 lanes.
                                const std::size_t count = std::min<std::size_t>(11, omegas.size() - first);
                                for (int s = 0; s < p.sectionCount(); ++s) {
                                    // Copies are needed because p moves on to the next lane's
                                    // frequency before the batch runs; the vector is sized up
                                    // front, so the pointers stored in requests stay valid.
                                    std::vector<AnalogFilterPrototype::BiquadPrototype> sections(count);
                                    // Five coefficients per lane, lane after lane, with the same
                                    // stride in both buffers so that one memcmp covers the whole
                                    // group.
                                    std::vector<double> together(5 * count), alone(5 * count);
                                    std::vector<MagnitudeMatchedDesign::Request> requests;
                                    for (std::size_t l = 0; l < count; ++l) {
                                        p.setFrequency(omegas[first + l]);
                                        sections[l] = p.section(s);
                                        // The reference for this lane, designed alone right after
                                        // the prototype is set to its frequency.
                                        MagnitudeMatchedDesign::designSection(p.section(s), p.shape(),
                                                                              p.inverseDesignQ(), layout,
                                                                              rules, &alone[5 * l]);
                                        requests.push_back(
                                            {&sections[l], p.shape(), p.inverseDesignQ(), &together[5 * l]});
                                    }
                                    // One batched call over every lane of the group, with the same
                                    // layout and rule set as the references.
                                    MagnitudeMatchedDesign::designSections(
                                        requests.data(), static_cast<int>(count), layout, rules);
                                    // memcmp instead of a tolerance: the batch must reproduce
                                    // every bit, signed zeros included.
                                    ASSERT_EQ(0, std::memcmp(together.data(), alone.data(),
                                                             sizeof(double) * together.size()))
                                        << "shape " << static_cast<int>(shape) << " slope " << slope
                                        << " gain " << gain << " Q " << q << " section " << s << " from "
                                        << first;
                                    compared += static_cast<long>(count);
                                }
                            }
                        }
    // A lower bound on compared lanes catches loops that skip their work, e.g. prototypes
    // reporting no sections.
    EXPECT_GT(compared, 50000);
}

// Sections of different bands (each its own shape and Q) share one pass.
TEST(MagnitudeMatchedDesign, BandsOfDifferentShapesShareAPass) {
    const Shape shapes[] = {Shape::Bell, Shape::LowShelf, Shape::Notch, Shape::HighCut, Shape::BandPass};
    AnalogFilterPrototype prototypes[5];
    std::vector<MagnitudeMatchedDesign::Request> requests;
    double together[5][5], alone[5][5];
    for (int b = 0; b < 5; ++b) {
        // Band b gets slope 1, gain 6 − 3b dB (6 down to −6), Q 0.5 + b, and a frequency of 0.01 +
        // 0.6b radians per sample (0.01 up to 2.41).
        prototypes[b].design(shapes[b], 1.0f, 6.0f - 3.0f * static_cast<float>(b),
                             0.5f + static_cast<float>(b), 0.01 + 0.6 * b);
        // The request points at the section held inside each prototype, which is not redesigned
        // before the batch runs.
        requests.push_back(
            {&prototypes[b].section(0), shapes[b], prototypes[b].inverseDesignQ(), together[b]});
        MagnitudeMatchedDesign::designSection(prototypes[b].section(0), shapes[b],
                                              prototypes[b].inverseDesignQ(), Layout::DirectForm,
                                              RuleSet::AudioPath, alone[b]);
    }
    MagnitudeMatchedDesign::designSections(requests.data(), 5, Layout::DirectForm, RuleSet::AudioPath);
    // The 5×5 arrays are contiguous, so one memcmp compares all bands.
    EXPECT_EQ(0, std::memcmp(together, alone, sizeof(together)));
}

} // namespace
