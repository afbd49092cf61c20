/*
 * Tests the analog filter prototype. design builds cascaded sections and pole sets from a shape, a
 * slope index, a gain in dB, a Q and a band frequency w0. The tests check section counts, gains at
 * DC, at the band and far above it, slopes, Q, gain limits, array and point evaluations, pole
 * positions, and magnitude features that must hold after setFrequency moves a band. The last test
 * feeds moved and freshly designed bands to BiquadDesign and requires the same digital
 * coefficients.
 */
#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Shape = AnalogFilterPrototype::Shape;
constexpr double kPi = 3.14159265358979323846;

// Takes a squared magnitude, hence 10·log10; for example, 4 gives 6.02 dB.
double db(double squaredMagnitude) {
    return 10.0 * std::log10(squaredMagnitude);
}

AnalogFilterPrototype designed(Shape shape, float slope, float gainDb, float q, double w0) {
    AnalogFilterPrototype p;
    p.design(shape, slope, gainDb, q, w0);
    return p;
}

// The shapes in list order, used by the loops that cover every user shape.
const Shape kUserShapes[] = {Shape::Bell,    Shape::LowShelf, Shape::LowCut,   Shape::HighShelf,
                             Shape::HighCut, Shape::Notch,    Shape::BandPass, Shape::TiltShelf};

TEST(AnalogFilterPrototype, ShapeListMapsToShapeValues) {
    // Shape values for list indices 0 to 7; indices outside the list map to Bell.
    const int expected[] = {7, 2, 3, 5, 0, 10, 8, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<int>(AnalogFilterPrototype::shapeFromListIndex(i)), expected[i]);
    EXPECT_EQ(AnalogFilterPrototype::shapeFromListIndex(-1), Shape::Bell);
    EXPECT_EQ(AnalogFilterPrototype::shapeFromListIndex(99), Shape::Bell);
}

TEST(AnalogFilterPrototype, SlopeGivesOrderAndSectionCount) {
    struct Case {
        Shape shape;
        float slope;
        float order;
        int sections;
    };
    // For cuts and shelves the cases follow sections = ceil(order / 2). For example, slope 2 gives
    // order 3 and two sections, and slope 8 gives order 16 and eight sections.
    const Case cases[] = {
        {Shape::HighCut, 0, 1, 1},
        {Shape::HighCut, 1, 2, 1},
        {Shape::HighCut, 2, 3, 2},
        {Shape::LowCut, 4, 5, 3},
        {Shape::LowCut, 5, 6, 3},
        {Shape::LowCut, 6, 8, 4},
        {Shape::LowShelf, 7, 12, 6},
        {Shape::HighShelf, 8, 16, 8},
        {Shape::LowShelf, 0, 1, 1},
        // Band shapes build half the order; Bell and Notch are at least second order.
        {Shape::Bell, 0, 1, 1},
        {Shape::Notch, 0, 1, 1},
        {Shape::Bell, 1, 1, 1},
        {Shape::Bell, 3, 2, 2},
        {Shape::Bell, 8, 8, 8},
        {Shape::BandPass, 2, 1.5f, 2},
        // Band Pass at 6 dB/oct is the half-order cascade of three sets, six sections.
        {Shape::BandPass, 0, 0.5f, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(c.shape) << " slope " << c.slope);
        AnalogFilterPrototype p = designed(c.shape, c.slope, 6.0f, 1.0f, 0.1);
        EXPECT_FLOAT_EQ(p.order(), c.order);
        EXPECT_EQ(p.sectionCount(), c.sections);
        // The static count agrees with the count of a full design, so callers can size storage
        // without designing.
        EXPECT_EQ(AnalogFilterPrototype::sectionCountFor(c.shape, c.slope), c.sections);
    }
}

// Characteristic values of each shape at zero frequency, at the band frequency and far above it.
TEST(AnalogFilterPrototype, ShapesHaveTheirCharacteristicGains) {
    struct Case {
        Shape shape;
        float gain;
        double atDc, atBand, atTop; // dB; NAN = not checked
    };
    const double w0 = 0.01;
    // Shelves give half their gain in dB at the band. The tilt shelf goes from -gain through 0 to
    // +gain, and cuts are 3.0103 dB down, half power, at the corner.
    const Case cases[] = {
        {Shape::Bell, 12, 0, 12, 0},          {Shape::Bell, -18, 0, -18, 0},
        {Shape::LowShelf, 12, 12, 6, 0},      {Shape::HighShelf, 12, 0, 6, 12},
        {Shape::TiltShelf, 12, -12, 0, 12},   {Shape::LowCut, 0, NAN, -3.0103, 0},
        {Shape::HighCut, 0, 0, -3.0103, NAN}, {Shape::BandPass, 0, NAN, 0, NAN},
    };
    for (const Case& c : cases) {
        for (float slope : {1.0f, 3.0f, 6.0f, 8.0f}) {
            SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(c.shape) << " slope " << slope);
            AnalogFilterPrototype p = designed(c.shape, slope, c.gain, 1.0f, w0);
            if (!std::isnan(c.atDc)) {
                EXPECT_NEAR(db(p.squaredMagnitude(w0 * 1e-4)), c.atDc, 0.01);
            }
            if (!std::isnan(c.atBand)) {
                EXPECT_NEAR(db(p.squaredMagnitude(w0)), c.atBand, 0.01);
            }
            if (!std::isnan(c.atTop)) {
                EXPECT_NEAR(db(p.squaredMagnitude(w0 * 1e4)), c.atTop, 0.01);
            }
        }
    }
    // The notch is a null at the band frequency and transparent away from it.
    AnalogFilterPrototype notch = designed(Shape::Notch, 1, 0, 1, w0);
    EXPECT_LT(notch.squaredMagnitude(w0), 1e-12);
    EXPECT_NEAR(db(notch.squaredMagnitude(w0 * 100)), 0.0, 0.01);
}

TEST(AnalogFilterPrototype, CutsFallAtTheirSlope) {
    const double w0 = 0.001;
    const float slopes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const double order[] = {1, 2, 3, 4, 5, 6, 8, 12, 16};
    // About 6.0206 dB per octave for each order.
    const double perOrder = 20.0 * std::log10(2.0); // "6 dB" per octave and order
    for (int i = 0; i < 9; ++i) {
        const double expected = order[i] * perOrder;
        AnalogFilterPrototype hc = designed(Shape::HighCut, slopes[i], 0, 1, w0);
        AnalogFilterPrototype lc = designed(Shape::LowCut, slopes[i], 0, 1, w0);
        // Far from the corner each octave adds the full slope.
        EXPECT_NEAR(db(hc.squaredMagnitude(w0 * 64)) - db(hc.squaredMagnitude(w0 * 128)), expected, 0.01);
        EXPECT_NEAR(db(lc.squaredMagnitude(w0 / 64)) - db(lc.squaredMagnitude(w0 / 128)), expected, 0.01);
    }
    // The half-order band pass falls at 3 dB/oct on either side over a wide range.
    AnalogFilterPrototype bp = designed(Shape::BandPass, 0, 0, 1, 1.0);
    const double perOct = db(bp.squaredMagnitude(1.0 / 16)) - db(bp.squaredMagnitude(1.0 / 32));
    EXPECT_NEAR(perOct, 3.0, 0.6);
}

TEST(AnalogFilterPrototype, QNarrowsTheBellAndIsIgnoredAtSixDbForCuts) {
    const double w0 = 0.05;
    AnalogFilterPrototype wide = designed(Shape::Bell, 1, 12, 0.5f, w0);
    AnalogFilterPrototype narrow = designed(Shape::Bell, 1, 12, 8.0f, w0);
    // Half an octave above the band, the wide bell must keep more than twice the narrow bell's
    // squared magnitude.
    EXPECT_GT(wide.squaredMagnitude(w0 * 1.5), narrow.squaredMagnitude(w0 * 1.5) * 2);
    // Slope 0 gives a first-order low cut, so Q must have no effect and the responses must be
    // exactly equal.
    AnalogFilterPrototype a = designed(Shape::LowCut, 0, 0, 0.3f, w0);
    AnalogFilterPrototype b = designed(Shape::LowCut, 0, 0, 30.0f, w0);
    for (double x : {w0 / 3, w0, w0 * 3})
        EXPECT_DOUBLE_EQ(a.squaredMagnitude(x), b.squaredMagnitude(x));
    // A resonant high cut peaks above 0 dB near its corner.
    AnalogFilterPrototype res = designed(Shape::HighCut, 3, 0, 6.0f, w0);
    EXPECT_GT(db(res.squaredMagnitude(w0)), 10.0);
}

TEST(AnalogFilterPrototype, GainIsLimitedToThirtyDecibels) {
    // A request of 31 dB must give the same sections as one of 30 dB, with exactly 30 dB at the
    // band.
    AnalogFilterPrototype a = designed(Shape::Bell, 1, 30, 1, 0.2);
    AnalogFilterPrototype b = designed(Shape::Bell, 1, 31, 1, 0.2);
    for (int i = 0; i < a.sectionCount(); ++i) {
        EXPECT_EQ(a.section(i).b1(), b.section(i).b1());
        EXPECT_EQ(a.section(i).a1(), b.section(i).a1());
    }
    EXPECT_NEAR(db(b.squaredMagnitude(0.2)), 30.0, 1e-6);
}

TEST(AnalogFilterPrototype, ArrayEvaluationsMatchPointEvaluations) {
    std::vector<float> x;
    for (int i = 0; i < 64; ++i)
        x.push_back(static_cast<float>(0.001 * std::pow(1.12, i)));
    const int n = static_cast<int>(x.size());
    for (Shape shape : kUserShapes) {
        SCOPED_TRACE(static_cast<int>(shape));
        AnalogFilterPrototype p = designed(shape, 3, 9, 2, 0.05);
        std::vector<float> mag(n), phase(n);
        // The array versions write floats, hence the relative tolerance of 1e-5.
        p.squaredMagnitudes(x.data(), mag.data(), n);
        p.phases(x.data(), phase.data(), n);
        for (int i = 0; i < n; ++i) {
            const double m = p.squaredMagnitude(x[i]);
            EXPECT_NEAR(mag[i], m, 1e-5 * m + 1e-12);
            const std::complex<double> h = p.response(x[i]);
            EXPECT_NEAR(std::norm(h), m, 1e-9 * m + 1e-15);
            // Phase is compared only where the magnitude is not near a null. The circular distance
            // min(d, 2π − d) treats values near +π and −π as close.
            if (m > 1e-8) {
                double d = std::abs(phase[i] - std::arg(h));
                d = std::min(d, 2 * kPi - d);
                EXPECT_LT(d, 2e-3);
                // Array phases stay within [−π, π].
                EXPECT_LE(std::abs(phase[i]), kPi + 1e-6);
            }
        }
    }
    // Multiplying into an array combines bands.
    AnalogFilterPrototype a = designed(Shape::Bell, 1, 6, 1, 0.02),
                          b = designed(Shape::HighShelf, 1, -6, 1, 0.2);
    // The array starts at 1, so two multiplications leave the product of both bands.
    std::vector<float> both(n, 1.0f);
    a.multiplySquaredMagnitudes(x.data(), both.data(), n);
    b.multiplySquaredMagnitudes(x.data(), both.data(), n);
    for (int i = 0; i < n; ++i) {
        const double m = a.squaredMagnitude(x[i]) * b.squaredMagnitude(x[i]);
        EXPECT_NEAR(both[i], m, 1e-5 * m);
    }
}

TEST(AnalogFilterPrototype, WrapPhaseKeepsValuesInRange) {
    EXPECT_FLOAT_EQ(AnalogFilterPrototype::wrapPhase(1.0f), 1.0f);
    // 4 wraps to about −2.283, −4 to about 2.283 and 7 to about 0.717.
    EXPECT_NEAR(AnalogFilterPrototype::wrapPhase(4.0f), 4.0f - 2 * kPi, 1e-5);
    EXPECT_NEAR(AnalogFilterPrototype::wrapPhase(-4.0f), -4.0f + 2 * kPi, 1e-5);
    EXPECT_NEAR(AnalogFilterPrototype::wrapPhase(7.0f), 7.0f - 2 * kPi, 1e-5);
}

// Every section of every design is a stable analog section: all its poles lie in the left half-plane
// (positive denominator coefficients), for every shape, slope, frequency, gain and Q the bands allow.
TEST(AnalogFilterPrototype, EveryPoleLiesInTheLeftHalfPlane) {
    // Half-step slopes are included as well as the whole ones.
    const float slopes[] = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 4, 5, 6, 7, 8};
    // Band frequencies run from 2π·10/192000, about 3.3e-4, up to 2π·30000/8000, about 23.6, which
    // lies above π.
    const double freqs[] = {2 * kPi * 10 / 192000,   2 * kPi * 1000 / 48000, 1.0, 2.9,
                            2 * kPi * 30000 / 44100, 2 * kPi * 30000 / 8000};
    const float gains[] = {-30, -0.5f, 0.02f, 30};
    const float qs[] = {0.025f, 1, 7, 40};
    int designs = 0;
    for (Shape shape : kUserShapes) {
        for (float slope : slopes) {
            for (double w0 : freqs) {
                for (float g : gains) {
                    for (float q : qs) {
                        AnalogFilterPrototype p = designed(shape, slope, g, q, w0);
                        ++designs;
                        // Every pole in every pole set must have a negative real part.
                        for (int s = 0; s < p.setCount(); ++s) {
                            for (int k = 0; k < p.set(s).count; ++k)
                                ASSERT_LT(p.set(s).poles[k].real(), 0.0);
                        }
                        for (int i = 0; i < p.sectionCount(); ++i) {
                            const auto& sec = p.section(i);
                            SCOPED_TRACE(testing::Message()
                                         << "shape " << static_cast<int>(shape) << " slope " << slope
                                         << " w0 " << w0 << " g " << g << " q " << q);
                            // a0 and a1 must be positive. a2 need only be non-negative, which
                            // admits sections without a second-order denominator term.
                            ASSERT_GT(sec.a0(), 0.0);
                            ASSERT_GT(sec.a1(), 0.0);
                            ASSERT_GE(sec.a2(), 0.0);
                            ASSERT_TRUE(std::isfinite(sec.b0()) && std::isfinite(sec.b1()) &&
                                        std::isfinite(sec.b2()));
                            // The response's phase is that of a minimum-phase (or notch) section: the
                            // analog response is finite everywhere.
                            ASSERT_TRUE(std::isfinite(std::norm(sec.response(w0 * 0.7))));
                        }
                    }
                }
            }
        }
    }
    // 8 shapes × 12 slopes × 6 frequencies × 4 gains × 4 Qs gives 9216 designs.
    EXPECT_GT(designs, 5000);
}

// A moved band only rescales its sections, so the features kept with the pole-zero design must hold at any
// frequency: each extremum is a turning point of |H|² with the magnitude recorded for it, and the
// asymptotes are |H|² far below and far above the section's frequency.
TEST(AnalogFilterPrototype, SectionFeaturesHoldAfterARescale) {
    int extrema = 0;
    for (Shape shape : kUserShapes) {
        for (float slope : {0.0f, 1.0f, 3.0f, 8.0f}) {
            for (float q : {0.3f, 1.0f, 8.0f}) {
                // Designed at 0.05 and then moved to 0.7 and 4.0 in turn.
                AnalogFilterPrototype p = designed(shape, slope, 9, q, 0.05);
                for (double w0 : {0.7, 4.0}) {
                    p.setFrequency(w0);
                    for (int i = 0; i < p.sectionCount(); ++i) {
                        const auto& sec = p.section(i);
                        const auto& f = sec.magnitudeFeatures();
                        SCOPED_TRACE(testing::Message()
                                     << "shape " << static_cast<int>(shape) << " slope " << slope << " q "
                                     << q << " w0 " << w0 << " section " << i);
                        // The asymptotes are checked at 1e-8 and 1e8 times w0.
                        EXPECT_NEAR(sec.magnitudeAt(1e-8 * w0), f.atZero, 1e-6 * f.atZero + 1e-10);
                        EXPECT_NEAR(sec.magnitudeAt(1e8 * w0), f.atInfinity, 1e-6 * f.atInfinity + 1e-10);
                        for (int k = 0; k < f.extremumCount; ++k) {
                            // Extremum positions are stored relative to the band frequency, so
                            // they scale with w0.
                            const double x = f.extremum[k] * w0;
                            const double m = sec.magnitudeAt(x);
                            EXPECT_NEAR(m, f.extremumMagnitude[k], 1e-9 * m);
                            const double below = sec.magnitudeAt(0.99 * x) - m;
                            const double above = sec.magnitudeAt(1.01 * x) - m;
                            // Both neighbours lying on the same side of m makes the product
                            // non-negative, which marks a turning point.
                            EXPECT_GE(below * above, 0.0) << "not a turning point at " << x;
                            ++extrema;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(extrema, 100);
}

// The digital designs of a rescaled band are those of a band designed at the new frequency from scratch.
TEST(AnalogFilterPrototype, RescaledBandsDesignAsFreshOnes) {
    using Method = BiquadDesign::Method;
    for (Shape shape : kUserShapes) {
        for (float slope : {0.0f, 1.0f, 4.0f, 8.0f}) {
            for (Method method : {Method::MagnitudeMatched, Method::Bilinear}) {
                // The same prototype moves in turn from 0.01 to 0.3, 2.5 and 3.6, so the moves
                // build on one another.
                AnalogFilterPrototype moved = designed(shape, slope, -7, 2, 0.01);
                for (double w0 : {0.3, 2.5, 3.6}) {
                    moved.setFrequency(w0);
                    const AnalogFilterPrototype fresh = designed(shape, slope, -7, 2, w0);
                    constexpr int kSize =
                        AnalogFilterPrototype::kMaxSections * BiquadDesign::kCoefficientsPerSection;
                    double a[kSize], b[kSize];
                    BiquadDesign::design(moved, a, method, BiquadDesign::Layout::DirectForm,
                                         BiquadDesign::RuleSet::AudioPath);
                    BiquadDesign::design(fresh, b, method, BiquadDesign::Layout::DirectForm,
                                         BiquadDesign::RuleSet::AudioPath);
                    ASSERT_EQ(moved.sectionCount(), fresh.sectionCount());
                    for (int k = 0; k < BiquadDesign::kCoefficientsPerSection * fresh.sectionCount(); ++k) {
                        // The coefficients must match bit for bit, not merely within a tolerance.
                        ASSERT_EQ(a[k], b[k]) << "shape " << static_cast<int>(shape) << " slope " << slope
                                              << " w0 " << w0 << " coefficient " << k;
                    }
                }
            }
        }
    }
}

} // namespace
