/*
 * Checks that the EQ matching engine turns a target curve in dB into EQ bands. The targets are
 * either built from known bands, summed in dB over a log-spaced frequency grid, or shaped directly
 * (flat, ripple, hostile values). Each test calls prepare() with the curve and sample rate, then
 * compute(), and inspects results(), residual() and residualError(). toBandSettings() then maps
 * each fitted prototype onto bounded plug-in parameter values.
 */
#include "analysis/EQMatchEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using Shape = AnalogFilterPrototype::Shape;
using Prototype = EQMatchEngine::Prototype;

constexpr float kRate = 48000.0f;

// The engine's default grid: log2 20 Hz .. log2 20 kHz.
std::vector<double> grid(int points, double bottom = 4.321928, double top = 14.287712) {
    std::vector<double> f(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i)
        f[size_t(i)] = std::exp2(bottom + i * (top - bottom) / (points - 1));
    return f;
}

// The summed response in dB of a set of bands on the grid.
std::vector<float> curveOf(const std::vector<Prototype>& bands, int points, float rate = kRate) {
    const auto f = grid(points);
    std::vector<float> db(size_t(points), 0.0f);
    AnalogFilterPrototype design;
    for (const auto& b : bands) {
        EQMatchEngine::design(b, rate, design);
        for (int i = 0; i < points; ++i)
            db[size_t(i)] +=
                float(10.0 * std::log10(design.squaredMagnitude(2.0 * M_PI * f[size_t(i)] / rate)));
    }
    return db;
}

// Converts dB to a linear amplitude: 6 dB gives about 1.995, and -4 dB about 0.631.
float gainOf(double db) {
    return float(std::pow(10.0, db / 20.0));
}

// These bounds are the parameter ranges every fitted band must land in: shape 0..7, slope 0..8, 10
// Hz..30 kHz, ±30 dB, Q 0.025..40, and normalised Q within 0..1. The residual must stay finite at
// every point.
void expectWithinParameterRanges(const EQMatchEngine& engine) {
    for (const auto& p : engine.results()) {
        const auto b = EQMatchEngine::toBandSettings(p);
        EXPECT_GE(b.shapeIndex, 0);
        EXPECT_LE(b.shapeIndex, 7);
        EXPECT_GE(b.slopeIndex, 0);
        EXPECT_LE(b.slopeIndex, 8);
        EXPECT_GE(b.frequencyHz, 10.0f);
        EXPECT_LE(b.frequencyHz, 30000.0f);
        EXPECT_GE(b.gainDb, -30.0f);
        EXPECT_LE(b.gainDb, 30.0f);
        EXPECT_GE(b.q, 0.025f);
        EXPECT_LE(b.q, 40.0f);
        EXPECT_GE(b.qPlain(), 0.0f);
        EXPECT_LE(b.qPlain(), 1.0f);
    }
    for (float v : engine.residual())
        EXPECT_TRUE(std::isfinite(v));
}

} // namespace

TEST(EQMatchEngine, FitsACurveMadeOfKnownBandsToWithinHalfADecibel) {
    // Bell Q values are written as a multiple of 0.70710677. The mapping test shows that a design
    // Q of 0.70710677 reads back as Q 1, so these bells are Q 1.4 and Q 2.0 in parameter terms.
    const std::vector<Prototype> bands = {
        {Shape::LowShelf, 2.0f, 150.0f, gainOf(-4.0), AnalogFilterPrototype::designQ(Shape::LowShelf, 1.0f)},
        {Shape::Bell, 1.0f, 1000.0f, gainOf(6.0), 1.4f * 0.70710677f},
        {Shape::Bell, 1.0f, 4000.0f, gainOf(-5.0), 2.0f * 0.70710677f},
        {Shape::HighShelf, 2.0f, 9000.0f, gainOf(3.0),
         AnalogFilterPrototype::designQ(Shape::HighShelf, 1.0f)},
    };
    const int points = 160;
    const auto target = curveOf(bands, points);
    EQMatchEngine engine;
    engine.bandLimit.assign(8);
    ASSERT_TRUE(engine.prepare(target.data(), points, kRate));
    // The square root of residualError() is the RMS error in dB. It is taken before compute() to
    // show that the target starts well away from flat (over 2 dB).
    const double before = std::sqrt(engine.residualError());
    engine.compute();
    const double after = std::sqrt(engine.residualError());
    EXPECT_GT(before, 2.0);
    EXPECT_LT(after, 0.5) << "RMS error before " << before;
    EXPECT_GE(engine.results().size(), 3u);
    EXPECT_LE(engine.results().size(), 8u);
    EXPECT_GE(engine.significantCount(), 1);
    // The fitted bands reproduce the target on their own.
    const auto fitted = curveOf(engine.results(), points);
    double worst = 0.0;
    for (int i = 0; i < engine.usablePoints(); ++i)
        worst = std::max(worst, std::fabs(double(fitted[size_t(i)]) - target[size_t(i)]));
    EXPECT_LT(worst, 1.5);
    expectWithinParameterRanges(engine);
}

TEST(EQMatchEngine, AFlatCurveWithoutPeaksGivesNoBands) {
    // A constant curve is only a level offset, with no peak to fit, so these levels under 1 dB
    // must give no band at all.
    for (float level : {0.0f, 0.8f, -0.9f}) {
        std::vector<float> flat(100, level);
        EQMatchEngine engine;
        ASSERT_TRUE(engine.prepare(flat.data(), 100, kRate));
        engine.compute();
        EXPECT_TRUE(engine.results().empty()) << level;
    }
}

TEST(EQMatchEngine, ADropBelowMinus6DecibelsAtAnEndBringsACutFirst) {
    const int points = 120;
    struct Case {
        Prototype band;
        Shape expected;
    };
    // Each target is a single steep cut reaching well below -6 dB at one end of the grid. With a
    // limit of one band, the single result must be that cut type, at a frequency within 0.1 octave
    // (log2 of the ratio) of the real one.
    const Case cases[] = {
        {{Shape::LowCut, 3.0f, 40.0f, 1.0f, 0.70710677f}, Shape::LowCut},      // about -20 dB at 20 Hz
        {{Shape::HighCut, 4.0f, 12000.0f, 1.0f, 0.70710677f}, Shape::HighCut}, // falls through 15..20 kHz
    };
    for (const auto& c : cases) {
        const auto target = curveOf({c.band}, points);
        EQMatchEngine engine;
        engine.bandLimit.assign(1);
        ASSERT_TRUE(engine.prepare(target.data(), points, kRate));
        engine.compute();
        ASSERT_EQ(engine.results().size(), 1u);
        EXPECT_EQ(engine.results()[0].shape, c.expected);
        EXPECT_NEAR(std::log2(engine.results()[0].frequency / c.band.frequency), 0.0, 0.1);
        EXPECT_LT(std::sqrt(engine.residualError()), 0.5);
    }
}

TEST(EQMatchEngine, TheBandLimitStopsTheFitting) {
    const int points = 120;
    const auto f = grid(points);
    std::vector<float> target(static_cast<size_t>(points));
    // The target is a ±6 dB ripple with a period of 2π/2.5, about 2.5 octaves, across the grid. It
    // leaves work for every band, so the count of results must equal the limit exactly, including
    // 0.
    for (int i = 0; i < points; ++i)
        target[size_t(i)] = float(6.0 * std::sin(std::log2(f[size_t(i)]) * 2.5));
    for (int limit : {0, 1, 3}) {
        EQMatchEngine engine;
        engine.bandLimit.assign(limit);
        ASSERT_TRUE(engine.prepare(target.data(), points, kRate));
        engine.compute();
        EXPECT_EQ(int(engine.results().size()), limit);
        expectWithinParameterRanges(engine);
    }
}

TEST(EQMatchEngine, PointsAboveHalfTheSampleRateTakeTheLastValueAndDoNotCount) {
    const int points = 100;
    const float rate = 16000.0f;
    const auto f = grid(points);
    std::vector<float> clean(static_cast<size_t>(points)), noisy(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        // At 16 kHz the half rate is 8 kHz. Both curves share a +5 dB plateau between 500 Hz and 2
        // kHz, and only `noisy` has an alternating ±25 dB pattern above 8 kHz.
        clean[size_t(i)] = f[size_t(i)] > 500.0 && f[size_t(i)] < 2000.0 ? 5.0f : 0.0f;
        noisy[size_t(i)] = f[size_t(i)] > 8000.0 ? (i % 2 ? 25.0f : -25.0f) : clean[size_t(i)];
    }
    EQMatchEngine a, b;
    a.bandLimit.assign(2);
    b.bandLimit.assign(2);
    ASSERT_TRUE(a.prepare(clean.data(), points, rate));
    ASSERT_TRUE(b.prepare(noisy.data(), points, rate));
    // Points from gridIndex(8000) upward are past the half rate. They copy the last usable
    // residual value and do not count, so the garbage in `noisy` must change nothing: both engines
    // give identical shapes, frequencies and gains.
    const int usable = a.gridIndex(8000.0);
    EXPECT_EQ(a.usablePoints(), usable);
    for (int i = usable; i < points; ++i)
        EXPECT_EQ(b.residual()[size_t(i)], b.residual()[size_t(usable - 1)]);
    a.compute();
    b.compute();
    ASSERT_EQ(a.results().size(), b.results().size());
    for (size_t i = 0; i < a.results().size(); ++i) {
        EXPECT_EQ(a.results()[i].shape, b.results()[i].shape);
        EXPECT_EQ(a.results()[i].frequency, b.results()[i].frequency);
        EXPECT_EQ(a.results()[i].gain, b.results()[i].gain);
    }
}

TEST(EQMatchEngine, UnusableCurvesAndSettingsAreRefusedWithAMessage) {
    EQMatchEngine engine;
    std::string error;
    const float one = 3.0f;
    // A null curve gets the same message as a one-point curve: fewer than two usable points. The
    // rate is checked next, with both 0 and NaN refused.
    EXPECT_FALSE(engine.prepare(nullptr, 10, kRate, &error));
    EXPECT_EQ(error, "The target curve needs at least 2 points.");
    EXPECT_FALSE(engine.prepare(&one, 1, kRate, &error));
    const float two[2] = {1.0f, 2.0f};
    EXPECT_FALSE(engine.prepare(two, 2, 0.0f, &error));
    EXPECT_EQ(error, "The sample rate must be positive.");
    EXPECT_FALSE(engine.prepare(two, 2, std::numeric_limits<float>::quiet_NaN(), &error));
    // A top of 3.0 in log2 units (8 Hz) lies below the default bottom of 4.321928, which empties
    // the range.
    engine.gridTop.assign(3.0f);
    EXPECT_FALSE(engine.prepare(two, 2, kRate, &error));
    EXPECT_EQ(error, "The grid's frequency range is empty or out of bounds.");
    // compute() after a refused prepare() does nothing and leaves results() empty.
    engine.compute(); // nothing prepared: nothing to do
    EXPECT_TRUE(engine.results().empty());
}

TEST(EQMatchEngine, HostileCurvesGiveBoundedFiniteBands) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fixed seed makes the random curve the same on every run.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-12.0f, 12.0f);
    std::vector<std::vector<float>> curves;
    curves.push_back(std::vector<float>(64, 10.0f));   // a level difference only
    curves.push_back(std::vector<float>(64, -1.0e6f)); // far beyond anything a band reaches
    curves.push_back(std::vector<float>(64, 1.0e6f));
    std::vector<float> wild(64);
    for (size_t i = 0; i < wild.size(); ++i)
        wild[i] = i % 4 == 0 ? nan : i % 4 == 1 ? inf : i % 4 == 2 ? -inf : 1e30f;
    curves.push_back(wild);
    std::vector<float> rough(64);
    for (float& v : rough)
        v = noise(random);
    curves.push_back(rough);
    curves.push_back({-40.0f, 40.0f}); // the smallest grid
    for (size_t c = 0; c < curves.size(); ++c) {
        SCOPED_TRACE(c);
        EQMatchEngine engine;
        engine.bandLimit.assign(3);
        // prepare() must accept every one of these curves, so compute() runs on each and its
        // output can be checked for finiteness and range.
        ASSERT_TRUE(engine.prepare(curves[c].data(), int(curves[c].size()), kRate));
        engine.compute();
        EXPECT_TRUE(std::isfinite(engine.residualError()));
        expectWithinParameterRanges(engine);
    }
}

TEST(EQMatchEngine, BandSettingsMapBackToTheParameters) {
    struct Case {
        Prototype p;
        int shape, slope;
        float hz, db, q;
    };
    // The rows show the clamping. A HighCut at 50 kHz becomes 30 kHz. A LowCut of slope 9.7 at 2
    // Hz with Q 100 becomes slope index 8, 10 Hz and Q 40. A TiltShelf with slope -3, a gain of
    // 1e-12 (-240 dB) and Q 0.001 becomes slope 0, -30 dB and Q 0.025. Reserved9 maps to shape
    // index 0, and +50 dB becomes +30.
    const Case cases[] = {
        {{Shape::Bell, 1.0f, 1000.0f, gainOf(6.0), 0.70710677f}, 0, 1, 1000.0f, 6.0f, 1.0f},
        {{Shape::LowShelf, 2.0f, 100.0f, gainOf(-4.0), AnalogFilterPrototype::designQ(Shape::LowShelf, 2.5f)},
         1,
         2,
         100.0f,
         -4.0f,
         2.5f},
        {{Shape::HighCut, 8.0f, 50000.0f, 1.0f, 0.70710677f}, 4, 8, 30000.0f, 0.0f, 1.0f},
        {{Shape::LowCut, 9.7f, 2.0f, 1.0f, 100.0f}, 2, 8, 10.0f, 0.0f, 40.0f},
        {{Shape::TiltShelf, -3.0f, 800.0f, 1e-12f, 0.001f}, 7, 0, 800.0f, -30.0f, 0.025f},
        {{Shape::Reserved9, 3.0f, 800.0f, gainOf(50.0), 0.70710677f}, 0, 3, 800.0f, 30.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const auto b = EQMatchEngine::toBandSettings(c.p);
        EXPECT_EQ(b.shapeIndex, c.shape);
        EXPECT_EQ(b.slopeIndex, c.slope);
        EXPECT_NEAR(b.frequencyHz, c.hz, c.hz * 1e-5f);
        EXPECT_NEAR(b.gainDb, c.db, 1e-3f);
        EXPECT_NEAR(b.q, c.q, c.q * 1e-4f);
    }
    EQMatchEngine::BandSettings unity;
    unity.q = 1.0f;
    unity.frequencyHz = 1024.0f;
    // 0.025 × 40 = 1, so Q 1 is the geometric middle of the Q range and reads 0.5. The
    // frequencyPlain() of 1024 Hz is 10, its log2.
    EXPECT_NEAR(unity.qPlain(), 0.5f, 1e-6f);
    EXPECT_NEAR(unity.frequencyPlain(), 10.0f, 1e-6f);
}
