// The EQ display's curves without a window: mappings, band responses on the column grid, result curve
// sums and visibility, handle positions and hit tests, and the values of bands created by clicks.

#include "editor/EQCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Shape = AnalogFilterPrototype::Shape;
// Tolerance of one hundredth of a dB, used where a drawn gain is compared with the limit it is
// held at.
constexpr float kUnitsOfDb = 0.01f;

// Builds the geometry of an 850 x 524 display whose gain axis spans plus and minus range dB. The
// other fields keep their defaults, and the pixel values expected in these tests follow from both.
EQDisplayGeometry geometry850(float range = 12.0f) {
    EQDisplayGeometry g;
    g.width = 850.0f;
    g.height = 524.0f;
    g.displayRange = range;
    return g;
}

// Fixture holding one curve set laid out on the default 850 x 524 geometry with a 12 dB range.
struct Curves : ::testing::Test {
    Curves() { set.setGeometry(geometry850()); }
    // Sets every value of one band in the form the set stores it: the shape as its list index, the
    // frequency as log2 of hertz, Q through plainQ, and the state as enabled. bandChanged then
    // tells the set about the band, and the tests call update(false) before reading any response.
    EQBandCurve& use(int band, Shape shape, float hz, float gain, float q = 1.0f, int slope = 1,
                     int placement = EQBandCurve::kStereo) {
        EQBandCurve& b = set.band(band);
        b.setValue(EQBandCurve::kShape, float(EQBandCurve::listIndexOf(shape)));
        b.setValue(EQBandCurve::kFrequency, std::log2(hz));
        b.setValue(EQBandCurve::kGain, gain);
        b.setValue(EQBandCurve::kQ, EQBandCurve::plainQ(q));
        b.setValue(EQBandCurve::kSlope, float(slope));
        b.setValue(EQBandCurve::kPlacement, float(placement));
        b.setValue(EQBandCurve::kState, EQBandCurve::kEnabled);
        set.bandChanged(band);
        return b;
    }
    const EQDisplayGeometry& g() const { return set.geometry(); }
    EQCurveSet set;
};

} // namespace

TEST(EQDisplayGeometry_, MapsOctavesAndGainsBothWays) {
    const EQDisplayGeometry g = geometry850();
    EXPECT_FLOAT_EQ(g.xForOctave(g.lowestOctave), 16.0f);
    // The highest octave lands at 850 - 33 + 16 = 833 px, so the axis starts at the 16 px left
    // edge and is 817 px wide.
    EXPECT_NEAR(g.xForOctave(g.highestOctave), 850.0f - 33.0f + 16.0f, 1e-3);
    EXPECT_NEAR(g.octaveForX(g.xForOctave(10.0f)), 10.0f, 1e-5);
    // H = 524 - 32 - 0 - 34 - 25 = 433; p = floor(432 / 2) / 12 = 18 px per dB.
    EXPECT_FLOAT_EQ(g.pixelsPerDb(), 18.0f);
    // At 18 px per dB, the top of the 12 dB range is at y = 50, and 0 dB lies 12 x 18 = 216 px
    // lower.
    EXPECT_FLOAT_EQ(g.yForGain(12.0f), 50.0f);
    EXPECT_FLOAT_EQ(g.yForGain(0.0f), 50.0f + 216.0f);
    EXPECT_NEAR(g.gainForY(g.yForGain(-7.5f)), -7.5f, 1e-5);
}

// Responses are read at index c + 2 in all these tests, as the entry for pixel column c. Here the
// handle's x rounds from 400.4 to column 400, yet the value there must equal the gain at the
// handle's row. The loop shows that no column rises above the 12 dB peak.
TEST_F(Curves, BellPeakIsExactAtItsHandleColumnEvenBetweenGridFrequencies) {
    // A frequency whose x lies between two columns.
    const float o = g().octaveForX(400.4f);
    EQBandCurve& b = use(0, Shape::Bell, std::exp2(o), 12.0f);
    set.update(false);
    const long c = std::lround(g().xForOctave(o));
    EXPECT_NEAR(b.response()[size_t(c + 2)], g().gainForY(b.handleRow()), 1e-4);
    EXPECT_NEAR(b.rows()[size_t(c + 2)], b.handle().y, 1e-3);
    EXPECT_FLOAT_EQ(b.handle().y, g().yForGain(12.0f));
    for (float v : b.response())
        EXPECT_LE(v, 12.0f + 1e-3);
}

TEST_F(Curves, ResponsesNeverGoBelowTheFloor) {
    // A Q 5 notch at 1 kHz reaches the floor at its own column, and a low cut at 2 kHz with slope
    // 8 is already at the floor in the first entry. Every other entry of both must stay at or
    // above kFloorDb.
    EQBandCurve& notch = use(0, Shape::Notch, 1000.0f, 0.0f, 5.0f);
    EQBandCurve& cut = use(1, Shape::LowCut, 2000.0f, 0.0f, 1.0f, 8);
    set.update(false);
    const long c = std::lround(g().xForOctave(std::log2(1000.0f)));
    EXPECT_FLOAT_EQ(notch.response()[size_t(c + 2)], EQBandCurve::kFloorDb);
    EXPECT_FLOAT_EQ(cut.response().front(), EQBandCurve::kFloorDb);
    for (const EQBandCurve* b : {&notch, &cut})
        for (float v : b->response())
            EXPECT_GE(v, EQBandCurve::kFloorDb);
}

TEST_F(Curves, GainScaleScalesTheDrawnGainButNotTheHandle) {
    // With a gain scale of 2, the 20 dB bell would be drawn at 40 dB and is held at 30 dB, while
    // its handle stays at the y of 20 dB.
    EQBandCurve& b = use(0, Shape::Bell, 1000.0f, 20.0f);
    set.setGainScale(2.0f);
    set.update(false);
    const long c = std::lround(g().xForOctave(std::log2(1000.0f)));
    EXPECT_NEAR(b.response()[size_t(c + 2)], 30.0f, kUnitsOfDb); // clamped
    EXPECT_FLOAT_EQ(b.handle().y, g().yForGain(20.0f));
}

TEST_F(Curves, ResultCurvesSumEnabledMembersAndGoFlatWithBypass) {
    // Bands 0 and 1 add 6 + 3 = 9 dB at 1 kHz in result curve 2. Band 2 is disabled after use()
    // enabled it, so its 9 dB must not be added, and bandChanged is called again so the set sees
    // that change.
    use(0, Shape::Bell, 1000.0f, 6.0f);
    use(1, Shape::Bell, 1000.0f, 3.0f);
    EQBandCurve& off = use(2, Shape::Bell, 1000.0f, 9.0f);
    off.setValue(EQBandCurve::kState, EQBandCurve::kDisabled);
    set.bandChanged(2);
    set.update(false);
    const long c = std::lround(g().xForOctave(std::log2(1000.0f)));
    EXPECT_NEAR(set.result(2).response()[size_t(c + 2)], 9.0f, 0.05f);
    // Bypass makes every entry of the result curve exactly 0, and rowAt returns the 0 dB row.
    set.setBypass(true);
    set.update(false);
    for (float v : set.result(2).response())
        EXPECT_EQ(v, 0.0f);
    EXPECT_FLOAT_EQ(set.result(2).rowAt(400.0f), g().yForGain(0.0f));
}

TEST_F(Curves, VisibilityFollowsPlacementsAndChannelCount) {
    EXPECT_EQ(set.visibilityTarget(2), 255); // no band in use: only the Stereo curve
    EXPECT_EQ(set.visibilityTarget(0), 0);
    // Adding a Left band moves the targets: the Left and Right curves, indices 0 and 1, become
    // visible and the Stereo curve, index 2, is hidden.
    use(0, Shape::Bell, 1000.0f, 6.0f);
    use(1, Shape::Bell, 3000.0f, -4.0f, 1.0f, 1, EQBandCurve::kLeft);
    EXPECT_EQ(set.visibilityTarget(2), 0);
    EXPECT_EQ(set.visibilityTarget(0), 255);
    EXPECT_EQ(set.visibilityTarget(1), 255);
    // The Right curve is then the Stereo bands alone.
    set.result(1).visibility = 255;
    set.update(false);
    // At 3 kHz, where the Left band peaks, the Right curve must equal band 0 alone, which shows
    // that the Left band is left out of it.
    const long c = std::lround(g().xForOctave(std::log2(3000.0f)));
    EXPECT_NEAR(set.result(1).response()[size_t(c + 2)], set.band(0).response()[size_t(c + 2)], 1e-5);
    // With one channel, only the Stereo curve is a target again, whatever the placements are.
    set.setChannelCount(1);
    EXPECT_EQ(set.visibilityTarget(2), 255);
    EXPECT_EQ(set.visibilityTarget(0), 0);
    EXPECT_EQ(set.visibilityTarget(1), 0);
}

// Each case expects the handle at the snapped y of expectedGain: shelves sit at half their gain (6
// to 3, -8 to -4), notch, band pass and low cut sit at 0 dB, and bell and tilt shelf sit at full
// gain. The x is the rounded column of 500 Hz in every case.
TEST_F(Curves, HandlesSitWhereTheirShapeSays) {
    struct Case {
        Shape shape;
        float gain;
        float expectedGain;
    };
    const Case cases[] = {
        {Shape::Bell, 6.0f, 6.0f},        {Shape::TiltShelf, 6.0f, 6.0f}, {Shape::LowShelf, 6.0f, 3.0f},
        {Shape::HighShelf, -8.0f, -4.0f}, {Shape::Notch, 6.0f, 0.0f},     {Shape::BandPass, 6.0f, 0.0f},
        {Shape::LowCut, 6.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EQBandCurve& b = use(0, c.shape, 500.0f, c.gain);
        set.update(false);
        EXPECT_FLOAT_EQ(b.handle().y, g().snap(g().yForGain(c.expectedGain))) << int(c.shape);
        EXPECT_FLOAT_EQ(b.handle().x, std::round(g().xForOctave(std::log2(500.0f))));
    }
    // A resonant cut sits on its peak.
    EQBandCurve& cut = use(0, Shape::HighCut, 500.0f, 0.0f, 4.0f, 1);
    set.update(false);
    // A high cut with slope 1 and Q 4 peaks above 6 dB. cutQForResonance inverts cutResonanceDb:
    // asking for 9 dB gives a Q whose peak is 9 dB within 0.02.
    const float peak = EQBandCurve::cutResonanceDb(Shape::HighCut, 1, 4.0f);
    EXPECT_GT(peak, 6.0f);
    EXPECT_FLOAT_EQ(cut.handle().y, g().snap(g().yForGain(peak)));
    EXPECT_NEAR(EQBandCurve::cutResonanceDb(Shape::HighCut, 1,
                                            EQBandCurve::cutQForResonance(Shape::HighCut, 1, 9.0f)),
                9.0f, 0.02f);
}

TEST_F(Curves, HitTestPrefersTheActiveBandWithinFourPixelsOfTheNearest) {
    // Band 0's handle sits at column 400 and band 1's at 403, both on the 0 dB row, and the reach
    // passed is 10 px. The active band wins when it is less than 4 px farther than the nearest
    // band.
    const float o = g().octaveForX(400.0f);
    use(0, Shape::Bell, std::exp2(o), 0.0f);
    use(1, Shape::Bell, std::exp2(g().octaveForX(403.0f)), 0.0f);
    set.update(false);
    const gui::Point p{399.0f, g().yForGain(0.0f)}; // 1 px from band 0, 4 px from band 1
    EXPECT_EQ(set.hitBand(p, 10.0f, -1), 0);
    EXPECT_EQ(set.hitBand(p, 10.0f, 1), 1);              // 4 - 1 = 3 < 4
    EXPECT_EQ(set.hitBand({390.0f, p.y}, 10.0f, 1), 0);  // band 1 at 13 px is out of reach
    EXPECT_EQ(set.hitBand({401.5f, p.y}, 10.0f, -1), 1); // equal distances: the higher index
    EXPECT_EQ(set.hitBand({600.0f, p.y}, 10.0f, -1), -1);
}

TEST_F(Curves, ResultCurveHitKeepsTheHighlightedCurveWithinTwentyPixels) {
    // One flat Left band leaves all three result curves on the 0 dB row. Left and Right are made
    // visible by hand, and the Stereo curve also still counts as visible, since the first check
    // expects index 2.
    use(0, Shape::Bell, 1000.0f, 0.0f, 1.0f, 1, EQBandCurve::kLeft);
    set.result(0).visibility = set.result(1).visibility = 255;
    set.update(false);
    const float y0 = g().yForGain(0.0f);
    EXPECT_EQ(set.hitResultCurve({300.0f, y0 + 5.0f}, -1), 2); // all flat: the last visible wins
    // Five pixels below the row, the highlighted curve 0 is returned instead of the last visible
    // one. At 12 and 30 px below the row, no curve is hit.
    EXPECT_EQ(set.hitResultCurve({300.0f, y0 + 5.0f}, 0), 0);
    EXPECT_EQ(set.hitResultCurve({300.0f, y0 + 12.0f}, 0), -1);
    EXPECT_EQ(set.hitResultCurve({300.0f, y0 + 30.0f}, 0), -1);
}

TEST_F(Curves, ClickedBandsTakeTheirShapeAndValuesFromThePosition) {
    const float W = g().width, H = g().height, mid = g().yForGain(0.0f);
    struct Case {
        float x, y;
        Shape shape;
        float q;
    };
    // Positions are fractions of the width. The outer 5% and 96% give cuts, and 12% and 88% give
    // shelves with Q 0.3. A low point in the middle gives a Q 5 notch, and a point 6 dB up gives a
    // bell. Each band gets the octave of its x and slope 1.
    const Case cases[] = {
        {0.05f * W, mid, Shape::LowCut, 1.0f},    {0.12f * W, mid, Shape::LowShelf, 0.3f},
        {0.5f * W, 0.9f * H, Shape::Notch, 5.0f}, {0.5f * W, g().yForGain(6.0f), Shape::Bell, 1.0f},
        {0.96f * W, mid, Shape::HighCut, 1.0f},   {0.88f * W, mid, Shape::HighShelf, 0.3f},
    };
    for (const Case& c : cases) {
        // Called with no flags, so neither semitone snapping nor the drag-created rules apply.
        const EQCurveSet::BandValues v = set.defaultBandValues({c.x, c.y}, 0, 0, false, -1);
        EXPECT_EQ(AnalogFilterPrototype::shapeFromListIndex(v.shapeIndex), c.shape) << c.x << "," << c.y;
        EXPECT_NEAR(EQBandCurve::workingQ(v.qPlain), c.q, 0.01f) << c.x;
        EXPECT_NEAR(v.frequency, g().octaveForX(c.x), 1e-5);
        EXPECT_EQ(v.slope, 1);
    }
    // The gain is read back from y: a click on the 6 dB row gives 6 dB.
    EXPECT_NEAR(set.defaultBandValues({0.5f * W, g().yForGain(6.0f)}, 0, 0, false, -1).gain, 6.0f, 1e-4);
    // Drag-created bands skip the cut zones; spectrum grab always makes a Bell.
    EXPECT_EQ(set.shapeForPosition({0.05f * W, mid}, EQCurveSet::kDragCreated, false), Shape::LowShelf);
    EXPECT_EQ(set.shapeForPosition({0.05f * W, 0.9f * H}, EQCurveSet::kDragCreated, false), Shape::Notch);
    EXPECT_EQ(set.shapeForPosition({0.05f * W, mid}, 0, true), Shape::Bell);
    // Semitone snapping lands on A4 = 440 Hz.
    const float x440 = g().xForOctave(std::log2(441.0f));
    // A press at 441 Hz is moved to the nearest semitone, 440 Hz, whose octave is log2(440) =
    // 8.78136.
    EXPECT_NEAR(set.defaultBandValues({x440, mid}, EQCurveSet::kSnapSemitone, 0, false, -1).frequency,
                8.78136f, 1e-4);
}
