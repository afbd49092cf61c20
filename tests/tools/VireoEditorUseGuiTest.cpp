// The product's editor as a user meets it, through the editor host and the built module on a real X
// display: menus opened and closed with real pointer and key events, presets stepped and undone from the
// top bar, help hints, the window at every size and scale, an idle editor that paints nothing and an
// audio thread that neither allocates nor locks while the editor animates. Results are read back through
// CLAP and through screenshots. These tests need $DISPLAY; their names contain "Gui".

#if !defined(_WIN32)

#include "tests/support/RealtimeGuard.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/EditorHostTestSupport.h"
#include "tests/tools/HostCommandTestSupport.h"
#include "tests/tools/PngTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vireo_test::DisplayTurn;
using vireo_test::pixelsChanged;
using vireo_test::productPlugin;
using vireo_test::RemoteInput;
using vireo_test::Shown;
using vireo_test::similar;

namespace {

// Places in the editor's Medium layout (850 x 524, logical pixels), measured on its screenshots: the
// centres of the top bar's buttons (the bar sits at the window's top right), the bottom bar's size
// button, and the help hint window (16, 44, 260 x 110).
constexpr int kMediumWidth = 850, kMediumHeight = 524;
constexpr int kBarY = 19;
constexpr int kUndoX = 320, kRedoX = 348, kPresetsX = 600, kNextX = 717, kHelpX = 786, kFullScreenX = 835;
constexpr int kSizeButtonX = 832, kSizeButtonY = 510;
constexpr int kHintX = 16, kHintY = 44, kHintW = 260, kHintH = 110;
// The body's plain background.
constexpr uint32_t kBodyColour = 0x1E1F24;

// A parameter the first two factory presets set differently.
constexpr const char* kPresetParam = "Band 1 Gain";

class VireoEditorGuiUse : public vireo_test::HostCommandScratchTest {
protected:
    DisplayTurn turn_;
    vireo_test::ScratchHome home_;
    void SetUp() override {
        if (!vireo_test::haveDisplay()) GTEST_FAIL() << "this test needs an X display (scripts/xvfb.sh)";
        Shown probe(productPlugin());
        if (!probe.offersEditor()) GTEST_SKIP() << "this build of the module offers no editor";
    }
};

// The editor runs until the remote input is done and for settle afterwards; returns the longest single
// turn of the host's loop (a popup menu's own loop holds the turn while the menu is open).
std::chrono::milliseconds playWhileRunning(Shown& s, RemoteInput& input, std::chrono::milliseconds settle) {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds longest{0};
    input.start();
    while (!input.done()) {
        const auto before = Clock::now();
        s.editor->runFor(10ms);
        longest =
            std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before));
    }
    input.join();
    s.editor->runFor(settle);
    return longest;
}

// Clicks at a logical point of a scale-1 editor and lets it run.
void click(Shown& s, int x, int y, std::chrono::milliseconds settle = 150ms) {
    ASSERT_TRUE(s.editor->movePointer(x, y, s.error)) << s.error;
    s.editor->runFor(20ms);
    ASSERT_TRUE(s.editor->pressButton(1, true, s.error)) << s.error;
    ASSERT_TRUE(s.editor->pressButton(1, false, s.error)) << s.error;
    s.editor->runFor(settle);
}

// The EQ display's background (dark grey, without grid lines or spectra).
bool dark(uint32_t c) {
    for (int shift : {0, 8, 16})
        if (int((c >> shift) & 0xFF) > 70) return false;
    return true;
}

// Plain values of every parameter.
std::vector<double> allValues(const Shown& s) {
    std::vector<double> v;
    for (const ParamInfo& p : s.session.params())
        v.push_back(s.session.paramValue(p.id).value_or(std::nan("")));
    return v;
}

} // namespace

TEST_F(VireoEditorGuiUse, HelpMenuClosesWithEscapeAndTheSizesMenuResizesTheWindow) {
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0)) << s.error;
    s.editor->runFor(200ms);
    const std::vector<double> before = allValues(s);

    // Help: opened by a click, closed by Escape without a choice.
    RemoteInput help(s.editor->windowId());
    help.click(kHelpX, kBarY).at(500).key("Escape").at(1400).key("Escape").click(10, 300);
    const auto heldHelp = playWhileRunning(s, help, 100ms);
    EXPECT_EQ(help.error(), "");
    EXPECT_GT(heldHelp, 300ms) << "the menu opened and held the loop";
    EXPECT_LT(heldHelp, 1200ms) << "Escape closed it (not the fallback at 1.4 s)";
    EXPECT_EQ(s.editor->counts().resizeRequests, 0u);
    EXPECT_EQ(allValues(s), before);
    EXPECT_EQ(s.editor->width(), uint32_t(kMediumWidth));
    EXPECT_EQ(s.editor->height(), uint32_t(kMediumHeight));

    // Sizes: Down three times goes over Small and Medium to Large ("Custom Size" is disabled), Return
    // chooses it, and the editor asks the host for 1000 x 616.
    RemoteInput sizes(s.editor->windowId());
    sizes.click(kSizeButtonX, kSizeButtonY).at(400).key("Down").at(450).key("Down").at(500).key("Down");
    sizes.at(600).key("Return").at(1400).key("Escape").click(10, 300);
    const auto heldSizes = playWhileRunning(s, sizes, 200ms);
    EXPECT_LT(heldSizes, 1200ms);
    EXPECT_TRUE(s.runUntil([&] { return s.editor->width() == 1000u; }, 1000ms));
    EXPECT_EQ(s.editor->counts().resizeRequests, 1u);
    EXPECT_EQ(s.editor->width(), 1000u);
    EXPECT_EQ(s.editor->height(), 616u);
    Screenshot shot;
    ASSERT_TRUE(s.editor->capture(shot, s.error)) << s.error;
    EXPECT_FALSE(similar(shot.at(1000 - (kMediumWidth - kFullScreenX), kBarY), kBodyColour))
        << "the top bar followed to the right end";
}

// The editor has no parameter controls of its own yet (the value display's text entry opens from them), so
// the text field a user reaches from the top bar is the preset dialog's file name line.
TEST_F(VireoEditorGuiUse, PresetSavedUnderATypedNameLoadsBackThroughClap) {
    vireo_test::EnvironmentOverride env;
    env.set("VIREO_NO_DESKTOP_DIALOGS", "1"); // the editor's own dialog, whatever the machine offers
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0)) << s.error;
    s.editor->runFor(200ms);
    click(s, kNextX, kBarY); // values that differ from the defaults
    const std::vector<double> saved = allValues(s);

    // Presets menu: Up goes to its last item (Options), Up again over the separator to "Save As...".
    RemoteInput user(s.editor->windowId());
    user.click(kPresetsX, kBarY).at(400).key("Up").at(450).key("Up").at(550).key("Return");
    user.at(1200).type("mytone").at(1500).key("Return");
    user.at(2600).key("Escape").at(2700).key("Escape").click(10, 300); // (in case something stayed open)
    const auto held = playWhileRunning(s, user, 200ms);
    EXPECT_LT(held, 2400ms) << "the menu and the dialog closed by the keys";

    std::string path;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.folder().path()))
        if (entry.path().filename() == "mytone.mvp") path = entry.path().string();
    ASSERT_NE(path, "") << "the preset was saved under the typed name";

    Shown other(productPlugin());
    ASSERT_TRUE(other.session.loadPreset(path)) << other.session.lastError();
    EXPECT_EQ(allValues(other), saved);
}

TEST_F(VireoEditorGuiUse, NextPresetButtonLoadsTheNextPreset) {
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0)) << s.error;
    s.editor->runFor(200ms);
    const std::vector<double> first = allValues(s);
    click(s, kNextX, kBarY);
    const std::vector<double> second = allValues(s);
    EXPECT_NE(second, first) << "the next preset set other values";
    // (A second press within the double-click time would be a double click.)
    s.editor->runFor(600ms);
    click(s, kNextX, kBarY);
    EXPECT_NE(allValues(s), second);
    // The file the plug-in loaded is the preset the host sees as loaded too: the state saved now loads
    // into a fresh instance with the same values.
    const auto state = s.session.saveState();
    ASSERT_TRUE(state.has_value());
    Shown other(productPlugin());
    ASSERT_TRUE(other.session.loadState(*state));
    EXPECT_EQ(allValues(other), allValues(s));
}

TEST_F(VireoEditorGuiUse, UndoAndRedoFromTheTopBarRestoreAndReapplyAPresetStep) {
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0)) << s.error;
    s.editor->runFor(200ms);
    const double before = s.param(kPresetParam);
    const std::vector<double> all = allValues(s);
    // A step is told to the host as a rescan of the values (and the state marked dirty).
    auto toldHost = [&](const HostHookCounts& was) {
        const HostHookCounts now = s.session.hookCounts();
        return now.paramsRescan > was.paramsRescan && (now.paramsRescanFlags & CLAP_PARAM_RESCAN_VALUES) &&
               now.stateMarkDirty > was.stateMarkDirty;
    };

    HostHookCounts was = s.session.hookCounts();
    click(s, kNextX, kBarY);
    const double stepped = s.param(kPresetParam);
    ASSERT_NE(stepped, before) << "the next preset sets " << kPresetParam << " otherwise";
    const std::vector<double> allStepped = allValues(s);
    EXPECT_TRUE(toldHost(was)) << "the preset step";

    was = s.session.hookCounts();
    click(s, kUndoX, kBarY);
    EXPECT_EQ(s.param(kPresetParam), before) << "undo restored the value";
    EXPECT_EQ(allValues(s), all);
    EXPECT_TRUE(toldHost(was)) << "the undo";

    was = s.session.hookCounts();
    click(s, kRedoX, kBarY);
    EXPECT_EQ(s.param(kPresetParam), stepped) << "redo applied the preset's value again";
    EXPECT_EQ(allValues(s), allStepped);
    EXPECT_TRUE(toldHost(was)) << "the redo";

    // Nothing more to redo: another click (after the double-click time) changes nothing.
    s.editor->runFor(600ms);
    click(s, kRedoX, kBarY);
    EXPECT_EQ(allValues(s), allStepped);
}

// The same as a user of the command-line host writes it: a script clicks the buttons and reads the value
// back through CLAP after each step.
TEST_F(VireoEditorGuiUse, ScriptedPresetStepUndoAndRedoReadBackThroughTheHost) {
    const std::string script = file("steps.txt");
    const std::string param = std::string("param ") + kPresetParam + "\n";
    std::ofstream(script) << "wait 200\n"
                          << param << "click " << kNextX << " " << kBarY << "\nwait 300\n"
                          << param << "click " << kUndoX << " " << kBarY << "\nwait 300\n"
                          << param << "click " << kRedoX << " " << kBarY << "\nwait 300\n"
                          << param << "quit\n";
    const auto r = vireo_test::run({productPlugin(), "--gui", "--scale", "1", "--script", script});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("param " + std::string(kPresetParam) + " = ", 0) == 0) values.push_back(line);
    ASSERT_EQ(values.size(), 4u) << r.out;
    EXPECT_NE(values[1], values[0]) << "the next preset";
    EXPECT_EQ(values[2], values[0]) << "undo";
    EXPECT_EQ(values[3], values[1]) << "redo";
}

// A script reaches into the plug-in's own popup menus: its input plays from a thread of its own while the
// menu's nested loop holds the editor's thread. The presets menu's first item is the first preset folder;
// Return opens it at its first preset, and Return again loads that preset (band 1 is then no longer the
// default preset's low cut).
TEST_F(VireoEditorGuiUse, ScriptPicksAPresetFromThePresetsMenu) {
    const std::string script = file("menu.txt");
    std::ofstream(script) << "wait 200\nparam Band 1 Shape\n"
                          << "click " << kPresetsX << " " << kBarY << "\nwait 400\n"
                          << "key Down\nwait 100\nkey Return\nwait 200\nkey Return\nwait 400\n"
                          // (closes whatever the choice left open, so that the last step can run)
                          << "key Escape\nwait 100\nkey Escape\nwait 100\n"
                          << "param Band 1 Shape\nquit\n";
    const auto started = std::chrono::steady_clock::now();
    const auto r = vireo_test::run(
        {productPlugin(), "--gui", "--scale", "1", "--script", script, "--print-params-on-exit"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    std::vector<std::string> values;
    std::istringstream lines(r.out);
    std::string exitLine;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("param Band 1 Shape = ", 0) == 0) values.push_back(line);
        if (line.find("\tBand 1 Shape\t") != std::string::npos) exitLine = line;
    }
    ASSERT_EQ(values.size(), 2u) << r.out;
    EXPECT_NE(values[0].find("= Low Cut"), std::string::npos) << values[0];
    EXPECT_NE(values[1], values[0]) << "a preset from the menu loaded";
    // The host reads the same value at the end: "param Band 1 Shape = TEXT (PLAIN)".
    const std::string text = values[1].substr(21, values[1].find(" (") - 21);
    EXPECT_NE(exitLine.find("\t" + text), std::string::npos) << exitLine;
}

TEST_F(VireoEditorGuiUse, HelpHintAppearsAfterTheRestingTime) {
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0, 0, kMediumWidth, kMediumHeight)) << s.error;
    // The pointer rests away from the editor; with no audio nothing moves.
    ASSERT_TRUE(s.editor->movePointer(kMediumWidth + 100, 10, s.error)) << s.error;
    s.editor->runFor(400ms);
    Screenshot plain;
    ASSERT_TRUE(s.editor->capture(plain, s.error)) << s.error;

    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(s.editor->movePointer(kUndoX, kBarY, s.error)) << s.error;
    const auto rested = Clock::now();
    s.editor->runUntil(rested + 1000ms);
    Screenshot early;
    ASSERT_TRUE(s.editor->capture(early, s.error)) << s.error;
    EXPECT_EQ(pixelsChanged(plain, early, kHintX, kHintY, kHintW, kHintH), 0) << "no hint before 1.5 s";
    s.editor->runUntil(rested + 1700ms);
    Screenshot late;
    ASSERT_TRUE(s.editor->capture(late, s.error)) << s.error;
    EXPECT_GT(pixelsChanged(plain, late, kHintX, kHintY, kHintW, kHintH), kHintW * kHintH / 2)
        << "the hint window covers its place after 1.5 s";
    // Elsewhere the display stays as it was.
    EXPECT_EQ(pixelsChanged(plain, late, 400, 300, 40, 40), 0);

    // Moving away hides it again.
    ASSERT_TRUE(s.editor->movePointer(kMediumWidth + 100, 10, s.error)) << s.error;
    s.editor->runFor(400ms);
    Screenshot gone;
    ASSERT_TRUE(s.editor->capture(gone, s.error)) << s.error;
    EXPECT_EQ(pixelsChanged(plain, gone, kHintX, kHintY, kHintW, kHintH), 0);
}

TEST_F(VireoEditorGuiUse, EverySizeAndScaleDrawsTheTopBarAtTheRightEnd) {
    struct Size {
        const char* name;
        int w, h;
    } sizes[] = {{"small", 720, 465}, {"medium", 850, 524}, {"large", 1000, 616}, {"xl", 1200, 740}};
    const double scales[] = {1.0, 1.5, 2.0};
    const gui::Point screen = vireo_test::screenSize();
    ASSERT_GT(screen.x, 0.0f);
    for (const Size& size : sizes)
        for (double scale : scales) {
            const std::string png = file("shot.png");
            char scaleText[16];
            std::snprintf(scaleText, sizeof scaleText, "%g", scale);
            const auto r = vireo_test::run({productPlugin(), "--gui", "--size", size.name, "--scale",
                                            scaleText, "--screenshot", png, "--after", "150"});
            ASSERT_EQ(r.code, 0) << r.err;
            const gui::BitmapRef shot = vireo_test::readPng(png);
            ASSERT_NE(shot, nullptr);
            const std::string where = std::string(size.name) + " at " + scaleText;
            // (Half pixels may go either way: 465 x 1.5 gives 697.)
            ASSERT_NEAR(shot->width(), size.w * scale, 0.5) << where;
            ASSERT_NEAR(shot->height(), size.h * scale, 0.5) << where;
            // A window larger than the test server's screen is captured where it is on the screen.
            const bool whole = shot->width() <= screen.x && shot->height() <= screen.y;
            auto at = [&](double x, double y) {
                const gui::Color c = shot->colorAt(int(x * scale), int(y * scale));
                return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
            };
            // The EQ display's dark background near the top left.
            EXPECT_TRUE(dark(at(100, 100))) << where;
            if (!whole) continue;
            // The full-screen button ends the top bar 4 pixels from the right edge; past the bar and
            // below it lies the body.
            EXPECT_FALSE(similar(at(size.w - (kMediumWidth - kFullScreenX), kBarY), kBodyColour)) << where;
            EXPECT_TRUE(similar(at(size.w - 1.5, kBarY), kBodyColour)) << where;
            // Below it, the output meter's unlit segments.
            EXPECT_FALSE(similar(at(size.w - 14, size.h / 2), kBodyColour)) << where << ": the meter";
            // The bar starts 550 pixels from the right edge; left of it, the display.
            EXPECT_TRUE(dark(at(size.w - 560, kBarY))) << where;
            // The display in the middle and the bottom bar at the bottom.
            EXPECT_TRUE(dark(at(size.w / 2, size.h / 2))) << where;
            EXPECT_FALSE(similar(at(size.w - 18, size.h - 14), kBodyColour)) << where << ": the size button";
        }
}

TEST_F(VireoEditorGuiUse, AnIdleEditorPaintsNothing) {
    vireo_test::EnvironmentOverride env;
    env.set("VIREO_X11_PAINT_COUNT", "1");
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0)) << s.error;
    // The pointer away from the editor, and time for any fade to end.
    ASSERT_TRUE(s.editor->movePointer(int(s.editor->width()) + 200, 10, s.error)) << s.error;
    s.editor->runFor(1000ms);
    const long settled = vireo_test::editorPaintCount(s.editor->windowId());
    ASSERT_GT(settled, 0) << "the editor counts its paints";
    s.editor->runFor(2500ms);
    EXPECT_EQ(vireo_test::editorPaintCount(s.editor->windowId()), settled) << "paints while nothing changed";

    // A change does paint (the count is alive): the next preset's name on the presets button.
    click(s, kNextX, kBarY, 300ms);
    EXPECT_GT(vireo_test::editorPaintCount(s.editor->windowId()), settled);
}

TEST_F(VireoEditorGuiUse, AudioThreadNeitherAllocatesNorLocksWhileTheEditorAnimates) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "allocation counting is not built into sanitizer builds";
    Shown s(productPlugin());
    ASSERT_TRUE(s.open(1.0)) << s.error;
    s.session.setPumpAfterProcess(false);
    constexpr uint32_t kBlock = 256;
    ASSERT_TRUE(s.session.activate(48000.0, kBlock));

    // Noise in, processed in real time on a thread of its own; counting starts once the processor is warm.
    std::vector<std::vector<float>> input(2, std::vector<float>(kBlock));
    uint32_t seed = 1;
    for (auto& channel : input)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 25);
        }
    const float* pointers[2] = {input[0].data(), input[1].data()};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> allocations{0}, locks{0}, blocks{0};
    std::atomic<bool> failed{false};
    std::thread audio([&] {
        if (!s.session.startProcessing()) {
            failed = true;
            return;
        }
        BlockIo io;
        io.main = pointers;
        io.mainChannels = 2;
        for (int i = 0; i < 20; ++i)
            s.session.processBlock(io, kBlock, {});
        RealtimeGuard guard;
        const auto start = std::chrono::steady_clock::now();
        while (!stop.load()) {
            if (s.session.processBlock(io, kBlock, {}) == CLAP_PROCESS_ERROR) failed = true;
            const uint64_t n = ++blocks;
            std::this_thread::sleep_until(start + std::chrono::microseconds(n * kBlock * 1000000 / 48000));
        }
        guard.disarm();
        allocations = guard.allocations();
        locks = guard.locks();
        s.session.stopProcessing();
    });

    // Hover the buttons (rollover fades), open the help menu and close it, step a preset and undo it.
    RemoteInput user(s.editor->windowId());
    user.move(kUndoX, kBarY)
        .at(150)
        .move(kRedoX, kBarY)
        .at(300)
        .move(kNextX, kBarY)
        .at(450)
        .move(kHelpX, kBarY);
    user.at(600).click(kHelpX, kBarY).at(900).key("Down").at(1000).key("Escape");
    user.at(1200).click(kNextX, kBarY).at(1400).click(kUndoX, kBarY).at(1600).move(400, 300);
    user.at(2200).key("Escape").click(10, 300); // (in case a menu stayed open)
    playWhileRunning(s, user, 300ms);
    stop = true;
    audio.join();
    s.session.deactivate();
    EXPECT_FALSE(failed.load());
    EXPECT_GT(blocks.load(), 100u);
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(locks.load(), 0u);
}

#endif
