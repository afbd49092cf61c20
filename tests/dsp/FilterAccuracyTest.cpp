// Accuracy of the digital band designs against the analog design, per shape, slope, band frequency (up
// to and above the Nyquist frequency) and sample rate: the magnitude-matched design beside the bilinear
// one. The table is printed; the bounds catch regressions (the full table: tools/vireo-accuracy).

#include "dsp/DesignAccuracy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Shape = AnalogFilterPrototype::Shape;

struct ShapeBounds {
    Shape shape;
    const char* name;
    double maxError;    // dB, anywhere in the table
    double maxErrorLow; // dB, bands at or below 1 kHz
};

// Measured worst cases plus a margin: Bell 3.3, shelves 1.3, Low Cut 4.4, High Cut 3.4, Notch 11.7 (notch
// depth and width near Nyquist), Band Pass 3.1, Tilt Shelf 6.0 dB.
const ShapeBounds kShapes[] = {
    {Shape::Bell, "Bell", 4.0, 0.05},         {Shape::LowShelf, "Low Shelf", 1.6, 0.02},
    {Shape::LowCut, "Low Cut", 5.5, 0.05},    {Shape::HighShelf, "High Shelf", 1.6, 0.02},
    {Shape::HighCut, "High Cut", 4.5, 0.3},   {Shape::Notch, "Notch", 14.0, 0.6},
    {Shape::BandPass, "Band Pass", 4.0, 1.0}, {Shape::TiltShelf, "Tilt Shelf", 7.5, 0.05},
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

} // namespace
