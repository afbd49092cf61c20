// Accuracy of the digital band designs against the analog design, per shape, slope, band frequency (up
// to and above the Nyquist frequency) and sample rate: the magnitude-matched design beside the bilinear
// one. The table is printed; the bounds catch regressions (the full table: tools/vireo-accuracy). The
// bilinear design is also held to the analog design on its own: on its warped frequency axis everywhere,
// plainly well below the Nyquist frequency, and in the sections where the matched design falls back to it.

#include "dsp/BilinearDesign.h"
#include "dsp/DesignAccuracy.h"
#include "dsp/MagnitudeMatchedDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace {

using Shape = AnalogFilterPrototype::Shape;

struct ShapeBounds {
    Shape shape;
    const char* name;
    double maxError;         // dB, anywhere in the table
    double maxErrorLow;      // dB, bands at or below 1 kHz
    double maxBilinearError; // dB, bilinear designs of bands at or below 300 Hz, up to fs/16
};

// Measured worst cases plus a margin: Bell 3.3, shelves 1.3, Low Cut 4.4, High Cut 3.4, Notch 11.7 (notch
// depth and width near Nyquist), Band Pass 3.1, Tilt Shelf 6.0 dB. Bilinear, well below Nyquist: Bell 0.07,
// shelves 0.005, Low Cut 0.009, High Cut 0.23 and Band Pass 0.43 (their 6 dB/oct skirts reach fs/16, where
// the axis is warped by 1.3 %), Notch 0.085, Tilt Shelf 0.017 dB.
const ShapeBounds kShapes[] = {
    {Shape::Bell, "Bell", 4.0, 0.05, 0.1},          {Shape::LowShelf, "Low Shelf", 1.6, 0.02, 0.02},
    {Shape::LowCut, "Low Cut", 5.5, 0.05, 0.02},    {Shape::HighShelf, "High Shelf", 1.6, 0.02, 0.02},
    {Shape::HighCut, "High Cut", 4.5, 0.3, 0.3},    {Shape::Notch, "Notch", 14.0, 0.6, 0.12},
    {Shape::BandPass, "Band Pass", 4.0, 1.0, 0.55}, {Shape::TiltShelf, "Tilt Shelf", 7.5, 0.05, 0.03},
};
const float kSlopes[] = {0, 1, 3, 6, 8};
const char* kSlopeNames[] = {"6", "12", "24", "48", "96"};
const double kRates[] = {44100, 48000, 96000, 192000};
const double kFrequencies[] = {100, 1000, 5000, 10000, 15000, 20000, 25000, 30000};

TEST(FilterAccuracy, MagnitudeMatchingFollowsTheAnalogDesignUpToNyquist) {
    for (const ShapeBounds& s : kShapes) {
        double worst = 0, worstLow = 0, sumMatched = 0, sumBilinear = 0;
        for (double fs : kRates) {
            std::printf("%-10s %5.1f kHz |", s.name, fs / 1000);
            for (double f : kFrequencies)
                std::printf(" %10.0f", f);
            std::printf("   (MM/BL dB)\n");
            for (int k = 0; k < 5; ++k) {
                std::printf("%10s dB/oct     |", kSlopeNames[k]);
                for (double f : kFrequencies) {
                    DesignAccuracy::Band band;
                    band.shape = s.shape;
                    band.slope = kSlopes[k];
                    band.gainDb = 12.0f;
                    band.q = 1.0f;
                    band.hz = f;
                    const double mm =
                        DesignAccuracy::maxErrorDb(band, fs, BiquadDesign::Method::MagnitudeMatched);
                    const double bl = DesignAccuracy::maxErrorDb(band, fs, BiquadDesign::Method::Bilinear);
                    std::printf(" %4.1f/%-5.1f", mm, bl);
                    ASSERT_FALSE(std::isnan(mm)) << s.name << " at " << f << " Hz, " << fs << " Hz";
                    ASSERT_FALSE(std::isnan(bl)) << s.name << " at " << f << " Hz, " << fs << " Hz";
                    worst = std::max(worst, mm);
                    if (f <= 1000) worstLow = std::max(worstLow, mm);
                    if (fs <= 48000 && f >= 5000) {
                        sumMatched += mm;
                        sumBilinear += bl;
                    }
                }
                std::printf("\n");
            }
        }
        SCOPED_TRACE(s.name);
        EXPECT_LE(worst, s.maxError);
        EXPECT_LE(worstLow, s.maxErrorLow);
        // No cramping: near and above the Nyquist frequency the matched designs are several times closer.
        EXPECT_LT(sumMatched, 0.25 * sumBilinear);
    }
}

// The natural-phase biquad responses use the second rule set; it too stays finite and close, including
// bands above the Nyquist frequency and the extremes of gain and Q.
TEST(FilterAccuracy, PhaseCorrectionRuleSetStaysFiniteAndClose) {
    for (const ShapeBounds& s : kShapes) {
        for (float slope : {0.0f, 1.0f, 8.0f}) {
            for (double f : {30.0, 3000.0, 21000.0, 30000.0}) {
                for (float gain : {-30.0f, 6.0f, 30.0f}) {
                    for (float q : {0.025f, 1.0f, 40.0f}) {
                        DesignAccuracy::Band band{s.shape, slope, gain, q, f};
                        const double e =
                            DesignAccuracy::maxErrorDb(band, 44100, BiquadDesign::Method::MagnitudeMatched,
                                                       BiquadDesign::RuleSet::PhaseCorrection);
                        ASSERT_FALSE(std::isnan(e))
                            << s.name << " " << f << " Hz gain " << gain << " q " << q;
                        if (q == 1.0f && std::abs(gain) < 10 && f < 20000) {
                            EXPECT_LE(e, 2.0 * s.maxError) << s.name << " " << f << " Hz slope " << slope;
                        }
                    }
                }
            }
        }
    }
}

constexpr double kPi = 3.14159265358979323846;
constexpr int kSize = AnalogFilterPrototype::kMaxSections * BiquadDesign::kCoefficientsPerSection;

// Largest relative difference between the complex response of direct-form sections and the analog design
// read on the bilinear transform's frequency axis: the digital ω is the analog ω0·tan(ω/2)/tan(ω0/2) (ω0
// limited as the design limits it). Zero for a correct bilinear design at every frequency up to Nyquist,
// in phase as well: a zero mirrored into the right half-plane keeps the magnitude but not the phase.
double warpedAxisError(const AnalogFilterPrototypeBase& analog, const double* direct, int sections) {
    const double omega0 = analog.frequency();
    const double scale = omega0 / std::tan(std::min(omega0, 3.1315928) * 0.5);
    double worst = 0.0;
    for (int k = 0; k < 64; ++k) {
        const double omega = kPi * (k + 0.5) / 64.0;
        const std::complex<double> digital = DesignAccuracy::digitalResponse(direct, sections, omega);
        const std::complex<double> warped = analog.response(scale * std::tan(omega * 0.5));
        const double error = std::abs(digital - warped) / std::max(std::abs(warped), 1e-6); // nulls: absolute
        if (!std::isfinite(error)) return INFINITY;
        worst = std::max(worst, error);
    }
    return worst;
}

// Poles inside the unit circle (a2 < 1 and |a1| < 1 + a2), for every section.
bool stable(const double* direct, int sections) {
    for (int i = 0; i < sections; ++i) {
        const double a1 = direct[i * BiquadDesign::kCoefficientsPerSection + 3];
        const double a2 = direct[i * BiquadDesign::kCoefficientsPerSection + 4];
        if (!(a2 < 1.0 && std::abs(a1) < 1.0 + a2)) return false;
    }
    return true;
}

} // namespace

// Both bilinear methods, in both layouts, are the analog design on the warped frequency axis, for every
// shape and slope, bands from far below to above the Nyquist frequency.
TEST(FilterAccuracy, BilinearDesignIsTheAnalogDesignOnItsWarpedFrequencyAxis) {
    using Method = BiquadDesign::Method;
    for (const ShapeBounds& s : kShapes) {
        for (float slope : {0.0f, 1.0f, 2.0f, 3.0f, 6.0f, 8.0f}) {
            for (float gain : {-12.0f, 9.0f}) {
                for (float q : {0.5f, 4.0f}) {
                    for (double omega0 : {0.01, 0.3, 2.5, 3.5}) {
                        for (Method method : {Method::Bilinear, Method::BilinearPrewarped}) {
                            SCOPED_TRACE(testing::Message()
                                         << s.name << " slope " << slope << " gain " << gain << " q " << q
                                         << " w0 " << omega0 << " method " << int(method));
                            AnalogFilterPrototype p;
                            p.design(s.shape, slope, gain, q, omega0, 0.0f,
                                     method == Method::BilinearPrewarped);
                            double direct[kSize], sv[kSize], fromSv[kSize];
                            BiquadDesign::design(p, direct, method, BiquadDesign::Layout::DirectForm,
                                                 BiquadDesign::RuleSet::AudioPath);
                            BiquadDesign::design(p, sv, method, BiquadDesign::Layout::StateVariable,
                                                 BiquadDesign::RuleSet::AudioPath);
                            for (int i = 0; i < p.sectionCount(); ++i)
                                BiquadDesign::stateVariableToDirect(
                                    sv + i * BiquadDesign::kCoefficientsPerSection,
                                    fromSv + i * BiquadDesign::kCoefficientsPerSection);
                            EXPECT_LT(warpedAxisError(p, direct, p.sectionCount()), 1e-6) << "direct form";
                            EXPECT_LT(warpedAxisError(p, fromSv, p.sectionCount()), 1e-6) << "state variable";
                            EXPECT_TRUE(stable(direct, p.sectionCount()));
                        }
                    }
                }
            }
        }
    }
}

// Well below the Nyquist frequency the warp is slight, so there the bilinear design must follow the analog
// design on its own account, not only compared with the matched design.
TEST(FilterAccuracy, BilinearDesignFollowsTheAnalogDesignWellBelowNyquist) {
    for (const ShapeBounds& s : kShapes) {
        double worst = 0.0;
        for (double fs : {44100.0, 96000.0}) {
            for (float slope : kSlopes) {
                for (double hz : {30.0, 100.0, 300.0}) {
                    for (float gain : {-12.0f, 12.0f}) {
                        for (float q : {0.5f, 4.0f}) {
                            const DesignAccuracy::Band band{s.shape, slope, gain, q, hz};
                            const double e =
                                DesignAccuracy::maxErrorDb(band, fs, BiquadDesign::Method::Bilinear,
                                                           BiquadDesign::RuleSet::AudioPath, fs / 16.0);
                            ASSERT_FALSE(std::isnan(e)) << s.name << " at " << hz << " Hz";
                            worst = std::max(worst, e);
                        }
                    }
                }
            }
        }
        EXPECT_LE(worst, s.maxBilinearError) << s.name;
    }
}

// Resonant sections near the Nyquist frequency that no biquad matches fall back to the bilinear design.
// Those sections are exactly their bilinear design, in both layouts, and so stable and the analog section
// on the warped axis.
TEST(FilterAccuracy, SectionsThatFallBackAreTheirBilinearDesign) {
    int fallbacks = 0;
    for (const ShapeBounds& s : kShapes) {
        for (float slope = 0.0f; slope <= 8.0f; slope += 1.0f) {
            for (double omega0 : {1.0, 1.5, 2.0, 2.5, 3.1, 3.3}) {
                for (float gain : {-30.0f, -12.0f, 3.0f, 30.0f}) {
                    for (float q : {3.0f, 10.0f, 40.0f}) {
                        AnalogFilterPrototype p;
                        p.design(s.shape, slope, gain, q, omega0);
                        for (int i = 0; i < p.sectionCount(); ++i) {
                            const auto& section = p.section(i);
                            SCOPED_TRACE(testing::Message()
                                         << s.name << " slope " << slope << " gain " << gain << " q " << q
                                         << " w0 " << omega0 << " section " << i);
                            for (auto layout :
                                 {BiquadDesign::Layout::DirectForm, BiquadDesign::Layout::StateVariable}) {
                                MagnitudeMatchedDesign::MatchPoints points;
                                double matched[5], bilinear[5];
                                MagnitudeMatchedDesign::designSection(
                                    section, s.shape, p.inverseDesignQ(), layout,
                                    BiquadDesign::RuleSet::AudioPath, matched, &points);
                                if (!points.fallback) continue;
                                ++fallbacks;
                                BilinearDesign::designSection(section, layout, bilinear);
                                for (int k = 0; k < 5; ++k)
                                    ASSERT_EQ(matched[k], bilinear[k]) << "coefficient " << k;
                                if (layout != BiquadDesign::Layout::DirectForm) continue;
                                EXPECT_TRUE(stable(matched, 1));
                                EXPECT_LT(warpedAxisError(section, matched, 1), 1e-6);
                            }
                        }
                    }
                }
            }
        }
    }
    // The grid reaches the fallback (Bells, shelves and tilt shelves at high Q close to Nyquist).
    EXPECT_GT(fallbacks, 50);
}
