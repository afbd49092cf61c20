// The equaliser's window over a real instance on the scripted platform: the layout figures, the band
// colours and knob map, the bottom bar's texts, the band controls following the selection, the editor
// state, and the EQ match rules.

#include "editor/VireoInterface.h"
#include "editor/BandControlsContainer.h"
#include "editor/EQController.h"
#include "editor/EQMatchPanel.h"
#include "editor/VireoLayout.h"
#include "gui/Animator.h"
#include "gui/Button.h"
#include "gui/Image.h"
#include "gui/RootControl.h"
#include "gui/UserInterface.h"
#include "gui/ValueControl.h"
#include "product/VireoTypes.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FakePlatform.h"

#include <gtest/gtest.h>

#include <map>

using editor_test::FakePlatform;
using editor_test::Instance;
using L = VireoParameterLayout;

namespace {

struct Embedding : GenericPluginInterface::InterfaceListener {
    bool requestResize(int, int) override { return true; }
    bool showParameterContextMenu(int, float, float) override { return true; }
};

// Each test starts with a window already open at 850 by 524 and closes it on teardown. Tests that
// need a fresh window call closeWindow and open themselves, which is how editor state and the
// channel layout are checked across a reopen.
struct VireoWindow : ::testing::Test {
    VireoWindow() { open(); }
    ~VireoWindow() override { closeWindow(); }
    // The root is sized before the interface is created, so the window lays itself out at these
    // dimensions from the start. The 850 width is the figure the right-edge and band-control
    // expectations below subtract from.
    void open(float w = 850.0f, float h = 524.0f) {
        ui.root().setSize(w, h);
        window = createPluginInterface(*instance.plugin, ui, &embedding);
    }
    // close runs before the pointer is dropped. The null check makes a second call do nothing, as
    // when the destructor runs after a test has already closed the window.
    void closeWindow() {
        if (window) window->close();
        window.reset();
    }
    // Tests call this only between open and closeWindow, and it treats the created interface as a
    // VireoInterface.
    VireoInterface& w() { return *static_cast<VireoInterface*>(window.get()); }
    // Puts a band in use at a frequency (log2 Hz).
    void useBand(int band, float octave) {
        // The values go straight to the plugin's parameters. Callers follow with a
        // kParameterValuesChanged notification so the window picks them up.
        instance.plugin->parameterAt(Instance::band(band, L::kBandState))
            ->setPlain(float(ItemEnableState::Enabled), 0);
        instance.plugin->parameterAt(Instance::band(band, L::kBandFrequency))->setPlain(octave, 0);
    }

    Instance instance;
    FakePlatform platform;
    uint32_t now = 0;
    // Initialised after platform and now, which it is constructed from. Its clock reads now, so a
    // test moves time by adding to now and then ticking the animator.
    gui::UserInterface ui{platform, [this] { return now; }};
    Embedding embedding;
    std::unique_ptr<GenericPluginInterface> window;
};

} // namespace

// The rows pin the layout at five heights with kRange60. At 460 the band-control reserve is only
// 4, at 465 and 524 it is 143, and taller windows add to it (11 at 616, 27 at 740). The controls'
// top then sits a margin plus 183 above the bottom, e.g. 616 - 5 - 183 = 428. Only the 740 row
// enlarges the piano, by 7.2.
TEST(VireoLayout_, FiguresByHeight) {
    struct Row {
        float h;
        float reserve, controlsTop, piano;
    };
    for (const Row& r :
         {Row{460, 4, 277, 50}, Row{465, 143, 282, 50}, Row{524, 143, 341, 50},
          Row{616, 143 + 11, 616 - 5 - 183, 50}, Row{740, 143 + 27, 740 - 13 - 183, 50 + 7.2f}}) {
        const VireoLayout l = VireoLayout::compute(850, r.h, VireoLayout::kRange60, false);
        EXPECT_EQ(l.bandControlReserve, r.reserve) << r.h;
        EXPECT_EQ(l.bandControlsTop, r.controlsTop) << r.h;
        EXPECT_NEAR(l.pianoHeight, r.piano, 1e-4) << r.h;
        // Two edges depend on the height alone: the bottom bar sits 27 above the bottom and the
        // output options 142 above it, so a height of 524 gives 497 and 382.
        EXPECT_EQ(l.bottomBarTop, r.h - 27) << r.h;
        EXPECT_EQ(l.outputOptionsTop, r.h - 142) << r.h;
    }
    // A 1200-wide window gives a 1172-wide display, 28 less than the width.
    EXPECT_EQ(VireoLayout::compute(1200, 740, 0, false).displayWidth, 1172);
}

// Each row gives the spectrum bottom (c), the scale bottom (C) and the label step for a range,
// height and piano setting. Taller windows push both bottoms down: kRange90 at 616 gives -100 and
// -70, against -90 and -60 at 524. A short window collapses them, so 460 gives -90 for both. The
// piano raises the spectrum bottom: kRange60 at 524 gives -55 instead of -60. kRange60 labels
// every 5, the other ranges every 10.
TEST(VireoLayout_, AnalyserScale) {
    struct Row {
        int range;
        float h;
        bool piano;
        float c, C;
        int step;
    };
    for (const Row& r : {Row{VireoLayout::kRange90, 524, false, -90, -60, 10},
                         Row{VireoLayout::kRange90, 616, false, -100, -70, 10},
                         Row{VireoLayout::kRange90, 460, false, -90, -90, 10},
                         Row{VireoLayout::kRange90, 740, true, -80, -70, 10},
                         Row{VireoLayout::kRange60, 524, false, -60, -40, 5},
                         Row{VireoLayout::kRange60, 524, true, -55, -40, 5},
                         Row{VireoLayout::kRange60, 600, false, -65, -45, 5},
                         Row{VireoLayout::kRange120, 2000, false, -120, -110, 10},
                         Row{VireoLayout::kRange120, 860, false, -130, -100, 10}}) {
        const VireoLayout l = VireoLayout::compute(850, r.h, r.range, r.piano);
        EXPECT_EQ(l.spectrumBottom, r.c) << r.range << " " << r.h;
        EXPECT_EQ(l.scaleBottom, r.C) << r.range << " " << r.h;
        EXPECT_EQ(l.labelStep, r.step) << r.range << " " << r.h;
    }
}

// Bands 0 and 7 have fixed colours. For each of the first eight bands, the colour eight bands on
// keeps the lightness within 1.5 at half the saturation. The colour sixteen bands on has a quarter
// of the saturation. Both saturations are checked within 2.5.
TEST(VireoLayout_, BandColoursFadeWithTheBandNumber) {
    EXPECT_EQ(VireoLayout::bandColour(0), gui::Color(53, 200, 29));
    EXPECT_EQ(VireoLayout::bandColour(7), gui::Color(0, 255, 168));
    for (int i = 0; i < 8; ++i) {
        const gui::Color c = VireoLayout::bandColour(i);
        const gui::Hsl full = gui::toHsl(c.r, c.g, c.b);
        const gui::Color h = VireoLayout::bandColour(i + 8), q = VireoLayout::bandColour(i + 16);
        const gui::Hsl half = gui::toHsl(h.r, h.g, h.b), quarter = gui::toHsl(q.r, q.g, q.b);
        EXPECT_NEAR(half.s, full.s / 2, 2.5f) << i;
        EXPECT_NEAR(quarter.s, full.s / 4, 2.5f) << i;
        EXPECT_NEAR(half.l, full.l, 1.5f) << i;
    }
}

// The knob map is not linear: position 0.2 gives 0.3, 0.9 gives 0.85, and 0.45 lands halfway
// between 7/15 and 0.5. The loop checks that gainPositionForValue inverts it to within 1e-5 at
// every step of 0.05.
TEST(VireoLayout_, GainKnobMapAndSlopeIndex) {
    EXPECT_FLOAT_EQ(VireoLayout::gainValueForPosition(0.2f), 0.3f);
    EXPECT_FLOAT_EQ(VireoLayout::gainValueForPosition(0.45f), (7.0f / 15.0f + 0.5f) / 2.0f);
    EXPECT_FLOAT_EQ(VireoLayout::gainValueForPosition(0.9f), 0.85f);
    for (float p = 0.0f; p <= 1.0f; p += 0.05f)
        EXPECT_NEAR(VireoLayout::gainPositionForValue(VireoLayout::gainValueForPosition(p)), p, 1e-5f);
    // Order n: 6n dB/oct through (0,-1) (36,5) (48,6) (72,7) (96,8).
    EXPECT_EQ(VireoLayout::slopeIndexForOrder(1.0f), 0);
    // An order a hair above 2 still gives index 1. Beyond the last point the index stays at 8:
    // order 40, 240 dB/oct, gives 8 like order 16. Order 0 falls below the first point and gives
    // -1.
    EXPECT_EQ(VireoLayout::slopeIndexForOrder(2.0004f), 1);
    EXPECT_EQ(VireoLayout::slopeIndexForOrder(8.0f), 6);
    EXPECT_EQ(VireoLayout::slopeIndexForOrder(16.0f), 8);
    EXPECT_EQ(VireoLayout::slopeIndexForOrder(40.0f), 8);
    EXPECT_EQ(VireoLayout::slopeIndexForOrder(0.0f), -1);
}

// The text starts equal to what outputButtonText builds. After the pan moves to -0.5 and the
// window is notified, the text must contain " -50 dB".
TEST_F(VireoWindow, OutputButtonShowsLevelAndPan) {
    EXPECT_EQ(w().outputButton()->text.value(), w().outputButtonText());
    instance.plugin->parameterAt(L::kOutputPan)->setPlain(-0.5f, 0);
    w().pluginNotification(GenericPlugin::kParameterValuesChanged, L::kOutputPan);
    const std::string text = w().outputButton()->text.value();
    EXPECT_NE(text.find(" -50 dB"), std::string::npos) << text;
}

TEST_F(VireoWindow, AnalyzerButtonTurnsBlueWhileFrozen) {
    // The normal background is read at the start rather than assumed, so the last check only
    // requires that clearing the freeze restores it.
    const gui::Color normal = w().analyzerButton()->style().background;
    instance.plugin->parameterAt(L::kAnalyzerFreeze)->setPlain(1.0f, 0);
    w().pluginNotification(GenericPlugin::kParameterValuesChanged, L::kAnalyzerFreeze);
    EXPECT_EQ(w().analyzerButton()->style().background, VireoInterface::kFreezeHighlight);
    instance.plugin->parameterAt(L::kAnalyzerFreeze)->setPlain(0.0f, 0);
    w().pluginNotification(GenericPlugin::kParameterValuesChanged, L::kAnalyzerFreeze);
    EXPECT_EQ(w().analyzerButton()->style().background, normal);
}

// Bands 0 and 1 are put in use at 256 Hz (2^8) and 1024 Hz (2^10). The controls stay hidden until
// a band is both selected and made active; then they bind to it and take its colour.
TEST_F(VireoWindow, BandControlsFollowTheSelection) {
    useBand(0, 8.0f);
    useBand(1, 10.0f);
    w().pluginNotification(GenericPlugin::kParameterValuesChanged, -1);
    auto* controls = w().bandControls();
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(controls->shown());

    w().setBandSelected(0, true);
    w().setActiveBand(0);
    EXPECT_TRUE(controls->shown());
    EXPECT_EQ(controls->boundBand(), 0);
    EXPECT_EQ(controls->tint.value(), VireoLayout::bandColour(0));

    // Selecting a second band switches the tint to kNeutralTint instead of either band's colour.
    w().setBandSelected(1, true);
    EXPECT_EQ(controls->tint.value(), VireoLayout::kNeutralTint);

    // A Gain turn moves both bands by the same dB.
    const int g0 = Instance::band(0, L::kBandGain), g1 = Instance::band(1, L::kBandGain);
    // Band 1 starts 4 dB down so the check below can tell a relative move, the same dB added to
    // both bands, from band 1 simply copying band 0's gain.
    instance.plugin->parameterAt(g1)->setPlain(-4.0f, 0);
    w().pluginNotification(GenericPlugin::kParameterValuesChanged, -1);
    gui::ValueControl& gain = *controls->control(VireoInterface::BandControlsContainer::kGain);
    // The drag is bracketed by begin and end gestures. setAbsolute adds 400 to the control's
    // current value. Band 0 must rise by more than 0.5, and band 1 must end at -4 plus the same
    // amount, within 1e-3.
    gain.gesture(gui::ValueControl::kBegin);
    const float before = instance.plain(g0);
    gain.setAbsolute(gain.value.value() + 400);
    gain.gesture(gui::ValueControl::kEnd);
    const float moved = instance.plain(g0) - before;
    EXPECT_GT(moved, 0.5f);
    EXPECT_NEAR(instance.plain(g1), -4.0f + moved, 1e-3f);

    // With no band selected and the active band at -1, the controls hide again.
    w().setBandSelected(0, false);
    w().setBandSelected(1, false);
    w().setActiveBand(-1);
    EXPECT_FALSE(controls->shown());
}

TEST_F(VireoWindow, BandControlsStopShortOfTheRightEdge) {
    useBand(3, 14.5f); // near the top of the frequency range
    w().pluginNotification(GenericPlugin::kParameterValuesChanged, -1);
    w().setBandSelected(3, true);
    w().setActiveBand(3);
    auto* controls = w().bandControls();
    // At 2^14.5, about 23 kHz, the band pushes the controls right until their right edge is 4
    // short of 850 - 28 = 818 while the meter is shown. Hiding the meter removes the 28, so the
    // edge moves to 846.
    EXPECT_EQ(controls->left() + controls->width(), 850.0f - 28.0f - 4.0f); // the meter is shown
    w().setOutputMeterShown(false);
    EXPECT_EQ(controls->left() + controls->width(), 850.0f - 4.0f);
    // wantedLeft clamps on the left as well: a handle at x 10 in an 850 width still gives a left
    // of 4.
    EXPECT_EQ(VireoInterface::BandControlsContainer::wantedLeft(10.0f, 850.0f), 4.0f);
}

// Selection and the active band are written to the plugin's editorList as a record of
// kEditorStateSize entries. A new window reads them back, so it shows bands 2 and 5 selected, band
// 5 active and the controls bound to it, while band 0 stays unselected.
TEST_F(VireoWindow, EditorStateSurvivesClosingTheWindow) {
    useBand(2, 9.0f);
    useBand(5, 11.0f);
    w().pluginNotification(GenericPlugin::kParameterValuesChanged, -1);
    w().setBandSelected(2, true);
    w().setBandSelected(5, true);
    w().setActiveBand(5);
    EXPECT_EQ(instance.plugin->editorList().size(), VireoInterface::kEditorStateSize);
    closeWindow();
    open();
    EXPECT_EQ(w().activeBand(), 5);
    EXPECT_TRUE(w().bandSelected(2));
    EXPECT_TRUE(w().bandSelected(5));
    EXPECT_FALSE(w().bandSelected(0));
    EXPECT_EQ(w().bandControls()->boundBand(), 5);
    // A record of another size is ignored.
    w().restoreEditorState({1, 2, 3});
    EXPECT_EQ(w().activeBand(), 5);
}

// The channel layout is changed only while no window is open. The default instance shows no mono
// label. A window opened on layout 0 shows the mono label and hides the placement buttons.
TEST_F(VireoWindow, MonoInstanceShowsTheMonoLabel) {
    EXPECT_FALSE(w().bandControls()->monoLabel()->visible.value());
    closeWindow();
    instance.plugin->setChannelLayout(0);
    open();
    EXPECT_TRUE(w().bandControls()->monoLabel()->visible.value());
    EXPECT_FALSE(w().bandControls()->placementButtons()->visible.value());
}

// --- EQ match rules ---------------------------------------------------------------------------------------

namespace {

using Panel = VireoInterface::EQMatchPanel;

// Band parameters in a map (plain values), all bands unused to begin with.
struct Bands {
    // Keyed by the parameter index from Instance::band. In these tests a band state of 2 means
    // unused and 1 means in use. A key that was never written reads as 0, because the getter goes
    // through operator[].
    std::map<int, float> values;
    Bands() {
        for (int b = 0; b < L::kBandCount; ++b)
            values[Instance::band(b, L::kBandState)] = 2.0f;
    }
    // Both lambdas capture this, so the access must not outlive the Bands. The setter is how
    // applyResults writes the values that the tests then read with at.
    Panel::BandAccess access() {
        return {[this](int i) { return values[i]; }, [this](int i, float v) { values[i] = v; }};
    }
    float at(int band, L::BandParameter which) { return values[Instance::band(band, which)]; }
};

// Builds a bell result with its gain converted from dB to linear, e.g. -6 dB to about 0.501, and
// slopeIndex 1.
EQMatchEngine::Prototype bell(float hz, float db, float qPrime) {
    EQMatchEngine::Prototype p;
    p.shape = EQMatchEngine::Shape::Bell;
    p.frequency = hz;
    p.gain = std::pow(10.0f, db / 20.0f);
    p.qPrime = qPrime;
    p.slopeIndex = 1.0f;
    return p;
}

} // namespace

TEST(EQMatchRules, ResultsBecomeBandParameters) {
    Bands bands;
    bands.values[Instance::band(0, L::kBandState)] = 1.0f; // band 0 is in use: the match takes 1 and 2
    EQMatchEngine::Prototype shelf = bell(100.0f, 3.0f, 0.125f);
    shelf.shape = EQMatchEngine::Shape::LowShelf;
    shelf.slopeIndex = 3.0f;
    std::vector<int> matched;
    // With enough unused bands the label stays kLabelNormal. The bell lands in band 1 with its
    // gain back in dB, its frequency as log2 Hz (log2 1000 ≈ 9.966) and stereo placement 2. The
    // shelf lands in band 2 with its slope index copied.
    const Panel::Applied a =
        Panel::applyResults({bell(1000.0f, -6.0f, 0.70710677f), shelf}, 2, matched, bands.access());
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.labelColour, Panel::kLabelNormal);
    ASSERT_EQ(matched, (std::vector<int>{1, 2}));
    EXPECT_EQ(bands.at(1, L::kBandState), 1.0f);
    EXPECT_EQ(bands.at(1, L::kBandShape), 0.0f);
    EXPECT_NEAR(bands.at(1, L::kBandFrequency), std::log2(1000.0f), 1e-5f);
    EXPECT_NEAR(bands.at(1, L::kBandGain), -6.0f, 1e-4f);
    EXPECT_NEAR(bands.at(1, L::kBandQ), 0.5f, 1e-5f); // Q' 0.7071 is Q 1, the middle of the taper
    EXPECT_EQ(bands.at(1, L::kBandStereoPlacement), 2.0f);
    EXPECT_EQ(bands.at(2, L::kBandShape), 1.0f); // Low Shelf
    EXPECT_EQ(bands.at(2, L::kBandSlope), 3.0f);
    // Q' 1/8 is c = 0 for a shelf: Q = 40^-1.
    EQMatchEngine::BandSettings narrow;
    narrow.q = 1.0f / 40.0f;
    EXPECT_NEAR(bands.at(2, L::kBandQ), narrow.qPlain(), 1e-5f);
}

TEST(EQMatchRules, SliderReusesBandsAndCancelRemovesThem) {
    Bands bands;
    // matched holds the bands placed so far and is passed back in on each call. A later call with
    // a different count therefore reuses those bands instead of taking new ones.
    std::vector<int> matched;
    const std::vector<EQMatchEngine::Prototype> results = {bell(200, 2, 1), bell(2000, -3, 1),
                                                           bell(5000, 1, 1)};
    Panel::applyResults(results, 3, matched, bands.access());
    ASSERT_EQ(matched, (std::vector<int>{0, 1, 2}));
    // Fewer bands: the last ones go back to unused, the first keep their band.
    Panel::Applied a = Panel::applyResults(results, 1, matched, bands.access());
    EXPECT_EQ(matched, (std::vector<int>{0}));
    EXPECT_EQ(bands.at(1, L::kBandState), 2.0f);
    EXPECT_EQ(bands.at(2, L::kBandState), 2.0f);
    // More than the engine found: limited, grey label.
    a = Panel::applyResults(results, 5, matched, bands.access());
    // Asking for 5 of 3 results places 3, and bands 1 and 2, freed above, are taken again so
    // matched is back to 0, 1, 2.
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.labelColour, Panel::kLabelLimited);
    EXPECT_EQ(matched, (std::vector<int>{0, 1, 2}));
    // Cancel: k = 0 removes every matched band.
    Panel::applyResults(results, 0, matched, bands.access());
    EXPECT_TRUE(matched.empty());
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(bands.at(b, L::kBandState), 2.0f);
}

// Every band but 7 is in use, so of the two results only one is placed, in band 7, and the label
// turns kLabelNoBands.
TEST(EQMatchRules, NoUnusedBandTurnsTheLabelRed) {
    Bands bands;
    for (int b = 0; b < L::kBandCount; ++b)
        bands.values[Instance::band(b, L::kBandState)] = 1.0f;
    bands.values[Instance::band(7, L::kBandState)] = 2.0f;
    std::vector<int> matched;
    const Panel::Applied a =
        Panel::applyResults({bell(200, 2, 1), bell(900, 2, 1)}, 2, matched, bands.access());
    EXPECT_EQ(a.labelColour, Panel::kLabelNoBands);
    EXPECT_EQ(matched, (std::vector<int>{7}));
}

// Each StatusInputs row maps to one status text and a warning flag. The row with 2 in the first
// field gives the slider text. The two warning rows are a side-chain row and a no-reference row,
// both with all four flags false.
TEST(EQMatchRules, StatusTexts) {
    using In = Panel::StatusInputs;
    struct Row {
        In in;
        const char* text;
        bool warning;
    };
    const Row rows[] = {
        {{2, Panel::kInputReference, true, true, false, false},
         "Drag the slider to adjust the number of bands used to approximate the measured difference curve. "
         "Click Finish when ready.",
         false},
        {{1, Panel::kSavedReference, true, true, false, false},
         "EQ Match is analyzing the input signal. You can freely stop and restart the analysis. Click Match "
         "when ready.",
         false},
        {{1, Panel::kSavedReference, false, true, false, false},
         "Run audio through the plug-in to use as the input signal, so EQ Match can compare it to the loaded "
         "reference spectrum.",
         false},
        {{1, Panel::kInputReference, true, false, true, false},
         "EQ Match is analyzing the input signal. When ready, click the reference record button to start "
         "analyzing the reference signal.",
         false},
        {{1, Panel::kInputReference, true, false, false, true},
         "Run audio through the plug-in to use as the reference signal.",
         false},
        {{1, Panel::kInputReference, true, true, false, true},
         "EQ Match is analyzing the reference signal. You can freely stop and restart the analysis. Click "
         "Match when ready.",
         false},
        {{1, Panel::kInputReference, true, false, false, false},
         "Click the reference record button to start analyzing the reference signal.",
         false},
        {{1, Panel::kInputReference, false, false, false, false},
         "Click the input or reference record button to start analysis.",
         false},
        {{1, Panel::kInputReference, true, true, false, false},
         "Click the input or reference record button to start analysis. Or click Match when ready.",
         false},
        {{1, Panel::kSideChainReference, false, false, false, false},
         "Run audio through the plug-in to start EQ Match, and make sure that the plug-in and side chain "
         "inputs "
         "are connected and receiving audio.",
         true},
        {{1, Panel::kSideChainReference, true, true, false, false},
         "EQ Match is analyzing the input and side chain signal. You can freely stop and restart the "
         "analysis. "
         "Click Match when ready.",
         false},
        {{1, Panel::kSideChainReference, true, false, false, false},
         "EQ Match is analyzing the input signal. Make sure the side chain is connected and receiving audio "
         "to "
         "use it as the reference signal.",
         false},
        {{1, Panel::kNoReference, true, false, false, false},
         "EQ Match is analyzing the input signal. Click the Reference button to choose the reference "
         "spectrum "
         "to use.",
         false},
        {{0, Panel::kNoReference, false, false, false, false},
         "To start EQ Match, first run audio through the plug-in to use as the input signal, or to save as a "
         "future reference spectrum.",
         true},
        {{0, Panel::kNoReference, true, false, false, false},
         "Click the Reference button to choose a reference spectrum, or save the input signal as a future "
         "reference spectrum.",
         false},
    };
    for (const Row& r : rows) {
        const Panel::Status s = Panel::statusFor(r.in);
        EXPECT_EQ(s.text, r.text);
        EXPECT_EQ(s.warning, r.warning) << r.text;
    }
    // matchPossible follows the texts. The side-chain inputs whose text offers Click Match allow a
    // match. The same inputs with the fourth field false do not, and neither does the slider stage
    // marked by 2.
    EXPECT_TRUE(Panel::matchPossible({1, Panel::kSideChainReference, true, true, false, false}));
    EXPECT_FALSE(Panel::matchPossible({1, Panel::kSideChainReference, true, false, false, false}));
    EXPECT_FALSE(Panel::matchPossible({2, Panel::kInputReference, true, true, false, false}));
}

// A band created through EQController becomes the active band at once, and the controls bind to it
// right away, while their fade and move are left to the animator.
TEST_F(VireoWindow, ABandCreatedInTheDisplayShowsTheBandControls) {
    EQController* eq = w().eqController();
    ASSERT_NE(eq, nullptr);
    const int band = eq->createBandAt(300.0f, 0);
    ASSERT_GE(band, 0);
    EXPECT_EQ(w().activeBand(), band);
    EXPECT_TRUE(w().bandControls()->shown());
    EXPECT_EQ(w().bandControls()->boundBand(), band);
    // The fade and the move run on the window's animator.
    EXPECT_TRUE(ui.animator().running.value());
    // Forty ticks, each 20 further on the clock, advance it by 800 in all. After that the controls
    // are fully opaque at 255 and sit at the rounded wantedLeft of the band's handle, in the width
    // left beside the meter (850 - 28).
    for (int i = 0; i < 40; ++i) {
        now += 20;
        ui.animator().tick();
    }
    EXPECT_EQ(w().bandControls()->opacity.value(), 255);
    EXPECT_EQ(w().bandControls()->left(), std::round(VireoInterface::BandControlsContainer::wantedLeft(
                                              eq->handleX(band), 850.0f - 28.0f)));
}

TEST_F(VireoWindow, EQMatchPanelReferenceMenuAndMessages) {
    // Mode 1 shows the panel. Its reference menu lists Input and Side Chain, then separators
    // around the placeholder for saved spectrums, then the save item.
    w().setEqMatchMode(1);
    Panel* panel = w().eqMatchPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->visible.value());
    EXPECT_EQ(panel->referenceMenu().texts(),
              (std::vector<std::string>{"Input", "Side Chain", "-", "(No Saved Reference Spectrums)", "-",
                                        "Save Input As Reference Spectrum"}));
    // Nothing measured yet: nothing to save, no dialog.
    panel->saveInputAsReference();
    ASSERT_NE(platform.lastMessage(), nullptr);
    EXPECT_EQ(platform.lastMessage()->text,
              "There is no input spectrum to save. Run audio through the plug-in "
              "first to build up an input spectrum.");
    EXPECT_TRUE(platform.dialogs.empty());
    // A file that is no reference spectrum is refused and named.
    EXPECT_FALSE(panel->loadReference("/nonexistent/x.spectrum"));
    EXPECT_EQ(platform.lastMessage()->text, "Unable to load reference spectrum:\n/nonexistent/x.spectrum");
    // The failed load leaves the reference type at kNoReference.
    EXPECT_EQ(panel->referenceType(), Panel::kNoReference);

    // Choosing the side chain updates the button text and checks menu item 1. cancel then returns
    // the EQ match mode to 0 and hides the panel.
    panel->setReferenceType(Panel::kSideChainReference);
    EXPECT_EQ(panel->referenceButton()->text.value(), "Side Chain");
    EXPECT_TRUE(panel->referenceMenu().items[1].checked);
    EXPECT_EQ(panel->matchButton()->opacity.value(), 128); // no data yet
    panel->cancel();
    EXPECT_EQ(w().eqMatchMode(), 0);
    EXPECT_FALSE(panel->visible.value());
}
