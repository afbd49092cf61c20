// The EQ display over a real equaliser instance and its window, on the fake platform: creating bands
// with the mouse, drags and their gestures, Alt-clicks, rubber-band selection, display range
// auto-adjust, the context menu, copy and paste, result curve visibility and a paint of a full display.

#include "editor/EQController.h"
#include "editor/GenericPluginInterface.h"
#include "framework/UndoHistory.h"
#include "gui/Animator.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/RootControl.h"
#include "gui/UserInterface.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FakePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using editor_test::FakePlatform;
using editor_test::Instance;
using Shape = AnalogFilterPrototype::Shape;
using Strings = std::vector<std::string>;

namespace {

// Tests drive an EQController inside a real plugin window on the fake platform. The fixture sizes
// the root to 850×524 and creates the window, with NoEmbedding accepting every resize and
// declining parameter context menus. It runs the animator at 100 frames per second so that
// platform.advance moves animations forward. It then adds the controller with the indices of all
// 24 bands, pulls in every parameter, sets the display range to 12 dB with no animation and clears
// the host log. The helpers put bands straight onto the model and feed mouse events. Tests read
// the results from the controller, the plugin's plain values, the host log and the fake platform's
// clipboard, menus and messages.
struct NoEmbedding : GenericPluginInterface::InterfaceListener {
    bool requestResize(int, int) override { return true; }
    bool showParameterContextMenu(int, float, float) override { return false; }
};

// The seven indices fill BandParameters in declaration order, so this list has to keep the order
// in which that struct declares its fields.
std::array<EQController::BandParameters, 24> bandIndices() {
    std::array<EQController::BandParameters, 24> out{};
    for (int b = 0; b < 24; ++b) {
        auto at = [b](VireoParameters::BandParameter p) { return VireoParameters::bandParameterIndex(b, p); };
        out[size_t(b)] = {at(VireoParameters::kBandFrequency), at(VireoParameters::kBandGain),
                          at(VireoParameters::kBandQ),         at(VireoParameters::kBandShape),
                          at(VireoParameters::kBandSlope),     at(VireoParameters::kBandStereoPlacement),
                          at(VireoParameters::kBandState)};
    }
    return out;
}

struct EQDisplay_ : ::testing::Test {
    EQDisplay_() {
        // The root gets its size before the window is built on it, and the controller is then
        // given the same bounds.
        ui.root().setSize(850.0f, 524.0f);
        window = createPluginInterface(*instance.plugin, ui, &embedding);
        ui.animator().frameRate.assign(100);
        ui.animator().running.assign(true);
        eq = ui.root().create<EQController>(*window, bandIndices());
        eq->setBounds(0, 0, 850, 524);
        // -1 makes the controller read every parameter once. setDisplayRangeNow jumps straight to
        // the 12 dB range instead of animating there.
        eq->parameterChanged(-1);
        eq->setDisplayRangeNow(12.0f);
        eq->updateCurves();
        instance.host.calls.clear();
    }
    // The window is closed before it is released.
    ~EQDisplay_() override {
        if (window) window->close();
        window.reset();
    }
    float plain(int band, VireoParameters::BandParameter p) const {
        return instance.plain(Instance::band(band, p));
    }
    // Writes the model first and then tells the controller, as the window does when the model
    // announces a change.
    void set(int band, VireoParameters::BandParameter p, float v) {
        instance.plugin->parameterAt(Instance::band(band, p))->setPlain(v, 0);
        eq->parameterChanged(Instance::band(band, p));
    }
    // A band put in place directly on the model (not an edit).
    void band(int b, Shape shape, float hz, float gain, int placement = EQBandCurve::kStereo) {
        set(b, VireoParameters::kBandShape, float(EQBandCurve::listIndexOf(shape)));
        set(b, VireoParameters::kBandFrequency, std::log2(hz));
        set(b, VireoParameters::kBandGain, gain);
        set(b, VireoParameters::kBandStereoPlacement, float(placement));
        set(b, VireoParameters::kBandState, EQBandCurve::kEnabled);
        // The frequency parameter holds log2 of the frequency in Hz: 1000 Hz is stored as about
        // 9.965784. The curves are rebuilt once, after all five values are in place.
        eq->updateCurves();
    }
    gui::Point handle(int b) { return eq->handlePoint(b); }
    void press(gui::Point p, int flags = 0) { eq->mouseDown(gui::Control::kLeftButton, p, flags); }
    // Every move carries the left-button-down flag, so these moves always act as a drag with the
    // button held.
    void move(gui::Point p, int flags = 0) { eq->mouseMoved(p, flags | gui::Control::kLeftButtonDown); }
    void release(gui::Point p, int flags = 0) { eq->mouseUp(gui::Control::kLeftButton, p, flags); }
    // The drag passes through its midpoint, so every drag reaches the controller as two moves.
    void drag(gui::Point from, gui::Point to, int flags = 0) {
        press(from, flags);
        move({(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f}, flags);
        move(to, flags);
        release(to, flags);
    }
    // Only the second press carries kDoubleClick; the first press and release come through as a
    // plain click.
    void doubleClick(gui::Point p, int flags = 0) {
        press(p, flags);
        release(p, flags);
        press(p, flags | gui::Control::kDoubleClick);
        release(p, flags);
    }
    int inUse() const {
        int n = 0;
        for (int b = 0; b < 24; ++b)
            n += eq->curve(b).inUse() ? 1 : 0;
        return n;
    }
    // The pixel row of 0 dB at the current display range.
    float y0() const { return eq->geometry().yForGain(0.0f); }

    Instance instance;
    FakePlatform platform;
    gui::UserInterface ui{platform, platform.clock()};
    NoEmbedding embedding;
    std::unique_ptr<GenericPluginInterface> window;
    EQController* eq = nullptr;
};

} // namespace

TEST_F(EQDisplay_, DoubleClicksCreateBandsByPosition) {
    struct Case {
        float fx, fy; // fractions of the width and height (fy < 0: the +6 dB row)
        Shape shape;
        float q;
    };
    const Case cases[] = {
        {0.05f, 0.5f, Shape::LowCut, 1.0f},
        {0.12f, 0.5f, Shape::LowShelf, 0.3f},
        {0.5f, 0.9f, Shape::Notch, 5.0f},
        {0.4f, -1.0f, Shape::Bell, 1.0f},
    };
    // Each double-click takes the next unused slot, so the cases fill bands 0 to 3 in turn. Only
    // the newest band stays selected and active.
    int expectedBand = 0;
    for (const Case& c : cases) {
        // For the fourth case, a negative fy puts the click on the +6 dB row, so that Bell is
        // created with 6 dB of gain.
        const gui::Point p{c.fx * 850.0f, c.fy < 0 ? eq->geometry().yForGain(6.0f) : c.fy * 524.0f};
        doubleClick(p);
        const EQBandCurve& b = eq->curve(expectedBand);
        ASSERT_TRUE(b.enabled()) << c.fx;
        EXPECT_EQ(b.shape(), c.shape) << c.fx;
        EXPECT_NEAR(b.q(), c.q, 0.01f) << c.fx;
        EXPECT_EQ(eq->activeBand.value(), expectedBand);
        EXPECT_TRUE(eq->bandSelected(expectedBand));
        for (int o = 0; o < expectedBand; ++o)
            EXPECT_FALSE(eq->bandSelected(o));
        ++expectedBand;
    }
    EXPECT_NEAR(eq->curve(3).gain(), 6.0f, 0.01f);
    // The new band's state parameter reads 1.
    EXPECT_EQ(plain(3, VireoParameters::kBandState), 1.0f);
}

TEST_F(EQDisplay_, DragsMovePastFourPixelsInOneGestureAndOneUndoStep) {
    band(0, Shape::Bell, 1000.0f, 0.0f);
    const gui::Point h = handle(0);
    const float f0 = plain(0, VireoParameters::kBandFrequency);
    const int undoBefore = instance.plugin->undoHistory().undoCount();
    instance.host.calls.clear();
    // A move of 4 pixels on each axis stays below the drag threshold: nothing changes and the host
    // hears nothing.
    drag(h, {h.x + 4.0f, h.y - 4.0f});
    EXPECT_EQ(plain(0, VireoParameters::kBandFrequency), f0);
    EXPECT_EQ(plain(0, VireoParameters::kBandGain), 0.0f);
    EXPECT_TRUE(instance.host.calls.empty());

    // 20 pixels right and 36 pixels up. The frequency rises by 20 / pixelsPerOctave octaves, and
    // the gain rises from 0 by 36 / pixelsPerDb dB.
    drag(h, {h.x + 20.0f, h.y - 36.0f});
    const float ppo = eq->pixelsPerOctave(), ppd = eq->pixelsPerDb();
    EXPECT_NEAR(plain(0, VireoParameters::kBandFrequency), f0 + 20.0f / ppo, 1e-4);
    EXPECT_NEAR(plain(0, VireoParameters::kBandGain), 36.0f / ppd, 1e-3);
    const int freq = Instance::band(0, VireoParameters::kBandFrequency);
    const int gain = Instance::band(0, VireoParameters::kBandGain);
    for (int index : {freq, gain}) {
        const Strings calls = instance.host.about(index);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front(), "begin " + std::to_string(index));
        EXPECT_EQ(calls.back(), "end " + std::to_string(index));
        // Exactly one begin for each parameter across the whole drag, even though it came in as
        // two moves.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin " + std::to_string(index)), 1);
    }
    // Frequency and gain changed together, yet the drag records a single undo step.
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), undoBefore + 1);

    // Five pixels is a drag.
    const gui::Point h1 = handle(0);
    const float f5 = plain(0, VireoParameters::kBandFrequency);
    drag(h1, {h1.x + 5.0f, h1.y});
    EXPECT_NEAR(plain(0, VireoParameters::kBandFrequency), f5 + 5.0f / ppo, 1e-4);

    // Shift: a tenth of the movement.
    const gui::Point h2 = handle(0);
    const float f1 = plain(0, VireoParameters::kBandFrequency);
    // With Shift, 50 pixels count as 5, so the frequency moves as far as the unshifted 5-pixel
    // drag above.
    drag(h2, {h2.x + 50.0f, h2.y}, gui::Control::kShift);
    EXPECT_NEAR(plain(0, VireoParameters::kBandFrequency), f1 + 5.0f / ppo, 1e-4);
}

TEST_F(EQDisplay_, AltClickTogglesEnabledAndDisabledButNeverUnused) {
    band(0, Shape::Bell, 1000.0f, 3.0f);
    const int state = Instance::band(0, VireoParameters::kBandState);
    instance.host.calls.clear();
    // The band starts enabled at state 1. Each Alt-click flips it, giving 0, 1, 0, 1, and never
    // the unused state.
    for (float expected : {0.0f, 1.0f, 0.0f, 1.0f}) {
        press(handle(0), gui::Control::kAlt);
        release(handle(0), gui::Control::kAlt);
        EXPECT_EQ(instance.plain(state), expected);
    }
    // The toggle reaches the host inside a gesture of its own.
    EXPECT_EQ(instance.host.about(state).front(), "begin " + std::to_string(state));
}

TEST_F(EQDisplay_, ShiftRubberBandTogglesRelativeToTheSelectionAtThePress) {
    band(0, Shape::Bell, 200.0f, 0.0f);
    band(1, Shape::Bell, 400.0f, 0.0f);
    band(2, Shape::Bell, 3000.0f, 0.0f);
    // The selection at the press is {0, 2}. The rectangle covers bands 0 and 1, so Shift flips
    // each of them against that snapshot and leaves band 2 as it was.
    eq->setBandSelected(0, true);
    eq->setBandSelected(2, true);
    // A rectangle around bands 0 and 1 with Shift: 0 flips off, 1 flips on, 2 stays.
    const gui::Point a = handle(0), b = handle(1);
    // The rectangle reaches 8 pixels to the side of each handle and 30 pixels above and below, so
    // only handles 0 and 1 lie inside it.
    drag({a.x - 8.0f, a.y - 30.0f}, {b.x + 8.0f, b.y + 30.0f}, gui::Control::kShift);
    EXPECT_FALSE(eq->bandSelected(0));
    EXPECT_TRUE(eq->bandSelected(1));
    EXPECT_TRUE(eq->bandSelected(2));
    // Without Shift the snapshot is empty: only what lies inside.
    drag({a.x - 8.0f, a.y - 30.0f}, {b.x + 8.0f, b.y + 30.0f});
    EXPECT_TRUE(eq->bandSelected(0));
    EXPECT_TRUE(eq->bandSelected(1));
    EXPECT_FALSE(eq->bandSelected(2));
}

TEST_F(EQDisplay_, AutoAdjustStepsTheDisplayRangeUpAndBack) {
    const int range = VireoParameters::kDisplayRange;
    ASSERT_EQ(instance.plain(range), 2.0f); // 12 dB
    eq->setDisplayRangeNow(12.0f);
    eq->autoAdjustDisplayRange.assign(true);
    band(0, Shape::Bell, 1000.0f, 0.0f);
    const gui::Point h = handle(0);
    const float ppd = eq->pixelsPerDb();
    press(h);
    // The first move passes the drag threshold. The second puts the handle 14 dB above 0, past the
    // 12 dB range, which steps the range parameter up to 3.
    move({h.x, h.y - 10.0f});
    move({h.x, h.y - 14.0f * ppd});
    EXPECT_EQ(instance.plain(range), 3.0f); // 30 dB
    // 400 ms at 100 frames per second lets the range animation finish before the next move.
    platform.advance(400);                  // the range animation ends
    EXPECT_FALSE(eq->displayRangeAnimating());
    move({h.x, h.y - 14.0f * ppd - 1.0f}); // still above 12: stays
    EXPECT_EQ(instance.plain(range), 3.0f);
    const float ppd30 = eq->pixelsPerDb();
    // The drag ends 8 dB up at the wider scale. With the gain back under 12 dB, the range has
    // returned to 12 dB (plain 2) by the time of the release.
    move({h.x, h.y - 8.0f * ppd30});
    release({h.x, h.y - 8.0f * ppd30});
    EXPECT_LT(plain(0, VireoParameters::kBandGain), 12.0f);
    EXPECT_EQ(instance.plain(range), 2.0f);
}

TEST_F(EQDisplay_, ContextMenuOnEmptySpaceActsOnAllBands) {
    auto shownTexts = [this] {
        Strings out;
        for (const auto& item : eq->contextMenu().items())
            if (item->visible.value()) out.push_back(item->text.value());
        return out;
    };
    // A point with no band near it gives the menu for all bands; menusShown counts the menus the
    // platform opened.
    eq->openContextMenu({400.0f, 100.0f});
    EXPECT_EQ(platform.menusShown, 1);
    EXPECT_EQ(shownTexts(), (Strings{"Select All", "-", "Cut", "Copy", "Paste", "-", "Delete All"}));
    band(0, Shape::Bell, 1000.0f, 3.0f);
    eq->openContextMenu({400.0f, 100.0f});
    // With a band in use, "Disable All" and a separator appear as well.
    EXPECT_EQ(shownTexts(),
              (Strings{"Select All", "-", "Disable All", "-", "Cut", "Copy", "Paste", "-", "Delete All"}));
    // The clipboard holds no band record yet, so Paste is disabled.
    EXPECT_FALSE(eq->menuItem(EQController::kPaste).enabled.value());
    // On a band: its own menu with the submenus.
    eq->gainQInteractionToggled.addFunction([](void*) {});
    // Opening the menu on a handle makes that band active and shows the single-band menu.
    eq->openContextMenu(handle(0));
    EXPECT_EQ(eq->activeBand.value(), 0);
    EXPECT_EQ(shownTexts(),
              (Strings{"Disable", "-", "Shape", "Slope", "Stereo Placement", "Gain-Q Interaction", "-", "Cut",
                       "Copy", "Paste", "-", "Split", "Delete"}));
    // Choosing from a submenu sets the selected bands.
    platform.menuChoice = "Shape/Notch";
    eq->openContextMenu(handle(0));
    EXPECT_EQ(eq->curve(0).shape(), Shape::Notch);
}

TEST_F(EQDisplay_, CopyAndPasteBandRecords) {
    band(0, Shape::Bell, 1000.0f, 4.0f);
    band(1, Shape::HighShelf, 8000.0f, -3.0f, EQBandCurve::kLeft);
    eq->activeBand.assign(-1);
    eq->copyBands(); // no active band: all bands in use
    EXPECT_TRUE(eq->clipboardHoldsBands());
    // No selection: copies are added into free slots, moved clear of the originals.
    eq->pasteBands();
    ASSERT_EQ(inUse(), 4);
    EXPECT_EQ(eq->curve(2).shape(), Shape::Bell);
    EXPECT_NEAR(eq->curve(2).gain(), 4.0f, 1e-4);
    EXPECT_EQ(eq->curve(3).shape(), Shape::HighShelf);
    EXPECT_EQ(eq->curve(3).placement(), EQBandCurve::kLeft);
    const float offset = eq->curve(2).frequency() - eq->curve(0).frequency();
    EXPECT_GT(offset, 0.0f);
    // The shift is a whole number of quarter octaves, for example 0.25 or 0.5.
    EXPECT_NEAR(std::fmod(offset, 0.25f), 0.0f, 1e-4);
    EXPECT_TRUE(eq->bandSelected(2) && eq->bandSelected(3) && !eq->bandSelected(0));

    // One band selected: the paste replaces it.
    eq->activeBand.assign(0);
    eq->selectOnly(0);
    platform.clipboard = "";
    eq->copyBands(); // band 0 alone
    eq->activeBand.assign(1);
    eq->selectOnly(1);
    // Band 1 alone is selected, so the paste replaces it with band 0's Bell and the number of
    // bands in use stays at 4.
    eq->pasteBands();
    EXPECT_EQ(inUse(), 4);
    EXPECT_EQ(eq->curve(1).shape(), Shape::Bell);

    // Garbage: Paste is disabled; a broken record shows a message and changes no band.
    platform.clipboard = "hello";
    EXPECT_FALSE(eq->clipboardHoldsBands());
    // The header makes the text count as band data, but the unknown parameter name makes the paste
    // fail with a message that quotes it.
    platform.clipboard = std::string("[") + EQController::kBandRecordName +
                         "]\nSignature=MVe2\nVersion=2\n\n[Parameters]\nNo Such Thing=1\n";
    EXPECT_TRUE(eq->clipboardHoldsBands());
    // A selected band stays when the paste fails.
    eq->activeBand.assign(0);
    eq->selectOnly(0);
    const int before = inUse();
    std::vector<float> values;
    for (int b = 0; b < 24; ++b)
        values.push_back(eq->curve(b).frequency());
    eq->pasteBands();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_NE(platform.messages[0].text.find("No Such Thing"), std::string::npos);
    EXPECT_EQ(inUse(), before);
    // No band in use has moved: each frequency matches the one taken before the failed paste.
    for (int b = 0; b < before; ++b)
        EXPECT_EQ(eq->curve(b).frequency(), values[size_t(b)]);
    EXPECT_TRUE(eq->curve(0).inUse());
    // Text that is no band data: nothing happens at all.
    platform.clipboard = "hello";
    // Plain text is not band data, so no message is added and no band changes.
    eq->pasteBands();
    EXPECT_EQ(inUse(), before);
    EXPECT_EQ(platform.messages.size(), 1u);

    // A full set of bands and nothing selected: no slot is free, so nothing is pasted and no band changes.
    eq->activeBand.assign(0);
    eq->selectOnly(0);
    eq->copyBands();
    for (int b = 0; b < 24; ++b)
        if (!eq->curve(b).inUse()) band(b, Shape::Bell, 100.0f * float(b + 1), 1.0f);
    eq->activeBand.assign(-1);
    for (int b = 0; b < 24; ++b)
        eq->setBandSelected(b, false);
    values.clear();
    for (int b = 0; b < 24; ++b)
        values.push_back(eq->curve(b).frequency());
    // No band is active or selected and no slot is free, so the paste adds nothing, changes
    // nothing and shows no message.
    eq->pasteBands();
    EXPECT_EQ(inUse(), 24);
    for (int b = 0; b < 24; ++b)
        EXPECT_EQ(eq->curve(b).frequency(), values[size_t(b)]) << b;
    EXPECT_EQ(platform.messages.size(), 1u);
}

TEST_F(EQDisplay_, ResultCurveVisibilityFollowsPlacementAndChannelCount) {
    band(0, Shape::Bell, 1000.0f, 6.0f);
    // While every band is stereo, result curve 2 is fully visible and curve 0 is hidden.
    EXPECT_EQ(eq->resultCurve(2).visibility, 255);
    EXPECT_EQ(eq->resultCurve(0).visibility, 0);
    set(0, VireoParameters::kBandStereoPlacement, EQBandCurve::kLeft);
    // After 200 ms the fade is only part way, and by 500 ms it is complete. A left-placed band
    // shows curves 0 and 1 and hides curve 2.
    platform.advance(200);
    EXPECT_GT(eq->resultCurve(0).visibility, 0);
    EXPECT_LT(eq->resultCurve(0).visibility, 255);
    platform.advance(300);
    EXPECT_EQ(eq->resultCurve(0).visibility, 255);
    EXPECT_EQ(eq->resultCurve(1).visibility, 255);
    EXPECT_EQ(eq->resultCurve(2).visibility, 0);
    // With one channel, only curve 2 is shown, whatever the placement.
    eq->setChannelCount(1);
    platform.advance(500);
    EXPECT_EQ(eq->resultCurve(0).visibility, 0);
    EXPECT_EQ(eq->resultCurve(1).visibility, 0);
    EXPECT_EQ(eq->resultCurve(2).visibility, 255);
    // Without measurements the EQ match difference is flat, one value per column.
    const std::vector<float> difference = eq->eqMatchDifference();
    // With no measurements, the difference has 854 entries, every one of them zero.
    EXPECT_EQ(difference.size(), 854u);
    EXPECT_TRUE(std::all_of(difference.begin(), difference.end(), [](float v) { return v == 0.0f; }));
    // With Bypass the sums are flat.
    instance.plugin->parameterAt(VireoParameters::kBypass)->setPlain(1.0f, 0);
    eq->parameterChanged(VireoParameters::kBypass);
    eq->updateCurves();
    for (float v : eq->resultCurve(2).response())
        EXPECT_EQ(v, 0.0f);
}

TEST_F(EQDisplay_, PaintsAFullDisplayAtBothScales) {
    // Shapes cycle through Bell, LowCut and HighShelf. Frequencies run from 40 to 960 Hz, gains
    // from -3 to 3 dB, and every fourth band is placed left.
    for (int b = 0; b < 24; ++b)
        band(b,
             b % 3 == 0   ? Shape::Bell
             : b % 3 == 1 ? Shape::LowCut
                          : Shape::HighShelf,
             40.0f * float(b + 1), float(b % 7) - 3.0f,
             b % 4 == 0 ? EQBandCurve::kLeft : EQBandCurve::kStereo);
    eq->selectAll();
    for (float scale : {1.0f, 2.0f}) {
        // At scale 2 the bitmap is 1700×1048, and the canvas maps the 850×524 layout onto it.
        gui::Bitmap target(int(850 * scale), int(524 * scale));
        gui::Canvas canvas(target, scale);
        eq->paint(canvas);
        int drawn = 0;
        for (std::uint32_t px : target.pixels())
            drawn += px != 0 ? 1 : 0;
        // The paint counts as a full display when more than 1000 pixels are non-zero.
        EXPECT_GT(drawn, 1000) << scale;
    }
}

TEST_F(EQDisplay_, PreviousAndNextStepThroughTheBandsInFrequencyOrderAndWrap) {
    band(0, Shape::Bell, 1000.0f, 4.0f);
    band(1, Shape::Bell, 200.0f, 4.0f);
    band(2, Shape::Bell, 5000.0f, 4.0f);
    eq->activeBand.assign(-1);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        // Stepping follows frequency rather than slot order: 200 Hz (band 1), 1000 Hz (band 0),
        // 5000 Hz (band 2), then back to band 1.
        eq->selectNext();
        seen.push_back(eq->activeBand.value());
        EXPECT_TRUE(eq->bandSelected(seen.back()));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 2, 1})) << "from the lowest, wrapping after the highest";
    // From band 1, the lowest, previous wraps round to band 2, the highest.
    eq->selectPrevious();
    EXPECT_EQ(eq->activeBand.value(), 2);
    EXPECT_FALSE(eq->bandSelected(1)) << "the stepped-to band is selected alone";
    eq->activeBand.assign(-1);
    eq->selectPrevious();
    EXPECT_EQ(eq->activeBand.value(), 2) << "without an active band, previous starts from the highest";
}

TEST_F(EQDisplay_, HandlesOfBandsTheHostAutomatesCarryARingInItsColour) {
    // (Off the grid lines of 1, 2, 3, 4 kHz.)
    band(0, Shape::Bell, 1500.0f, 4.0f);
    band(1, Shape::Bell, 3500.0f, -4.0f);
    // The most opaque pixel of the automation's green straight below a handle, just outside its disc
    // (where the ring lies and no curve does).
    auto ring = [&](int b) {
        gui::Bitmap target(850, 524);
        gui::Canvas canvas(target, 1.0f);
        eq->paint(canvas);
        const gui::Point h = handle(b);
        int strongest = 0;
        // Samples the column 6 to 10 pixels below the handle's centre. A pixel counts as green
        // when g exceeds both r and b by more than 60, and the strongest such alpha is kept.
        for (int dy = 6; dy <= 10; ++dy) {
            const gui::Color c = target.colorAt(int(std::lround(h.x)), int(std::lround(h.y)) + dy);
            if (c.g > c.r + 60 && c.g > c.b + 60) strongest = std::max(strongest, int(c.a));
        }
        return strongest;
    };
    const int frequency = Instance::band(1, VireoParameters::kBandFrequency);
    EXPECT_EQ(ring(1), 0) << "nothing while the host says nothing";
    // The host reports playing automation on band 1's frequency parameter.
    instance.plugin->setParameterAutomation(frequency, GenericPlugin::kAutomationPlaying, std::nullopt);
    EXPECT_GT(ring(1), 150) << "the playing automation's green";
    EXPECT_EQ(ring(0), 0) << "the other band is unmarked";
    instance.plugin->setParameterAutomation(frequency, GenericPlugin::kAutomationNone, std::nullopt);
    EXPECT_EQ(ring(1), 0) << "the mark goes with the automation";
}

TEST_F(EQDisplay_, HoverShowsTheReadoutAndItsSoloButtonSolos) {
    band(0, Shape::Bell, 1000.0f, 4.0f);
    const gui::Point h = handle(0);
    // 3 pixels to the right of the handle is close enough to hover band 0.
    eq->mouseMoved({h.x + 3.0f, h.y}, 0);
    EXPECT_EQ(eq->hoveredBand(), 0);
    EQController::EQParameterValueDisplay& readout = eq->readout();
    EXPECT_EQ(readout.band(), 0);
    const Strings lines = readout.lineTexts();
    // A Bell shows three lines, the third beginning with "Q: ". The readout sits to the right of
    // the handle.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("Q: ", 0), 0u);
    EXPECT_GT(readout.left(), h.x);
    // A Low Cut at 6 dB/oct has neither gain nor Q: one line.
    set(0, VireoParameters::kBandShape, float(EQBandCurve::listIndexOf(Shape::LowCut)));
    set(0, VireoParameters::kBandSlope, 0.0f);
    EXPECT_EQ(readout.lineTexts().size(), 1u);
    EXPECT_EQ(EQParameterValueDisplay::noteName(440.0f), "A4");

    // Ctrl-click on the frequency line resets the frequency.
    set(0, VireoParameters::kBandShape, 0.0f);
    // A Ctrl-click at this point of the readout lands on the frequency line. The frequency goes
    // back to log2(1000), about 9.965784.
    readout.mouseDown(gui::Control::kLeftButton, {10.0f, 5.0f}, gui::Control::kCtrl);
    EXPECT_NEAR(plain(0, VireoParameters::kBandFrequency), 9.965784f, 1e-4);

    // Solo: held, the band plays alone; dragging up raises the solo gain; released, back to normal.
    EQParameterValueDisplay::SoloButton& solo = readout.soloButton();
    // Holding the solo button sets SoloBand to band 0, with a solo gain of 0.
    solo.mouseDown(gui::Control::kLeftButton, {5.0f, 5.0f}, 0);
    EXPECT_EQ(instance.plain(VireoParameters::kSoloBand), 0.0f);
    EXPECT_EQ(instance.plain(VireoParameters::kSoloGain), 0.0f);
    // 50 pixels upward give a solo gain of 5 dB, 0.1 dB per pixel. The band's own gain stays at 4.
    solo.mouseMoved({5.0f, -45.0f}, gui::Control::kLeftButtonDown);
    EXPECT_NEAR(instance.plain(VireoParameters::kSoloGain), 5.0f, 1e-4);
    EXPECT_NEAR(plain(0, VireoParameters::kBandGain), 4.0f, 1e-4);
    // Releasing sets SoloBand back to -1, so no band is soloed.
    solo.mouseUp(gui::Control::kLeftButton, {5.0f, -45.0f}, 0);
    EXPECT_EQ(instance.plain(VireoParameters::kSoloBand), -1.0f);
    EXPECT_EQ(eq->soloedBand(), -1);
}

TEST_F(EQDisplay_, WheelChangesQOrGainInOneGestureAndGainQInteractionFollows) {
    band(0, Shape::Bell, 1000.0f, 4.0f);
    const gui::Point h = handle(0);
    const int q = Instance::band(0, VireoParameters::kBandQ),
              gain = Instance::band(0, VireoParameters::kBandGain);
    const float q0 = instance.plain(q);
    instance.host.calls.clear();
    // The wheel is taken over the handle. The whole begin, move, move, end sequence is one gesture
    // on Q: one begin and one end.
    ASSERT_TRUE(eq->wheel(gui::Control::kWheelBegin, gui::Control::kAxisY, h, 0, {}, {}));
    eq->wheel(gui::Control::kWheelMove, gui::Control::kAxisY, h, 0, {0.0f, 0.05f}, {});
    eq->wheel(gui::Control::kWheelMove, gui::Control::kAxisY, h, 0, {0.0f, 0.05f}, {});
    eq->wheel(gui::Control::kWheelEnd, gui::Control::kAxisY, h, 0, {}, {});
    // A Bell with gain >= 0 turns the other way: Q goes down by 2 × 0.1 in plain units.
    EXPECT_NEAR(instance.plain(q), q0 - 0.2f, 1e-4);
    EXPECT_EQ(instance.host.about(q).front(), "begin " + std::to_string(q));
    EXPECT_EQ(std::count(instance.host.calls.begin(), instance.host.calls.end(), "end " + std::to_string(q)),
              1);
    // Ctrl: the gain, by the display range per unit.
    eq->wheel(gui::Control::kWheelBegin, gui::Control::kAxisY, h, gui::Control::kCtrl, {}, {});
    // With Ctrl, a delta of -0.1 raises the gain by 0.1 × the 12 dB range, so by 1.2 dB from 4 to
    // 5.2.
    eq->wheel(gui::Control::kWheelMove, gui::Control::kAxisY, h, gui::Control::kCtrl, {0.0f, -0.1f}, {});
    eq->wheel(gui::Control::kWheelEnd, gui::Control::kAxisY, h, gui::Control::kCtrl, {}, {});
    EXPECT_NEAR(instance.plain(gain), 4.0f + 1.2f, 1e-4);
    // Away from every band the wheel is not taken.
    EXPECT_FALSE(
        eq->wheel(gui::Control::kWheelBegin, gui::Control::kAxisY, {h.x + 300.0f, 60.0f}, 0, {}, {}));

    // Gain-Q interaction: raising a Bell's gain narrows it.
    set(0, VireoParameters::kBandGain, 0.0f);
    set(0, VireoParameters::kBandQ, 0.5f);
    eq->gainQInteraction.assign(true);
    const gui::Point h0 = handle(0);
    drag(h0, {h0.x, eq->geometry().yForGain(12.0f)});
    EXPECT_NEAR(instance.plain(gain), 12.0f, 0.01f);
    // Raising the gain from 0 to 12 dB with Q at 0.5 gives a Q of 0.5 + 0.125 × 0.4^1.3, about
    // 0.538.
    EXPECT_NEAR(instance.plain(q), 0.5f + 0.125f * std::pow(0.4f, 1.3f), 1e-3);
}

TEST_F(EQDisplay_, SpectrumGrabArmsOverTheSpectrumAndTurnsOffAwayOrNearBands) {
    band(0, Shape::Bell, 1000.0f, 0.0f);
    int announced = 0;
    eq->spectrumGrabModeChanged.addFunction([&](void*) { ++announced; });
    const gui::Point rest{200.0f, 120.0f}; // over the spectrum, away from bands and curves
    // Hovering over the spectrum arms the grab. After 1000 ms it becomes active and is announced
    // once, and result curve 2's line width target becomes 1.
    eq->mouseMoved(rest, 0);
    EXPECT_EQ(eq->spectrumGrabMode(), EQController::kGrabArmed);
    platform.advance(1000);
    EXPECT_EQ(eq->spectrumGrabMode(), EQController::kGrabActive);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(eq->resultCurve(2).lineWidthTarget, 1.0f);
    eq->mouseMoved({rest.x + 30.0f, rest.y}, 0); // within 50 px: stays
    EXPECT_EQ(eq->spectrumGrabMode(), EQController::kGrabActive);
    // 60 pixels from where the grab armed is past the 50-pixel limit, so the grab turns off and is
    // announced a second time.
    eq->mouseMoved({rest.x + 60.0f, rest.y}, 0);
    EXPECT_EQ(eq->spectrumGrabMode(), EQController::kGrabOff);
    EXPECT_EQ(announced, 2);
    // Not while it is switched off.
    instance.plugin->parameterAt(VireoParameters::kSpectrumGrab)->setPlain(0.0f, 0);
    // With the SpectrumGrab parameter off, the same hover and wait leave the mode off.
    eq->parameterChanged(VireoParameters::kSpectrumGrab);
    eq->mouseMoved(rest, 0);
    platform.advance(1000);
    EXPECT_EQ(eq->spectrumGrabMode(), EQController::kGrabOff);
}

TEST_F(EQDisplay_, DraggingFromTheResultCurveCreatesABandAndDragsIt) {
    const int undoBefore = instance.plugin->undoHistory().undoCount();
    // 3 pixels below the 0 dB row lies on the flat result curve, so the press records
    // kPressedEmpty and creates no band yet.
    const gui::Point p{400.0f, y0() + 3.0f};
    press(p);
    EXPECT_EQ(eq->dragMode(), EQController::kPressedEmpty);
    // Moving 30 pixels up starts a drag, which creates a Bell in slot 0 and drags it to the
    // release point.
    move({p.x, p.y - 30.0f});
    EXPECT_EQ(eq->dragMode(), EQController::kDragging);
    move({p.x + 10.0f, p.y - 60.0f});
    release({p.x + 10.0f, p.y - 60.0f});
    ASSERT_EQ(inUse(), 1);
    const EQBandCurve& b = eq->curve(0);
    EXPECT_EQ(b.shape(), Shape::Bell);
    EXPECT_EQ(eq->activeBand.value(), 0);
    EXPECT_TRUE(eq->bandSelected(0));
    // The gain equals the 60 pixels climbed, divided by pixelsPerDb. The frequency is the octave
    // at the release column, and the whole creation is one undo step.
    EXPECT_NEAR(b.gain(), 60.0f / eq->pixelsPerDb(), 0.01f);
    EXPECT_NEAR(b.frequency(), eq->octaveForX(p.x + 10.0f), 1e-3);
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), undoBefore + 1);
    // Away from the curve the same drag is a selection rectangle and creates nothing.
    press({400.0f, 100.0f});
    move({430.0f, 140.0f});
    EXPECT_EQ(eq->dragMode(), EQController::kSelectionRectangle);
    release({430.0f, 140.0f});
    EXPECT_EQ(inUse(), 1);
}
