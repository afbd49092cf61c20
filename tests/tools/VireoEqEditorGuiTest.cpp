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
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using vireo_test::DisplayTurn;
using vireo_test::pixelsChanged;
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

// Creates band 1 (a Bell) at a point by a double click.
void createBand(Shown& s, int x, int y) {
    RemoteInput user(s.editor->windowId());
    user.move(x, y).at(100).click(x, y).at(140).click(x, y);
    play(s, user);
}

TEST_F(VireoEqEditorGui, HoldingTheReadoutsSoloButtonPlaysTheBandAlone) {
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0, 0, 850, 524)) << s.error;
    Playing audio(s, signals::noise(2, 48000, 48000.0, -20.0));
    const int hx = D::ix(1000), hy = D::iy(6);
    createBand(s, hx, hy);
    ASSERT_EQ(text(s, "Band 1 State"), "Enabled");
    EXPECT_EQ(s.param("Solo Band"), -1.0);

    // The readout of the hovered band sits right of its handle, three lines high, its solo button at the
    // right end of its first line.
    const int soloX = hx + 14 + 118 - 12, soloY = int(std::lround(D::y(6) - (3 * 15 + 6) / 2.0)) + 11;
    {
        RemoteInput user(s.editor->windowId());
        user.move(hx, hy).at(500).move(soloX, soloY).at(800).press(soloX, soloY);
        // Dragging up while holding raises the soloed band's level by a tenth of a dB per pixel.
        user.at(900).move(soloX, soloY - 10).at(1000).move(soloX, soloY - 20);
        play(s, user);
    }
    EXPECT_EQ(s.param("Solo Band"), 0.0) << "band 1 plays alone while the button is held";
    EXPECT_NEAR(s.param("Solo Gain"), 2.0, 0.15);
    {
        RemoteInput user(s.editor->windowId());
        user.release();
        play(s, user);
    }
    EXPECT_EQ(s.param("Solo Band"), -1.0);
    EXPECT_NEAR(s.param("Band 1 Gain"), 6.0, 1.0 / D::pixelsPerDb()) << "the band itself keeps its gain";
}

// The pixels that changed between two captures: per column of [x0, x1), the topmost changed row between
// rows y0 and y1 (y1 when none changed).
std::vector<int> topmostChanges(const Screenshot& a, const Screenshot& b, int x0, int x1, int y0, int y1) {
    std::vector<int> top;
    for (int x = x0; x < x1; ++x) {
        int y = y0;
        while (y < y1 && a.at(uint32_t(x), uint32_t(y)) == b.at(uint32_t(x), uint32_t(y)))
            ++y;
        top.push_back(y);
    }
    return top;
}

TEST_F(VireoEqEditorGui, ASineShowsItsSpectrumPeakAtItsFrequencyAndItsLevelOnTheMeter) {
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0, 0, 850, 524)) << s.error;
    ASSERT_TRUE(s.editor->movePointer(900, 10, s.error)) << s.error;
    s.editor->runFor(400ms);
    Screenshot silent;
    ASSERT_TRUE(s.editor->capture(silent, s.error)) << s.error;

    Playing audio(s, signals::sine(2, 48000, 48000.0, 1000.0, -12.0));
    s.editor->runFor(1500ms);
    Screenshot playing;
    ASSERT_TRUE(s.editor->capture(playing, s.error)) << s.error;

    // The spectrum rises highest at the column of 1 kHz (the middle of its flat top, which is as wide as
    // the analyser's bin there), at the rate the host activated after the editor opened.
    const int x0 = D::ix(200), x1 = D::ix(5000);
    const std::vector<int> top = topmostChanges(silent, playing, x0, x1, 40, 480);
    const int highest = *std::min_element(top.begin(), top.end());
    ASSERT_LT(highest, 480) << "no spectrum was drawn";
    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < top.size(); ++i)
        if (top[i] == highest) {
            sum += double(x0) + double(i);
            ++count;
        }
    EXPECT_NEAR(sum / count, D::x(1000), 4.0);

    // The meter's bars light up to -12 dB: 0 dB lies 16 px below the meter's top (34), a dB is as high as
    // a dB of the spectrum (the 90 dB analyser range over the display's spectrum rows), in 4 px segments.
    const double perDb = (D::kHeight - 2 * D::kL - D::kB - D::kT - 1) / 90.0;
    const double level = 34 + 16 + 12 * perDb;
    const uint32_t meterX = 850 - 14;
    auto lit = [&](double y) {
        const uint32_t c = playing.at(meterX, uint32_t(y));
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return g > 60 && g > b + 30 && r + g > 150; // amber to green, not the grey of unlit segments
    };
    EXPECT_TRUE(lit(level + 8)) << "lit just below the sine's level";
    EXPECT_FALSE(lit(level - 8)) << "unlit above it";
    EXPECT_FALSE(lit(level - 20));
    // Its peak label (above the bars) shows the level: it changed from the silent "-INF".
    EXPECT_GT(pixelsChanged(silent, playing, 850 - 28, 33, 28, 18), 10);
}

// Noise through a one-pole low pass at 600 Hz: a reference that leans down towards the highs.
AudioBuffer darkNoise(double rate) {
    AudioBuffer b = signals::noise(2, size_t(rate) * 2, rate, -10.0, 7);
    const double a = std::exp(-2.0 * 3.14159265358979 * 600.0 / rate);
    for (auto& channel : b.channels) {
        double y = 0.0;
        for (float& x : channel) {
            y = (1.0 - a) * x + a * y;
            x = float(y * 3.0);
        }
    }
    return b;
}

// The plug-in's gain at a frequency, in dB: a sine through it, offline, at its steady state.
double gainAt(Shown& s, double hz) {
    const AudioBuffer in = signals::sine(2, 24000, 48000.0, hz, -20.0);
    const ProcessResult r = s.session.process(in, nullptr, {}, BlockPlan{});
    EXPECT_TRUE(r.ok) << r.error;
    AudioBuffer tail(2, 12000, 48000.0);
    for (uint32_t c = 0; c < 2; ++c)
        std::copy(r.output.channels[c].end() - 12000, r.output.channels[c].end(), tail.channels[c].begin());
    return signals::measure(tail).rmsDb - signals::measure(in).rmsDb;
}

int enabledBands(const Shown& s) {
    int n = 0;
    for (int b = 1; b <= 24; ++b)
        if (text(s, "Band " + std::to_string(b) + " State") == "Enabled") ++n;
    return n;
}

TEST_F(VireoEqEditorGui, EqMatchMatchesARecordedInputToASideChainReference) {
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0, 0, 850, 524)) << s.error;
    const AudioBuffer reference = darkNoise(48000.0);
    auto audio = std::make_unique<Playing>(s, signals::noise(2, 96000, 48000.0, -20.0, 3), &reference);
    ASSERT_EQ(enabledBands(s), 0);

    // Medium layout: the "Analyzer" button of the bottom bar (its settings panel opens above it while the
    // pointer rests there) and the panel's "EQ Match" button; the EQ match panel (460 x 120) centred over
    // the display, 183 px above the window's bottom, with its reference button, "Match >", the band
    // slider and "Finish".
    constexpr int kAnalyzerX = 643, kAnalyzerY = 510, kEqMatchX = 683, kEqMatchY = 482;
    constexpr int kPanelX = 181, kPanelY = 341;
    constexpr int kReferenceX = kPanelX + 99, kReferenceY = kPanelY + 60;
    constexpr int kMatchX = kPanelX + 208, kMatchY = kPanelY + 28;
    constexpr int kSliderX = kPanelX + 229, kSliderY = kPanelY + 60;
    constexpr int kFinishX = kPanelX + 378, kFinishY = kPanelY + 28;
    {
        RemoteInput user(s.editor->windowId());
        user.move(kAnalyzerX, kAnalyzerY).at(700).click(kEqMatchX, kEqMatchY);
        // The reference: "Input", "Side Chain", ...
        user.at(1200).click(kReferenceX, kReferenceY).at(1600).key("Down").at(1650).key("Down");
        user.at(1700).key("Return");
        // Both signals are measured for two seconds, then matched.
        user.at(1800).move(400, 150).at(3800).click(kMatchX, kMatchY);
        play(s, user, 500ms);
    }
    const int matched = enabledBands(s);
    ASSERT_GT(matched, 0) << "Match wrote the engine's bands";

    // The slider: one wheel notch per band, until 6 are used.
    for (int attempt = 0; attempt < 30 && enabledBands(s) != 6; ++attempt) {
        RemoteInput user(s.editor->windowId());
        user.click(kSliderX, kSliderY, enabledBands(s) > 6 ? 5 : 4);
        play(s, user, 150ms);
    }
    ASSERT_EQ(enabledBands(s), 6);
    {
        RemoteInput user(s.editor->windowId());
        user.click(kFinishX, kFinishY);
        play(s, user);
    }
    EXPECT_EQ(enabledBands(s), 6) << "Finish keeps the matched bands";

    // The match leans the way the reference does: the highs are cut against the lows.
    audio.reset();
    ASSERT_TRUE(s.session.activate(48000.0, 256));
    const double low = gainAt(s, 150.0), high = gainAt(s, 6000.0);
    EXPECT_LT(high, low - 6.0) << "150 Hz: " << low << " dB, 6 kHz: " << high << " dB";
}

TEST_F(VireoEqEditorGui, AudioThreadNeitherAllocatesNorLocksWhileBandsAreDraggedOverALiveSpectrum) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "allocation counting is not built into sanitizer builds";
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0, 0, 850, 524)) << s.error;
    s.session.setPumpAfterProcess(false);
    constexpr uint32_t kBlock = 256;
    ASSERT_TRUE(s.session.activate(48000.0, kBlock));

    // Noise in (the analyser shows it), processed in real time on a thread of its own; counting starts
    // once the processor is warm.
    const AudioBuffer noise = signals::noise(2, kBlock * 64, 48000.0, -12.0, 5);
    std::vector<std::vector<float>> block(2, std::vector<float>(kBlock));
    const float* pointers[2] = {block[0].data(), block[1].data()};
    std::atomic<bool> stop{false}, failed{false};
    std::atomic<uint64_t> allocations{0}, locks{0}, blocks{0};
    std::thread audio([&] {
        if (!s.session.startProcessing()) {
            failed = true;
            return;
        }
        BlockIo io;
        io.main = pointers;
        io.mainChannels = 2;
        auto next = [&](uint64_t n) {
            for (int c = 0; c < 2; ++c)
                std::copy_n(noise.channels[size_t(c)].begin() + long((n % 64) * kBlock), kBlock,
                            block[size_t(c)].begin());
        };
        for (uint64_t i = 0; i < 20; ++i) {
            next(i);
            s.session.processBlock(io, kBlock, {});
        }
        RealtimeGuard guard;
        const auto start = std::chrono::steady_clock::now();
        while (!stop.load()) {
            const uint64_t n = ++blocks;
            next(n);
            if (s.session.processBlock(io, kBlock, {}) == CLAP_PROCESS_ERROR) failed = true;
            std::this_thread::sleep_until(start + std::chrono::microseconds(n * kBlock * 1000000 / 48000));
        }
        guard.disarm();
        allocations = guard.allocations();
        locks = guard.locks();
        s.session.stopProcessing();
    });

    // Two bands created and dragged about, one turned with the wheel, the readout hovered.
    RemoteInput user(s.editor->windowId());
    user.move(D::ix(300), D::iy(3)).at(100).click(D::ix(300), D::iy(3)).at(140).click(D::ix(300), D::iy(3));
    user.at(400).click(D::ix(3000), D::iy(-4)).at(440).click(D::ix(3000), D::iy(-4));
    user.at(700).drag(D::ix(300), D::iy(3), D::ix(500), D::iy(8), 10, 30);
    user.at(1200).drag(D::ix(3000), D::iy(-4), D::ix(2000), D::iy(-8), 10, 30);
    for (int i = 0; i < 5; ++i)
        user.at(1700 + 40 * i).click(D::ix(2000), D::iy(-8), 5);
    user.at(2100).move(400, 300);
    play(s, user, 500ms);
    stop = true;
    audio.join();
    s.session.deactivate();
    EXPECT_EQ(enabledBands(s), 2);
    EXPECT_FALSE(failed.load());
    EXPECT_GT(blocks.load(), 100u);
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(locks.load(), 0u);
}

} // namespace

#endif
