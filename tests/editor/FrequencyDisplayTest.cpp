#include "FakePlatform.h"

#include "editor/FrequencyGainDisplay.h"
#include "editor/FrequencySpectrumDisplay.h"
#include "editor/SpectrumPlotter.h"
#include "framework/SpectrumSource.h"
#include "gui/Animator.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/RootControl.h"

#include <cmath>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using editor_test::FakePlatform;

namespace {

// A window with a display of the EQ display's insets, W x H, in an 1000 x 600 root.
template <class Display> struct DisplayWindow {
    FakePlatform platform;
    gui::UserInterface ui{platform, platform.clock()};
    Display* display;
    explicit DisplayWindow(float w = 692, float h = 400) {
        ui.root().setBounds(0, 0, 1000, 600);
        display = ui.root().create<Display>();
        display->setBounds(0, 0, w, h);
        display->leftInset.assign(16.0f);
        display->bottomInset.assign(25.0f);
        display->topInset.assign(34.0f);
    }
    gui::RootControl& root() { return ui.root(); }
    float span() const { return display->highestOctave.value() - display->lowestOctave.value(); }
};

TEST(FrequencyDisplay, MapsOctavesToPixelsAndBack) {
    DisplayWindow<FrequencySpectrumDisplay> w;
    FrequencySpectrumDisplay& d = *w.display;
    // 10 Hz at L, 30 kHz at W - (L + Rt + 1); the axis is W - (2L + Rt + 1) = 659 px wide.
    EXPECT_FLOAT_EQ(d.xForOctave(std::log2(10.0f)), 16.0f);
    EXPECT_NEAR(d.xForOctave(std::log2(30000.0f)), 675.0f, 1e-3);
    d.rightInset.assign(10.0f);
    EXPECT_NEAR(d.xForOctave(std::log2(30000.0f)), 665.0f, 1e-3);
    for (float x : {0.0f, 16.0f, 100.5f, 691.0f})
        EXPECT_NEAR(d.xForOctave(d.octaveForX(x)), x, 1e-3) << x;
    EXPECT_NEAR(d.pixelsPerOctave(), 649.0f / (14.872674f - 3.321928f), 1e-3);
}

TEST(FrequencyDisplay, InsetAndRangeChangesAreAnnounced) {
    DisplayWindow<FrequencySpectrumDisplay> w;
    int fired = 0;
    w.display->rangeChanged.addFunction([&](void*) { ++fired; });
    w.display->leftInset.assign(10.0f);
    w.display->highestOctave.assign(14.0f);
    w.display->gridColor.assign(gui::Color(1, 2, 3, 4));
    EXPECT_EQ(fired, 2);
    // A zoom step moves both ends with one announcement.
    w.display->setFrequencyRange(8, 0.5f, 4);
    EXPECT_EQ(fired, 3);
}

TEST(FrequencySpectrumDisplay, LabelsOfA692PixelDisplay) {
    DisplayWindow<FrequencySpectrumDisplay> w;
    const std::vector<std::string> expected{"20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"};
    EXPECT_EQ(w.display->labelTexts(), expected);
    // Denser when 900 Hz and 1 kHz lie 20 px and 40 px apart.
    w.display->setBounds(0, 0, 1600, 400);
    EXPECT_EQ(w.display->labelTexts().size(), 16u); // 20, 30, 50, 70, 100, ... 20k
    w.display->setBounds(0, 0, 3200, 400);
    EXPECT_EQ(w.display->labelTexts().front(), "20");
    EXPECT_EQ(w.display->labelTexts()[1], "30");
    EXPECT_EQ(w.display->labelTexts()[2], "40");
    EXPECT_EQ(w.display->labelTexts().back(), "20k");
}

TEST(FrequencySpectrumDisplay, TextsOfLabelsAndHoverReadout) {
    EXPECT_EQ(FrequencySpectrumDisplay::labelText(50), "50");
    EXPECT_EQ(FrequencySpectrumDisplay::labelText(1000), "1k");
    EXPECT_EQ(FrequencySpectrumDisplay::labelText(20000), "20k");
    EXPECT_EQ(FrequencySpectrumDisplay::hoverTextFor(1234.5f), "1230 Hz");
    EXPECT_EQ(FrequencySpectrumDisplay::hoverTextFor(45.67f), "45.7 Hz");
    EXPECT_EQ(FrequencySpectrumDisplay::hoverTextFor(5.123f), "5.12 Hz");
    EXPECT_EQ(FrequencySpectrumDisplay::hoverTextFor(19999.0f), "20000 Hz");
}

struct ZoomWindow : DisplayWindow<FrequencySpectrumDisplay> {
    ZoomWindow() {
        display->zoomStripEnabled.assign(true);
        display->labelStripExtraHeight.assign(28.0f);
    }
    // Presses in the strip at x and moves by (dx, dy) in 5 px steps.
    void drag(float x, float dx, float dy, float y = 390) {
        gui::Point p{x, y};
        root().mousePress(gui::Control::kLeftButton, p, gui::Control::kLeftButtonDown);
        const int steps = int(std::max(std::fabs(dx), std::fabs(dy)) / 5.0f);
        for (int i = 0; i < steps; ++i) {
            platform.advance(10);
            p = {p.x + dx / float(steps), p.y + dy / float(steps)};
            root().mouseMove(p, gui::Control::kLeftButtonDown);
        }
        root().mouseRelease(gui::Control::kLeftButton, p, 0);
        platform.advance(1000); // no double click with the next press
    }
};

TEST(FrequencySpectrumDisplay, ZoomStripDragZoomsPansAndResets) {
    ZoomWindow w;
    const float span0 = w.span();
    // Upwards by 100 px halves the span, around the anchor (500 Hz, the label caught near x = 346).
    const float anchorX = w.display->xForOctave(std::log2(500.0f));
    w.drag(anchorX + 5, 0, -100);
    EXPECT_NEAR(w.span(), span0 * 0.5f, 1e-3);
    EXPECT_NEAR(w.display->xForOctave(std::log2(500.0f)), anchorX, 0.01);
    // Never below two octaves.
    w.drag(300, 0, -1000);
    EXPECT_NEAR(w.span(), 2.0f, 1e-4);
    // Sideways pans with the span unchanged: dragging left moves the range up.
    const float lo = w.display->lowestOctave.value();
    w.drag(300, -100, 0);
    EXPECT_NEAR(w.span(), 2.0f, 1e-4);
    EXPECT_GT(w.display->lowestOctave.value(), lo);
    // A double click shows the whole 0 .. 17 octave range.
    w.root().mousePress(gui::Control::kLeftButton, {300, 390}, gui::Control::kLeftButtonDown);
    w.root().mouseRelease(gui::Control::kLeftButton, {300, 390}, 0);
    w.root().mousePress(gui::Control::kLeftButton, {300, 390},
                        gui::Control::kLeftButtonDown | gui::Control::kDoubleClick);
    w.root().mouseRelease(gui::Control::kLeftButton, {300, 390}, 0);
    EXPECT_FLOAT_EQ(w.display->lowestOctave.value(), 0.0f);
    EXPECT_FLOAT_EQ(w.display->highestOctave.value(), 17.0f);
    // Presses above the strip do not zoom.
    w.drag(300, 0, -100, 300);
    EXPECT_FLOAT_EQ(w.span(), 17.0f);
}

TEST(FrequencySpectrumDisplay, HoverReadoutFollowsThePointerInSteps) {
    ZoomWindow w;
    FrequencySpectrumDisplay& d = *w.display;
    d.showFrequencyOnHover.assign(true);
    const float x1k = d.xForOctave(std::log2(1000.0f));
    w.root().mouseMove({x1k, 200}, 0);
    EXPECT_EQ(d.hoverText(), "1000 Hz");
    w.root().mouseMove({x1k + 20, 200}, 0); // within 25 px of where it was placed: stays
    EXPECT_EQ(d.hoverText(), "1000 Hz");
    w.root().mouseMove({x1k + 30, 200}, 0);
    EXPECT_EQ(d.hoverText(), FrequencySpectrumDisplay::hoverTextFor(std::exp2(d.octaveForX(x1k + 30))));
    // Not near the ends of the axis, not in the zoom strip; it fades out over 350 ms.
    for (gui::Point p : {gui::Point{40, 200}, gui::Point{660, 200}, gui::Point{x1k, 390}}) {
        w.root().mouseMove(p, 0);
        w.platform.advance(400);
        w.ui.animator().tick();
        EXPECT_EQ(d.hoverText(), "") << p.x << " " << p.y;
    }
    d.showFrequencyOnHover.assign(false);
    w.root().mouseMove({x1k, 200}, 0);
    EXPECT_EQ(d.hoverText(), "");
}

TEST(FrequencySpectrumDisplay, SetRangeKeepsLimitsAndWheelZooms) {
    ZoomWindow w;
    FrequencySpectrumDisplay& d = *w.display;
    struct Case {
        float anchor, fraction, span, lo, hi;
    } cases[] = {
        {8, 0.5f, 4, 6, 10},      // around the anchor
        {1, 0.5f, 4, 0, 4},       // held at the lower limit
        {16.5f, 0.5f, 4, 13, 17}, // held at the upper limit
        {8, 0.5f, 1, 7, 9},       // two octaves at least
        {8, 0.5f, 40, 0, 17},     // the whole range at most
    };
    for (const Case& c : cases) {
        d.setFrequencyRange(c.anchor, c.fraction, c.span);
        EXPECT_NEAR(d.lowestOctave.value(), c.lo, 1e-4) << c.anchor << " " << c.span;
        EXPECT_NEAR(d.highestOctave.value(), c.hi, 1e-4) << c.anchor << " " << c.span;
    }
    d.resetFrequencyRange();
    // One notch per ms narrows by 5 octaves around the pointer.
    EXPECT_TRUE(d.wheelSpeed({300, 390}, 0, 1.0f, gui::Control::kAxisY));
    EXPECT_NEAR(w.span(), 12.0f, 1e-4);
    EXPECT_FALSE(d.wheelSpeed({300, 100}, 0, 1.0f, gui::Control::kAxisY));
}

TEST(FrequencyGainDisplay, GainMapping) {
    DisplayWindow<FrequencyGainDisplay> w;
    FrequencyGainDisplay& d = *w.display;
    d.setDisplayRangeNow(30);
    // H = 400 - 32 - 0 - 34 - 25 = 309; p = floor(308 / 2) / 30.
    EXPECT_FLOAT_EQ(d.usableHeight(), 309.0f);
    EXPECT_FLOAT_EQ(d.pixelsPerDb(), 154.0f / 30.0f);
    EXPECT_FLOAT_EQ(d.yForGain(30), 50.0f);
    EXPECT_FLOAT_EQ(d.yForGain(0), 204.0f);
    EXPECT_FLOAT_EQ(d.yForGain(-30), 358.0f);
    for (float g : {-30.0f, -2.5f, 0.0f, 12.0f})
        EXPECT_NEAR(d.gainForY(d.yForGain(g)), g, 1e-4);
    d.bandControlReserve.assign(100.0f);
    EXPECT_FLOAT_EQ(d.usableHeight(), 209.0f);
}

TEST(FrequencyGainDisplay, DisplayRangeAnimatesLinearlyIn250Ms) {
    DisplayWindow<FrequencyGainDisplay> w;
    FrequencyGainDisplay& d = *w.display;
    w.ui.animator().frameRate.assign(100);
    w.ui.animator().running.assign(true);
    d.setDisplayRangeNow(12);
    int announced = 0;
    d.displayRangeChanged.addFunction([&](void*) { ++announced; });
    d.setDisplayRangeIndex(0);
    EXPECT_FLOAT_EQ(d.targetDisplayRange.value(), 3.0f);
    EXPECT_TRUE(d.displayRangeAnimating());
    w.platform.advance(130);
    EXPECT_GT(d.displayRange(), 6.5f);
    EXPECT_LT(d.displayRange(), 8.5f);
    w.platform.advance(200);
    EXPECT_FLOAT_EQ(d.displayRange(), 3.0f);
    EXPECT_FALSE(d.displayRangeAnimating());
    EXPECT_GT(announced, 3);
    // 3 dB on a usable height of at least 140 px: lines every dB.
    EXPECT_EQ(d.gainLines(), (std::vector<int>{3, 2, 1, 0, -1, -2, -3}));
}

TEST(FrequencyGainDisplay, GainStepRule) {
    struct Case {
        float height, range, step;
    } cases[] = {
        {400, 3, 1}, {400, 6, 1}, {400, 12, 3}, {400, 15, 6},  {400, 30, 10}, // H >= 140
        {200, 3, 3}, {200, 6, 3}, {200, 12, 6}, {200, 30, 15},                // H < 140: R or R / 2
    };
    for (const Case& c : cases) {
        DisplayWindow<FrequencyGainDisplay> w(692, c.height);
        w.display->setDisplayRangeNow(c.range);
        EXPECT_FLOAT_EQ(w.display->gainStep(), c.step) << c.height << " " << c.range;
    }
    EXPECT_EQ(FrequencyGainDisplay::gainLabelText(6), "+6");
    EXPECT_EQ(FrequencyGainDisplay::gainLabelText(0), "0");
    EXPECT_EQ(FrequencyGainDisplay::gainLabelText(-6), "-6");
}

TEST(FrequencyGainDisplay, SpectrumRowsAndScale) {
    DisplayWindow<FrequencyGainDisplay> w;
    FrequencyGainDisplay& d = *w.display;
    d.setDisplayRangeNow(30);
    d.spectrumTopLevel.assign(0);
    d.spectrumBottomLevel.assign(-90);
    // y = T + L + (top - v) * (400 - 32 - 0 - 25 - 34 - 1) / 90.
    EXPECT_FLOAT_EQ(d.spectrumRowForLevel(0), 50.0f);
    EXPECT_FLOAT_EQ(d.spectrumRowForLevel(-90), 358.0f);
    EXPECT_NEAR(d.spectrumLevelForRow(d.spectrumRowForLevel(-42)), -42, 1e-4);
    d.spectrumLabelStep.assign(10);
    EXPECT_EQ(d.spectrumScaleLevels().front(), 0);
    EXPECT_EQ(d.spectrumScaleLevels().back(), -90);
    EXPECT_EQ(d.spectrumScaleLevels().size(), 10u);
    // Grid lines start below the level at the -R row (-90 here, so none).
    EXPECT_TRUE(d.spectrumGridLevels().empty());
    // With the band controls' reserve the gain area ends higher: y(-30) = 258 lies at about -81 dB.
    d.spectrumBottomLevel.assign(-120);
    d.bandControlReserve.assign(100);
    EXPECT_EQ(d.spectrumGridLevels(), (std::vector<int>{-90, -100, -110, -120}));
}

} // namespace

namespace {

// An analyser output with every bin at one magnitude, one frame per push.
struct FlatSource : SpectrumSource {
    std::vector<float> bins = std::vector<float>(2049, 0.0f);
    int32_t frames = 0;
    void lock() override {}
    void unlock() override {}
    const float* data() const override { return bins.data(); }
    int32_t size() const override { return 4096; }
    int32_t frameCounter() const override { return frames; }
    void push(float m) {
        std::fill(bins.begin(), bins.end(), m);
        ++frames;
    }
};

// The EQ display's settings of the layers.
void styleLikeTheEqDisplay(FrequencyGainDisplay& d) {
    d.gridColor.assign(gui::Color(255, 255, 255, 76));
    d.gridLineStrength.assign(90);
    d.edgeFadeLength.assign(60);
    d.spectrumBottomLevel.assign(-90);
    d.setDisplayRangeNow(12);
}

TEST(SpectrumPlotter, FollowsTheDisplayAndFallsOutOfView) {
    DisplayWindow<FrequencyGainDisplay> w;
    FrequencyGainDisplay& d = *w.display;
    styleLikeTheEqDisplay(d);
    FlatSource source;
    SpectrumPlotter& p = d.addPlotter(&source);
    p.visible.assign(true);
    p.presenter().attackTime.assign(0);
    p.presenter().releaseTime.assign(0);
    source.push(std::pow(10.0f, -30.0f / 20.0f));
    EXPECT_TRUE(d.updatePlotters(10));
    // The presenter spans the display's columns; the floor lies two pixels below the bottom edge.
    EXPECT_EQ(p.presenter().columnCount.value(), 692);
    EXPECT_NEAR(p.presenter().lowestOctave.value(), d.octaveForX(0), 1e-4);
    EXPECT_NEAR(p.presenter().highestOctave.value(), d.octaveForX(691), 1e-4);
    EXPECT_NEAR(d.spectrumRowForLevel(p.presenter().floorLevel.value()), 402.0f, 1e-3);
    ASSERT_EQ(p.rowCount(), 696);
    EXPECT_NEAR(p.rows()[2 + 346], d.spectrumRowForLevel(-30), 1e-3);
    EXPECT_EQ(p.rows()[0], p.rows()[2]);
    EXPECT_TRUE(p.anyRowVisible());
    // Silence: one more repaint to clear the curve, then nothing to repaint.
    source.push(0.0f);
    EXPECT_TRUE(d.updatePlotters(10));
    EXPECT_FALSE(p.anyRowVisible());
    source.push(0.0f);
    EXPECT_FALSE(d.updatePlotters(10));
    // With the zoom strip the floor lies inside the strip (half its height above the bottom edge), and a
    // spectrum resting there asks for no repaints either.
    d.zoomStripEnabled.assign(true);
    d.labelStripExtraHeight.assign(28);
    source.push(0.0f);
    d.updatePlotters(10);
    EXPECT_NEAR(d.spectrumRowForLevel(p.presenter().floorLevel.value()), 402.0f - 22.0f, 1e-3);
    source.push(0.0f);
    EXPECT_FALSE(d.updatePlotters(10));
    // Hidden plotters are not updated.
    p.visible.assign(false);
    source.push(1.0f);
    EXPECT_FALSE(d.updatePlotters(10));
}

TEST(SpectrumPlotter, TheAnimatorDrivesTheUpdates) {
    DisplayWindow<FrequencyGainDisplay> w;
    FlatSource source;
    SpectrumPlotter& p = w.display->addPlotter(&source);
    p.visible.assign(true);
    w.ui.animator().frameRate.assign(100);
    w.ui.animator().running.assign(true);
    source.push(1.0f);
    w.platform.advance(200);
    EXPECT_FALSE(p.presenter().records().empty());
    EXPECT_GT(p.presenter().records()[10].current, -1.0f);
}

TEST(SpectrumPlotter, TheDisplaySleepsWhileNothingShowsAndNoSoundArrives) {
    DisplayWindow<FrequencyGainDisplay> w;
    FrequencyGainDisplay& d = *w.display;
    styleLikeTheEqDisplay(d);
    FlatSource source;
    SpectrumPlotter& p = d.addPlotter(&source);
    p.visible.assign(true);
    p.presenter().attackTime.assign(0);
    p.presenter().releaseTime.assign(0);
    EXPECT_TRUE(d.needsAnimationTicks()) << "without a sound probe the display always ticks";
    bool sound = false;
    d.setSoundProbe([&sound] { return std::exchange(sound, false); });
    // A spectrum in view keeps the ticks coming (it falls after the sound stops).
    source.push(std::pow(10.0f, -30.0f / 20.0f));
    d.animationTick(w.ui.animator());
    EXPECT_TRUE(d.needsAnimationTicks());
    // Once it rests at the floor and only silence arrives, no ticks are needed; sound wakes it.
    source.push(0.0f);
    d.animationTick(w.ui.animator());
    source.push(0.0f);
    d.animationTick(w.ui.animator());
    EXPECT_FALSE(d.needsAnimationTicks());
    sound = true;
    EXPECT_TRUE(d.needsAnimationTicks());
    EXPECT_FALSE(d.needsAnimationTicks()) << "the probe reports sound once";
    // A hidden display needs none.
    sound = true;
    d.visible.assign(false);
    EXPECT_FALSE(d.needsAnimationTicks());
}

TEST(FrequencyGainDisplay, PaintsGridLinesSpectraAndLabels) {
    DisplayWindow<FrequencyGainDisplay> w;
    FrequencyGainDisplay& d = *w.display;
    styleLikeTheEqDisplay(d);
    d.showScale.assign(true);
    d.spectrumLabelStep.assign(10);
    d.spectrumLabelMode.assign(2);
    FlatSource source;
    SpectrumPlotter& p = d.addPlotter(&source);
    p.visible.assign(true);
    p.fillColor.assign(gui::Color(0, 255, 0, 255));
    p.presenter().attackTime.assign(0);
    source.push(std::pow(10.0f, -60.0f / 20.0f));
    d.updatePlotters(10);
    gui::Bitmap bitmap(692, 400);
    gui::Canvas canvas(bitmap, 1.0f);
    d.paint(canvas);
    // The 1 kHz line (away from the edges) and the 0 dB line, in the grid colour.
    const int x1k = int(std::floor(d.xForOctave(std::log2(1000.0f))));
    EXPECT_GT(bitmap.colorAt(x1k, 100).a, 0);
    EXPECT_EQ(bitmap.colorAt(x1k + 3, 100).a, 0);
    const int y0 = int(std::floor(d.yForGain(0)));
    EXPECT_GT(bitmap.colorAt(200, y0).a, bitmap.colorAt(200, y0 + 3).a);
    // The spectrum's fill below its curve, nothing above it.
    const float row = d.spectrumRowForLevel(-60);
    EXPECT_GT(bitmap.colorAt(300, int(row) + 10).g, 200);
    EXPECT_EQ(bitmap.colorAt(300, int(row) - 10).g, 0);
}

} // namespace
