// The output level meter and its peak label: bar geometry, level positions snapped to segments and to
// the lit gradient's boundaries, what a tick reads, resets, the peak texts and their refresh, and the
// pixels painted.

#include "analysis/CombinedLevelSource.h"
#include "editor/LevelMeterDisplay.h"
#include "editor/LevelMeterLabel.h"
#include "framework/ChannelLayout.h"
#include "gui/Canvas.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FakePlatform.h"

#include <gtest/gtest.h>

#include <memory>

using namespace gui;

namespace {

struct FakeSource : ILevelSource {
    float values[kLevelCount] = {-180, -180, -180, -180, -180};
    int resets = 0;
    int32_t detection() const override { return kMaximum; }
    float level(int i) override { return values[i]; }
    void firstReset() override {
        ++resets;
        values[kMaximumSinceReset] = -180;
    }
    void secondReset() override {}
};

// A segment image like the product's: three lit rows and one empty row, 27 px wide.
BitmapRef partImage() {
    auto part = std::make_shared<Bitmap>(27, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 27; ++x)
            part->row(y)[x] = 0xFFFFFFFFu;
    return part;
}

struct MeterWindow {
    guitest::FakeWindow w;
    LevelMeterDisplay* meter = nullptr;
    LevelPeakLabel* label = nullptr;
    FakeSource left, right;

    MeterWindow() {
        meter = w.root().create<LevelMeterDisplay>();
        label = w.root().create<LevelPeakLabel>();
        LevelMeterDisplay::setUpProduct(*meter, label);
        LevelMeterDisplay::Style style = meter->style();
        style.meterPart = partImage();
        style.peakLabelBackground = nullptr;
        meter->setStyle(style);
        meter->setBounds(373, 34, 27, 400);
        meter->scale.assign(4.0f);
        meter->channelLayout.assign(1); // stereo
        meter->setSource(0, &left);
        meter->setSource(1, &right);
    }
    void setLevels(FakeSource& s, float fast, float peak) {
        s.values[ILevelSource::kFast] = fast;
        s.values[ILevelSource::kPeakHold] = peak;
    }
    Color litColourAt(float y) const {
        // The lit gradient runs from the 0 dB line (16) to the bottom (400); segments take their centre's.
        const float centre = std::floor(y / 4.0f) * 4.0f + 2.0f;
        return meter->style().lit.colorAt((centre - 16.0f) / 384.0f).toColor();
    }
    Bitmap paint() {
        Bitmap target(27, 400);
        Canvas canvas(target, 1.0f);
        meter->paint(canvas);
        return target;
    }
};

} // namespace

TEST(LevelMeter, ProductSetUpShapesMeterAndLabel) {
    MeterWindow m;
    EXPECT_EQ(m.meter->width(), 27.0f);
    EXPECT_EQ(m.meter->segmentSize.value(), 4.0f);
    EXPECT_EQ(m.meter->offset.value(), 16.0f);
    EXPECT_TRUE(m.meter->clampAtZeroLine.value());
    EXPECT_EQ(m.meter->anchors.value(), Control::kAnchorTop | Control::kAnchorRight | Control::kAnchorBottom);
    // The label follows the meter: its left edge, one pixel above, as wide, 18 high; and its visibility.
    EXPECT_EQ(m.label->bounds.value(), Rect::fromSize(373, 33, 27, 18));
    m.meter->setBounds(300, 50, 27, 200);
    EXPECT_EQ(m.label->bounds.value(), Rect::fromSize(300, 49, 27, 18));
    m.meter->visible.assign(false);
    EXPECT_FALSE(m.label->visible.value());
    EXPECT_EQ(m.label->normalColour.value(), Color(122, 122, 122));
    EXPECT_EQ(m.label->overColour.value(), Color(190, 81, 49));
    EXPECT_EQ(m.label->fontSize.value(), 7.0f);
    EXPECT_EQ(m.label->info.value(), ILevelSource::kMaximumSinceReset);
}

TEST(LevelMeter, LabelGoneBeforeMeterIsForgotten) {
    MeterWindow m;
    delete m.label;
    m.meter->setBounds(0, 40, 27, 100); // would move a dangling label
    SUCCEED();
}

TEST(LevelMeter, BarGeometry) {
    MeterWindow m;
    // Stereo on 27 px: two 13 px bars with a 1 px gap.
    ASSERT_EQ(m.meter->barCount(), 2);
    EXPECT_EQ(m.meter->barSpan(0).begin, 0);
    EXPECT_EQ(m.meter->barSpan(0).end, 13);
    EXPECT_EQ(m.meter->barSpan(1).begin, 14);
    EXPECT_EQ(m.meter->barSpan(1).end, 27);
    m.meter->channelLayout.assign(0); // mono: the whole width
    EXPECT_EQ(m.meter->barCount(), 1);
    EXPECT_EQ(m.meter->barSpan(0).end, 27);
    // 5.1 with a margin of 2: (27 - 4 - 5) / 6 = 3 px each.
    m.meter->channelLayout.assign(6);
    m.meter->margin.assign(2);
    EXPECT_EQ(m.meter->barCount(), 6);
    EXPECT_EQ(m.meter->barSpan(0).begin, 2);
    EXPECT_EQ(m.meter->barSpan(5).begin, 2 + 5 * 4);
    EXPECT_EQ(m.meter->barSpan(5).end, 25);
    // Layout -1 counts the leading channels that have a source.
    m.meter->margin.assign(0);
    m.meter->channelLayout.assign(-1);
    EXPECT_EQ(m.meter->barCount(), 2);
    m.meter->setChannelCount(1);
    EXPECT_EQ(m.meter->barCount(), 1);
    // One bar for the loudest channel across the whole width.
    LevelMeterDisplay::Style style = m.meter->style();
    style.grouping = LevelMeterDisplay::kHighestChannel;
    m.meter->setStyle(style);
    m.meter->setChannelCount(2);
    EXPECT_EQ(m.meter->barCount(), 1);
    EXPECT_EQ(m.meter->barSpan(0).end, 27);
}

TEST(LevelMeter, LevelsSnapToSegmentsAndGradientBoundaries) {
    MeterWindow m;
    // Height 400, offset 16: the green stop at 0.4 lies at 16 + 0.4 × 384 = 169.6, drawn from 170.
    ASSERT_EQ(m.meter->boundaries().size(), 0u); // nothing built yet
    struct Case {
        float dB, y;
    } cases[] = {
        {0.0f, 16},    {-1.0f, 20},   {-0.9f, 16},       {-0.999f, 20}, // the grid's 0.001 tolerance
        {2.0f, 8},     {-38.0f, 168}, {-38.5f, 170},     {-38.9f, 170}, // boundary inside [168, 172)
        {-39.1f, 172}, {-95.0f, 396}, {-180.0f, 736.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(m.meter->snappedPosition(c.dB), c.y) << c.dB << " dB";
    EXPECT_FLOAT_EQ(m.meter->segmentEnd(168), 170);
    EXPECT_FLOAT_EQ(m.meter->segmentEnd(170), 172);
    EXPECT_FLOAT_EQ(m.meter->segmentEnd(20), 24);
    m.paint();
    ASSERT_EQ(m.meter->boundaries().size(), 2u);
    EXPECT_EQ(m.meter->boundaries()[0], 16.0f);
    EXPECT_EQ(m.meter->boundaries()[1], 170.0f);
}

TEST(LevelMeter, TickStoresChangedValuesAndInvalidatesTheirBar) {
    MeterWindow m;
    m.w.root().takeWindowDirtyRect();
    m.meter->animationTick(m.w.ui.animator());
    EXPECT_TRUE(m.w.root().windowDirtyRect().isEmpty()); // still silent: nothing to draw
    m.setLevels(m.right, -12.0f, -6.0f);
    m.meter->animationTick(m.w.ui.animator());
    EXPECT_EQ(m.meter->storedValue(1, 0), -12.0f);
    EXPECT_EQ(m.meter->storedValue(1, 1), -6.0f);
    EXPECT_EQ(m.meter->storedValue(0, 0), LevelMeterDisplay::kSilence);
    // Only the right bar (x 14..27 of the meter at 373) is invalidated.
    EXPECT_EQ(m.w.root().takeWindowDirtyRect(), Rect(373 + 14, 34, 400, 300));
    // A change within float noise is not a change.
    m.setLevels(m.right, -12.0f + 1e-7f, -6.0f);
    m.meter->animationTick(m.w.ui.animator());
    EXPECT_TRUE(m.w.root().windowDirtyRect().isEmpty());
    EXPECT_EQ(m.meter->storedValue(1, 0), -12.0f);
    m.setLevels(m.right, -12.001f, -6.0f);
    m.meter->animationTick(m.w.ui.animator());
    EXPECT_EQ(m.meter->storedValue(1, 0), -12.001f);
    // Changing the interpretation starts over from silence.
    m.meter->levelInterpretation.assign(LevelMeterDisplay::kGrowFromTop);
    m.meter->levelInterpretation.assign(LevelMeterDisplay::kGrowFromBottom);
    EXPECT_EQ(m.meter->storedValue(1, 0), LevelMeterDisplay::kSilence);
}

TEST(LevelMeter, MeterAndLabelNeedTicksOnlyWhileTheirSourcesChange) {
    MeterWindow m;
    FakeSource maximum;
    m.label->setSource(&maximum);
    m.meter->animationTick(m.w.ui.animator());
    m.label->animationTick(m.w.ui.animator());
    EXPECT_FALSE(m.meter->needsAnimationTicks()) << "silence drawn, silence read";
    EXPECT_FALSE(m.label->needsAnimationTicks());
    m.setLevels(m.left, -20.0f, -18.0f);
    maximum.values[ILevelSource::kMaximumSinceReset] = -18.0f;
    EXPECT_TRUE(m.meter->needsAnimationTicks());
    EXPECT_TRUE(m.label->needsAnimationTicks());
    m.meter->animationTick(m.w.ui.animator());
    m.label->refreshNow();
    m.label->animationTick(m.w.ui.animator());
    EXPECT_FALSE(m.meter->needsAnimationTicks());
    EXPECT_FALSE(m.label->needsAnimationTicks());
    m.meter->visible.assign(false);
    m.setLevels(m.left, -10.0f, -8.0f);
    EXPECT_FALSE(m.meter->needsAnimationTicks()) << "a hidden meter";
}

TEST(LevelMeter, PressAboveZeroLineResetsEverySource) {
    MeterWindow m;
    m.label->visible.assign(false); // the label would take presses at the top itself
    m.w.root().mousePress(Control::kLeftButton, {380, 34 + 30}, Control::kLeftButtonDown);
    m.w.root().mouseRelease(Control::kLeftButton, {380, 34 + 30}, 0);
    EXPECT_EQ(m.left.resets + m.right.resets, 0);
    m.w.root().mousePress(Control::kLeftButton, {380, 34 + 10}, Control::kLeftButtonDown);
    m.w.root().mouseRelease(Control::kLeftButton, {380, 34 + 10}, 0);
    EXPECT_EQ(m.left.resets, 1);
    EXPECT_EQ(m.right.resets, 1);
}

TEST(LevelMeter, PaintsLitBarPeakSegmentAndClampsAtZeroLine) {
    MeterWindow m;
    m.setLevels(m.left, -38.0f, -10.0f); // bar from 168, peak segment at 56
    m.setLevels(m.right, -20.0f, 2.0f);  // bar from 96; the peak over 0 dB is held at the 0 dB line (16)
    m.meter->animationTick(m.w.ui.animator());
    Bitmap b = m.paint();
    // Left bar: lit below 168, unlit between the peak segment and the bar, lit peak segment.
    for (int y : {173, 201, 301, 398})
        EXPECT_EQ(b.colorAt(5, y), m.litColourAt(float(y))) << y;
    EXPECT_NE(b.colorAt(5, 161), m.litColourAt(161)) << "above the level";
    EXPECT_LT(b.colorAt(5, 161).a, 255);
    EXPECT_EQ(b.colorAt(5, 57), m.litColourAt(57)) << "peak-hold segment";
    EXPECT_LT(b.colorAt(5, 61).a, 255) << "below the peak segment";
    // The segments' empty row shows the background only.
    EXPECT_LT(b.colorAt(5, 171).a, 100);
    // The gap between the bars stays unlit.
    EXPECT_LT(b.colorAt(13, 200).a, 255);
    // Right bar: the peak segment amber right below 0 dB, nothing lit above it.
    EXPECT_EQ(b.colorAt(20, 17), m.litColourAt(17));
    EXPECT_GT(b.colorAt(20, 17).g, 150);
    EXPECT_LT(b.colorAt(20, 9).a, 255);
    EXPECT_LT(b.colorAt(20, 61).a, 255);
    EXPECT_EQ(b.colorAt(20, 97), m.litColourAt(97));
    // Unclamped, the peak lies above the 0 dB line where there are no segments to light.
    m.meter->clampAtZeroLine.assign(false);
    EXPECT_LT(m.paint().colorAt(20, 17).a, 255);
    // A channel without a source stays unlit.
    m.meter->setSource(1, nullptr);
    m.meter->channelLayout.assign(1);
    Bitmap c = m.paint();
    EXPECT_LT(c.colorAt(20, 200).a, 255);
}

TEST(LevelPeakLabel, Texts) {
    struct Case {
        float dB;
        const char* text;
    } cases[] = {
        {-180.0f, "-INF"}, {-179.95f, "-INF"}, {-3.24f, "-3.2"}, {-3.25f, "-3.2"}, {-12.0f, "-12"},
        {-12.04f, "-12"},  {-0.04f, "-0.0"},   {0.01f, "+0.1"},  {2.0f, "+2.0"},   {0.0f, "-0.0"},
        {-9.99f, "-9.9"},  {-9.9996f, "-10"},  {9.95f, "+10"},   {9.9f, "+9.9"},   {-60.3f, "-60"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelMeterLabel::formatLevel(c.dB, 1), c.text) << c.dB;
}

TEST(LevelPeakLabel, RefreshesEvery151MsUnlessThresholdIsCrossed) {
    MeterWindow m;
    guitest::FakePlatform& clock = m.w.platform;
    FakeSource combined;
    m.label->setSource(&combined);
    Animator& a = m.w.ui.animator();
    m.label->animationTick(a);
    EXPECT_EQ(m.label->line(0), "-INF");
    EXPECT_EQ(m.label->textColour.value(), Color(122, 122, 122));
    combined.values[2] = -6.0f;
    clock.now += 150;
    m.label->animationTick(a);
    EXPECT_EQ(m.label->line(0), "-INF") << "150 ms: too soon";
    clock.now += 1;
    m.label->animationTick(a);
    EXPECT_EQ(m.label->line(0), "-6.0");
    // Crossing the threshold shows at once, in the over colour.
    combined.values[2] = 2.0f;
    clock.now += 10;
    m.label->animationTick(a);
    EXPECT_EQ(m.label->line(0), "+2.0");
    EXPECT_EQ(m.label->textColour.value(), Color(190, 81, 49));
    // A click resets the source, and the next tick shows the silence at once.
    combined.values[2] = 2.0f;
    m.w.root().mousePress(Control::kLeftButton, {380, 40}, Control::kLeftButtonDown);
    m.w.root().mouseRelease(Control::kLeftButton, {380, 40}, 0);
    EXPECT_EQ(combined.resets, 1);
    m.label->animationTick(a);
    EXPECT_EQ(m.label->line(0), "-INF");
    EXPECT_EQ(m.label->textColour.value(), Color(122, 122, 122));
}

TEST(LevelPeakLabel, ColoursByThresholdsAndFade) {
    MeterWindow m;
    LevelPeakLabel& l = *m.label;
    EXPECT_EQ(l.colourFor(0.0f), Color(122, 122, 122)); // 0 dB exactly is not over
    EXPECT_EQ(l.colourFor(0.001f), Color(190, 81, 49));
    l.secondThreshold.assign(6.0f);
    l.secondOverColour.assign(Color(255, 0, 0));
    EXPECT_EQ(l.colourFor(3.0f), Color(190, 81, 49));
    EXPECT_EQ(l.colourFor(7.0f), Color(255, 0, 0));
    l.fadeRange.assign(4.0f); // normal at threshold - 4, over at the threshold, second over at + 4
    EXPECT_EQ(l.colourFor(-4.0f), Color(122, 122, 122));
    EXPECT_EQ(l.colourFor(0.0f), Color(190, 81, 49));
    EXPECT_EQ(l.colourFor(4.0f), Color(255, 0, 0));
}

TEST(LevelMeter, ProductStyleCarriesItsImages) {
    guitest::FakeWindow w;
    const LevelMeterDisplay::Style style = LevelMeterDisplay::productStyle(w.ui);
    ASSERT_NE(style.meterPart, nullptr);
    ASSERT_NE(style.peakLabelBackground, nullptr);
    EXPECT_EQ(style.meterPart->logicalWidth(), 27.0f);
    EXPECT_EQ(style.meterPart->logicalHeight(), 4.0f);
    EXPECT_EQ(style.peakLabelBackground->logicalWidth(), 27.0f);
    EXPECT_EQ(style.peakLabelBackground->logicalHeight(), 16.0f);
    // Amber right below 0 dB, green at 40 % of the way down.
    EXPECT_EQ(style.lit.colorAt(0.001f).toColor().r, 255);
    EXPECT_EQ(style.lit.colorAt(0.4f).toColor(), Color(133, 172, 40));
}

TEST(LevelMeter, ConnectsTheInstancesOutputLevels) {
    editor_test::Instance instance;
    GenericPlugin& model = *instance.plugin;
    MeterWindow m;
    m.meter->setChannelCount(5); // whatever the window had before
    CombinedLevelSource combined;
    LevelMeterDisplay::connectSources(*m.meter, m.label, model, combined);
    const int channels = chl::channelCount(model.channelLayout());
    ASSERT_GT(channels, 0);
    EXPECT_EQ(m.meter->barCount(), channels);
    for (int c = 0; c < LevelMeterDisplay::kMaxChannels; ++c) {
        ILevelSource* expected = c < channels ? model.levelSource(c, 0) : nullptr;
        EXPECT_EQ(m.meter->source(c), expected) << c;
        EXPECT_EQ(combined.source(c), expected) << c;
    }
    EXPECT_NE(m.meter->source(0), nullptr);
    EXPECT_EQ(m.label->source(), &combined);
}
