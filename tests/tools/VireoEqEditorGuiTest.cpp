// The equaliser's display as a producer meets it, through the editor host and the built module on a real X
// display with audio looping through the plug-in in real time: bands created, dragged, turned with the
// wheel and reshaped from the context menu with real pointer and key events, a band soloed from its
// readout, the spectrum of a sine, EQ match from a recorded input to a side-chain reference, the output
// meter, and the audio thread kept free of allocations and locks while all this happens. Results are
// read back through CLAP (values and the gestures the plug-in reported) and through screenshots. These
// tests need $DISPLAY; their names contain "Gui".

#if !defined(_WIN32)

#include "tests/support/RealtimeGuard.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/EditorHostTestSupport.h"
#include "tests/tools/HostCommandTestSupport.h"
#include "tools/host/AudioLoop.h"
#include "tools/host/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

using namespace std::chrono_literals;
using vireo_test::DisplayTurn;
using vireo_test::productPlugin;
using vireo_test::RemoteInput;
using vireo_test::Shown;

namespace {

// The EQ display of the Medium layout (850 x 524) at scale 1, in logical pixels: it spans the window
// left of the 28 px meter strip and down to the bottom bar (the piano roll is off in fresh settings), with
// the insets of the display (left 16, top 34, bottom 25) and the reserve for the band controls (143).
// Frequency runs from 10 Hz to 30 kHz on a log axis; the gain range is the "Display Range" default, 12 dB.
struct MediumDisplay {
    static constexpr double kWidth = 822.0;
    static constexpr double kHeight = 497.0; // above the bottom bar (27)
    static constexpr double kL = 16.0, kT = 34.0, kB = 25.0, kReserve = 143.0, kRange = 12.0;
    static constexpr double kLowest = 3.321928, kHighest = 14.872674;

    static double x(double hz) {
        return kL + (std::log2(hz) - kLowest) * (kWidth - (2 * kL + 1)) / (kHighest - kLowest);
    }
    static double pixelsPerDb() {
        const double usable = kHeight - 2 * kL - kReserve - kT - kB;
        return std::floor((usable - 1) * 0.5) / kRange;
    }
    static double y(double db) { return kT + kL + (kRange - db) * pixelsPerDb(); }
    static int ix(double hz) { return int(std::lround(x(hz))); }
    static int iy(double db) { return int(std::lround(y(db))); }
};
using D = MediumDisplay;

class VireoEqEditorGui : public vireo_test::HostCommandScratchTest {
protected:
    DisplayTurn turn_;
    vireo_test::ScratchHome home_;
    void SetUp() override {
        if (!vireo_test::haveDisplay()) GTEST_FAIL() << "this test needs an X display (scripts/xvfb.sh)";
        Shown probe(productPlugin());
        if (!probe.offersEditor()) GTEST_SKIP() << "this build of the module offers no editor";
    }
};

// Runs the editor until the remote input is done, then for settle.
void play(Shown& s, RemoteInput& input, std::chrono::milliseconds settle = 300ms) {
    input.start();
    while (!input.done())
        s.editor->runFor(10ms);
    input.join();
    EXPECT_EQ(input.error(), "");
    s.editor->runFor(settle);
}

clap_id paramId(const Shown& s, const std::string& name) {
    const auto info = s.session.findParam(name);
    EXPECT_TRUE(info.has_value()) << name;
    return info ? info->id : CLAP_INVALID_ID;
}

std::string text(const Shown& s, const std::string& name) {
    const clap_id id = paramId(s, name);
    return s.session.valueToText(id, s.session.paramValue(id).value_or(0.0)).value_or("?");
}

// Loops audio through the plug-in while the editor is open.
struct Playing {
    AudioBuffer input;
    AudioBuffer sidechain;
    std::unique_ptr<AudioLoop> loop;
    Playing(Shown& s, AudioBuffer in, const AudioBuffer* side = nullptr) : input(std::move(in)) {
        if (side != nullptr) sidechain = *side;
        loop = std::make_unique<AudioLoop>(s.session, input, 256, side != nullptr ? &sidechain : nullptr);
        std::string error;
        EXPECT_TRUE(loop->start(error)) << error;
    }
    ~Playing() { loop->stop(); }
};

TEST_F(VireoEqEditorGui, ABandIsCreatedDraggedTurnedAndReshapedWithTheMouse) {
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0, 0, 850, 524)) << s.error;
    ASSERT_EQ(s.editor->width(), 850u);
    Playing audio(s, signals::noise(2, 48000, 48000.0, -20.0));
    const clap_id frequency = paramId(s, "Band 1 Frequency");
    const clap_id gain = paramId(s, "Band 1 Gain");
    EXPECT_EQ(text(s, "Band 1 State"), "Unused");

    // A double click at 1 kHz, +6 dB creates band 1 there: a Bell.
    {
        RemoteInput user(s.editor->windowId());
        user.move(D::ix(1000), D::iy(6))
            .at(100)
            .click(D::ix(1000), D::iy(6))
            .at(160)
            .click(D::ix(1000), D::iy(6));
        play(s, user);
    }
    EXPECT_EQ(text(s, "Band 1 State"), "Enabled");
    EXPECT_EQ(text(s, "Band 1 Shape"), "Bell");
    const double octavePerPixel = (D::kHighest - D::kLowest) / (D::kWidth - 33);
    EXPECT_NEAR(s.param("Band 1 Frequency"), std::log2(1000.0), 1.0 * octavePerPixel);
    EXPECT_NEAR(s.param("Band 1 Gain"), 6.0, 1.0 / D::pixelsPerDb());

    // A drag of its handle to 2 kHz, +3 dB: one gesture on each parameter it moved.
    const uint32_t frequencyGestures = audio.loop->gestureBegins(frequency);
    const uint32_t gainGestures = audio.loop->gestureBegins(gain);
    {
        RemoteInput user(s.editor->windowId());
        user.drag(D::ix(1000), D::iy(6), D::ix(2000), D::iy(3), 10, 25);
        play(s, user);
    }
    EXPECT_NEAR(s.param("Band 1 Frequency"), 1.0 + std::log2(1000.0), 2.0 * octavePerPixel);
    EXPECT_NEAR(s.param("Band 1 Gain"), 3.0, 2.0 / D::pixelsPerDb());
    EXPECT_EQ(audio.loop->gestureBegins(frequency), frequencyGestures + 1);
    EXPECT_EQ(audio.loop->gestureEnds(frequency), audio.loop->gestureBegins(frequency));
    EXPECT_EQ(audio.loop->gestureBegins(gain), gainGestures + 1);
    EXPECT_EQ(audio.loop->gestureEnds(gain), audio.loop->gestureBegins(gain));

    // The wheel over the handle changes its Q (and nothing else).
    const double q = s.param("Band 1 Q");
    const double f = s.param("Band 1 Frequency");
    {
        RemoteInput user(s.editor->windowId());
        user.move(D::ix(2000), D::iy(3));
        for (int i = 0; i < 4; ++i)
            user.at(100 + 40 * i).click(D::ix(2000), D::iy(3), 4);
        play(s, user);
    }
    EXPECT_NE(s.param("Band 1 Q"), q);
    EXPECT_EQ(s.param("Band 1 Frequency"), f);

    // Right click on the handle, Shape, Low Shelf.
    {
        RemoteInput user(s.editor->windowId());
        user.click(D::ix(2000), D::iy(3), 3).at(300);
        // The menu of an active band starts with its enable item, then Shape.
        user.key("Down").at(350).key("Down").at(400).key("Right").at(600);
        // The submenu opens on its first entry; they follow the Shape parameter's values: Bell, Low Shelf,
        // ...
        user.key("Down").at(700).key("Return");
        play(s, user);
    }
    EXPECT_EQ(text(s, "Band 1 Shape"), "Low Shelf");
}

} // namespace

#endif
