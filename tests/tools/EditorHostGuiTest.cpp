// The editor host on a real X display: the fixture plug-in's one-colour editor shows the host's side
// (window sizes, screenshots, scripted input, resize requests, teardown orders), and the product's editor
// is opened the way a DAW opens it. These tests need $DISPLAY (scripts/test.sh starts Xvfb); their names
// contain "Gui" so that stages without a display can leave them out.

#if !defined(_WIN32)

#include "tests/tools/EditorHostTestSupport.h"
#include "tests/tools/HostCommandTestSupport.h"
#include "tests/tools/PngTestSupport.h"
#include "tests/tools/fixture/FixtureEditorProbe.h"
#include "tools/host/ClapHostSession.h"
#include "tools/host/EditorHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace std::chrono_literals;
using vireo_test::contains;
using vireo_test::DisplayTurn;
using vireo_test::haveDisplay;
using vireo_test::productPlugin;
using vireo_test::Shown;

namespace {

// Open descriptors of the process.
size_t openDescriptors() {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// Resident memory of the process in kB.
long residentKb() {
    // Returns the number after "VmRSS:": atol skips the spaces after the six-character prefix and
    // stops at " kB". A missing file or a missing line gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Opens and closes the editor a hundred times after a warm-up: descriptors, timers and descriptor watches
// come back to where they were and resident memory grows by less than slackKb.
void expectOpenCloseLeavesNothing(Shown& s, std::chrono::milliseconds shownFor, long slackKb) {
    // An ASSERT inside the lambda returns only from the lambda, so each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the loop at the first failed open.
    auto cycle = [&] {
        ASSERT_TRUE(s.open()) << s.error;
        s.editor->runFor(shownFor);
        s.editor->close();
    };
    // Five warm-up cycles put in place whatever the first openings set up once, before the
    // baseline is taken.
    for (int i = 0; i < 5; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    const size_t fds = openDescriptors();
    const long rss = residentKb();
    for (int i = 0; i < 100; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    // Descriptors must come back exactly, but resident memory gets slackKb of room because freed
    // memory need not return to the system.
    EXPECT_EQ(openDescriptors(), fds);
    EXPECT_LT(residentKb() - rss, slackKb) << "kB";
    // The host's live timers and descriptor watches are read after the last close, so both must be
    // zero and not merely stable.
    EXPECT_EQ(s.editor->counts().timersLive, 0u);
    EXPECT_EQ(s.editor->counts().fdsLive, 0u);
}

// The fixture's DisplayTurn member is held for the whole test, so tests take turns on the shared
// display.
class EditorHostGui : public vireo_test::HostCommandScratchTest {
protected:
    DisplayTurn turn_;
};

} // namespace

// The centre and the last pixel (399, 299) of the 400 x 300 window both carry the fixture's
// colour, so the editor fills the whole window down to its far corner.
TEST_F(EditorHostGui, ScreenshotShowsTheEditorsColour) {
    REQUIRE_DISPLAY();
    const std::string png = file("shot.png");
    const auto r =
        vireo_test::run({VIREO_EDITOR_FIXTURE_PLUGIN, "--gui", "--screenshot", png, "--after", "100"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "editor open: 400x300")) << r.out;
    const gui::BitmapRef shot = vireo_test::readPng(png);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->width(), 400);
    ASSERT_EQ(shot->height(), 300);
    EXPECT_TRUE(vireo_test::sameColour(shot->colorAt(200, 150), FIXTURE_EDITOR_COLOUR));
    EXPECT_TRUE(vireo_test::sameColour(shot->colorAt(399, 299), FIXTURE_EDITOR_COLOUR));
}

// Scale 0 keeps the fixture's 400 x 300, and scale 1.5 gives 400 * 1.5 by 300 * 1.5 = 600 x 450.
// An explicit 500 x 250 at scale 1 is kept as given. The last pixel, (ew - 1, eh - 1), checks that
// the plug-in's window covers the device size.
TEST_F(EditorHostGui, ScaleAndSizeGiveTheWindowItsDeviceSize) {
    REQUIRE_DISPLAY();
    struct Case {
        double scale;
        uint32_t w, h, ew, eh;
    } cases[] = {
        {0.0, 0, 0, 400, 300}, {1.5, 0, 0, 600, 450}, {2.0, 0, 0, 800, 600}, {1.0, 500, 250, 500, 250}};
    for (const Case& c : cases) {
        Shown s(VIREO_EDITOR_FIXTURE_PLUGIN);
        ASSERT_TRUE(s.open(c.scale, 0, c.w, c.h)) << s.error;
        s.editor->runFor(30ms);
        EXPECT_EQ(s.editor->width(), c.ew) << c.scale;
        EXPECT_EQ(s.editor->height(), c.eh) << c.scale;
        Screenshot shot;
        ASSERT_TRUE(s.editor->capture(shot, s.error)) << s.error;
        EXPECT_EQ(shot.at(c.ew - 1, c.eh - 1), uint32_t(FIXTURE_EDITOR_COLOUR)) << c.scale;
    }
}

// The fixture maps x across its 400-pixel width. A click at 300 reads back 300 / 399 = 0.75188 and
// shows as 0.75, and a click at 100 gives 100 / 399 = 0.250627. At scale 1, "coords device" leaves
// the numbers unchanged. On exit the single parameter is printed with its last value, 0.25.
TEST_F(EditorHostGui, ScriptedClickSetsAParameterThatReadsBackThroughClap) {
    REQUIRE_DISPLAY();
    const std::string script = file("click.txt");
    std::ofstream(script) << "# the fixture maps x to its Level parameter\n"
                             "wait 50\nclick 300 150\nwait 50\nparam Level\n"
                             "coords device\nclick 100 10\nwait 50\nparam Level\nquit\n";
    const auto r = vireo_test::run(
        {VIREO_EDITOR_FIXTURE_PLUGIN, "--gui", "--scale", "1", "--script", script, "--print-params-on-exit"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "param Level = 0.75 (0.75188")) << r.out;
    EXPECT_TRUE(contains(r.out, "param Level = 0.25 (0.250627")) << r.out;
    EXPECT_TRUE(contains(r.out, "Parameters (1)")) << r.out;
    EXPECT_TRUE(contains(r.out, "\t0.25\n")) << r.out;
}

// Button 2 at 10,20 asks for a context menu, which the host logs for parameter 0 (Level). After
// the key x, the plug-in closes its editor, and that ends the script. As a result, the later
// "param Level" is never printed, and the run finishes well before the script's 20-second wait.
TEST_F(EditorHostGui, ContextMenusAreLoggedAndAClosedEditorEndsTheScript) {
    REQUIRE_DISPLAY();
    const std::string script = file("menu.txt");
    std::ofstream(script) << "click 10 20 2\nwait 50\nkey x\nwait 20000\nparam Level\n";
    const auto started = std::chrono::steady_clock::now();
    const auto r = vireo_test::run({VIREO_EDITOR_FIXTURE_PLUGIN, "--gui", "--script", script});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "context menu for parameter 0 (Level) at 10,20 on screen 0")) << r.out;
    EXPECT_FALSE(contains(r.out, "param Level")) << "the plug-in closed its editor before";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// A right click is pressed and released at 50,50. The loop then gives the request at most 50 * 20
// ms = 1 s to reach a width of 600. Exactly one resize request must have arrived.
TEST_F(EditorHostGui, ResizeRequestResizesTheWindowAndTellsThePlugin) {
    REQUIRE_DISPLAY();
    Shown s(VIREO_EDITOR_FIXTURE_PLUGIN);
    ASSERT_TRUE(s.open(1.0)) << s.error;
    s.editor->runFor(30ms);
    // A right click makes the fixture ask for 600 x 450.
    ASSERT_TRUE(s.editor->movePointer(50, 50, s.error)) << s.error;
    ASSERT_TRUE(s.editor->pressButton(3, true, s.error));
    ASSERT_TRUE(s.editor->pressButton(3, false, s.error));
    for (int i = 0; i < 50 && s.editor->width() != 600; ++i)
        s.editor->runFor(20ms);
    EXPECT_EQ(s.editor->counts().resizeRequests, 1u);
    EXPECT_EQ(s.editor->width(), 600u);
    EXPECT_EQ(s.editor->height(), 450u);
    Screenshot shot;
    ASSERT_TRUE(s.editor->capture(shot, s.error));
    // The pixel (590, 440) lies outside the old 400 x 300 area, so its colour shows that the
    // plug-in's own window grew as well.
    EXPECT_EQ(shot.at(590, 440), uint32_t(FIXTURE_EDITOR_COLOUR)) << "the plug-in's window followed set_size";
}

// The fixture's editor stays shown for 2 ms per cycle, and its memory may grow by at most 4096 kB
// over the hundred cycles.
TEST_F(EditorHostGui, OpeningAndClosingAHundredTimesLeavesNothingBehind) {
    REQUIRE_DISPLAY();
    Shown s(VIREO_EDITOR_FIXTURE_PLUGIN);
    ASSERT_EQ(s.error, "");
    expectOpenCloseLeavesNothing(s, 2ms, 4096);
}

// Instance b opens at x = 500 and scale 1.5, so it is 600 pixels wide. Each host window must hold
// exactly one child window, the plug-in's.
TEST_F(EditorHostGui, TwoInstancesShowTheirEditorsAtOnce) {
    REQUIRE_DISPLAY();
    Shown a(VIREO_EDITOR_FIXTURE_PLUGIN), b(VIREO_EDITOR_FIXTURE_PLUGIN);
    ASSERT_TRUE(a.open(1.0, 0)) << a.error;
    ASSERT_TRUE(b.open(1.5, 500)) << b.error;
    a.editor->runFor(20ms);
    b.editor->runFor(20ms);
    for (Shown* s : {&a, &b}) {
        Screenshot shot;
        ASSERT_TRUE(s->editor->capture(shot, s->error));
        EXPECT_EQ(shot.at(shot.width / 2, shot.height / 2), uint32_t(FIXTURE_EDITOR_COLOUR));
        EXPECT_EQ(s->editor->childWindowCount(), 1);
    }
    EXPECT_EQ(b.editor->width(), 600u);
    a.editor->close();
    EXPECT_EQ(b.editor->childWindowCount(), 1) << "closing one editor leaves the other";
}

// closeParentFirst destroys the host's window before the plug-in's editor goes. The second open
// then shows that the instance is still usable.
TEST_F(EditorHostGui, HostThatDestroysItsWindowFirstDoesNotUpsetThePlugin) {
    REQUIRE_DISPLAY();
    Shown s(VIREO_EDITOR_FIXTURE_PLUGIN);
    ASSERT_TRUE(s.open()) << s.error;
    s.editor->runFor(20ms);
    s.editor->closeParentFirst();
    ASSERT_TRUE(s.open()) << "the editor opens again afterwards: " << s.error;
    s.editor->close();
}

// A plug-in without an editor makes --gui exit with code 1, while --screenshot without --gui is
// refused with code 2 before any window is involved.
TEST_F(EditorHostGui, RefusesClearlyWithoutAnEditorOrWithoutGui) {
    REQUIRE_DISPLAY();
    const auto r = vireo_test::run({VIREO_FIXTURE_PLUGIN, "--gui"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "offers no editor")) << r.err;
    const auto bad = vireo_test::run({VIREO_FIXTURE_PLUGIN, "--screenshot", file("a.png")});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(contains(bad.err, "need --gui")) << bad.err;
}

// ---- the product's editor through the built module

class VireoEditorGui : public vireo_test::HostCommandScratchTest {
protected:
    DisplayTurn turn_;
    // The editor's size is a per-user setting: these tests keep theirs to themselves.
    vireo_test::ScratchHome home_;
    // Without a display, SetUp returns at once, so the test's REQUIRE_DISPLAY fails with its
    // message instead of skipping. A module whose instance lacks the CLAP gui extension skips
    // every test of this fixture.
    void SetUp() override {
        if (!haveDisplay()) return;
        Shown probe(productPlugin());
        if (!probe.offersEditor())
            GTEST_SKIP() << "this build of the module offers no editor (no window layer)";
    }
};

// At 850 x 524, the centre (425, 262) and a point near the corner (5, 5) must both differ from the
// host's black.
TEST_F(VireoEditorGui, OpensAndDrawsIntoTheScreenshot) {
    REQUIRE_DISPLAY();
    const std::string png = file("vireo.png");
    const auto r = vireo_test::run(
        {productPlugin(), "--gui", "--signal", "noise", "--screenshot", png, "--after", "300"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "editor open: 850x524")) << r.out;
    const gui::BitmapRef shot = vireo_test::readPng(png);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->width(), 850);
    ASSERT_EQ(shot->height(), 524);
    // The host's window is black: the editor has drawn its background over it.
    EXPECT_FALSE(vireo_test::sameColour(shot->colorAt(425, 262), 0x000000));
    EXPECT_FALSE(vireo_test::sameColour(shot->colorAt(5, 5), 0x000000));
}

// The scales multiply the medium layout: 850 * 1.5 = 1275 and 524 * 1.5 = 786, while scale 2 gives
// 1700 x 1048.
TEST_F(VireoEditorGui, LayoutsAndScalesGiveTheWindowSizes) {
    REQUIRE_DISPLAY();
    struct Case {
        const char* size;
        const char* scale;
        const char* expected;
    } cases[] = {{"small", "1", "720x465"}, {"medium", "1", "850x524"},    {"large", "1", "1000x616"},
                 {"xl", "1", "1200x740"},   {"medium", "1.5", "1275x786"}, {"medium", "2", "1700x1048"}};
    for (const Case& c : cases) {
        const auto r = vireo_test::run({productPlugin(), "--gui", "--size", c.size, "--scale", c.scale,
                                        "--screenshot", file("s.png"), "--after", "50"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, std::string("editor open: ") + c.expected))
            << c.size << " " << c.scale << ": " << r.out;
    }
}

// The product's editor stays shown for 1 ms per cycle and is allowed 8192 kB of growth.
TEST_F(VireoEditorGui, OpeningAndClosingAHundredTimesLeavesNothingBehind) {
    REQUIRE_DISPLAY();
    Shown s(productPlugin());
    ASSERT_EQ(s.error, "");
    expectOpenCloseLeavesNothing(s, 1ms, 8192);
}

// Instance b opens at x = 900, to the right of a's 850-pixel window. After a's host window is
// destroyed first, b must keep running and stay open, and a must open again.
TEST_F(VireoEditorGui, TwoInstancesAndAHostThatDestroysItsWindowFirst) {
    REQUIRE_DISPLAY();
    Shown a(productPlugin()), b(productPlugin());
    ASSERT_TRUE(a.open(1.0, 0)) << a.error;
    ASSERT_TRUE(b.open(1.0, 900)) << b.error;
    a.editor->runFor(100ms);
    b.editor->runFor(100ms);
    for (Shown* s : {&a, &b}) {
        Screenshot shot;
        ASSERT_TRUE(s->editor->capture(shot, s->error));
        EXPECT_NE(shot.at(shot.width / 2, shot.height / 2), 0u);
    }
    a.editor->closeParentFirst();
    b.editor->runFor(50ms);
    EXPECT_TRUE(b.editor->isOpen());
    b.editor->close();
    ASSERT_TRUE(a.open()) << a.error;
    a.editor->close();
}

#endif
