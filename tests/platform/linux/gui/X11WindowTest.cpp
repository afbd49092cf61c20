/*
 * Runs X11Window and the shared X11Display against a live X server, with x11test::Host as the
 * embedding application on its own connection. Each test holds a DisplayTurn for its whole run.
 * SetUp gives every test a focused 300x200 host parent at (100, 100), and children are created in
 * it through the shared connection. The tests then inject input, read back pixels, exchange
 * clipboard data or drops with other clients, and pump the shared connection until
 * RecordingWindow's log or flags show the result. Coordinates in the expectations are root points
 * minus the parent and child offsets.
 */
#include "platform/linux/gui/X11Window.h"
#include "platform/linux/gui/X11Display.h"

#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace gui;
using namespace gui::x11;

namespace {

// Turns each callback into a log line or a field that the tests compare. Button, point and flags
// are written as plain numbers, and keys as their key code and text.
class RecordingWindow : public X11Window {
public:
    using X11Window::X11Window;
    std::vector<std::string> log;
    int exposes = 0;
    bool destroyed = false;
    // Tests set drops to false to make the window refuse XDND drops.
    bool drops = true;
    std::string dropped;
    Point dropPoint;

protected:
    static std::string point(Point p) {
        std::ostringstream s;
        s << p.x << "," << p.y;
        return s.str();
    }
    void onExpose(IntRect) override { ++exposes; }
    void onMouseDown(int b, Point p, unsigned f) override {
        log.push_back("down " + std::to_string(b) + " " + point(p) + " " + std::to_string(f));
    }
    void onMouseUp(int b, Point p, unsigned f) override {
        log.push_back("up " + std::to_string(b) + " " + point(p) + " " + std::to_string(f));
    }
    void onWheel(const WheelStep& s, Point p, float) override {
        log.push_back("wheel " + point(s.distance) + " " + std::to_string(s.flags));
    }
    bool onKey(unsigned long keysym, const std::string& text, unsigned f) override {
        log.push_back("key " + std::to_string(keyCodeOfKeysym(keysym)) + " '" + text + "'");
        return true;
    }
    void onDestroyed() override { destroyed = true; }
    bool acceptsDrop() override { return drops; }
    void onFileDropped(Point p, const std::string& path) override {
        dropped = path;
        dropPoint = p;
    }
};

int gHostErrors = 0;
// Counts errors that reach this handler, which is installed in place of the host application's. It
// returns 0 so that Xlib carries on.
int hostErrorHandler(Display*, XErrorEvent*) {
    ++gHostErrors;
    return 0;
}

class X11WindowTest : public ::testing::Test {
protected:
    // Being the first member, the turn is taken before SetUp runs and released only after
    // TearDown.
    x11test::DisplayTurn turn_; // first: held before SetUp and after TearDown
    void SetUp() override {
        // Without DISPLAY the failure is already recorded, and the test body still runs with host
        // and display empty.
        if (!x11test::requireDisplay()) return;
        host = std::make_unique<x11test::Host>();
        ASSERT_NE(host->dpy(), nullptr) << "cannot open DISPLAY";
        display = X11Display::acquire();
        ASSERT_TRUE(display);
        parent = host->makeTopLevel(100, 100, 300, 200);
        // The host's window has the keyboard, as under a window manager.
        XSetInputFocus(host->dpy(), parent, RevertToParent, CurrentTime);
        host->sync();
    }
    // The no-SHM switch is cleared so that one test's setting cannot leak into the next.
    void TearDown() override { unsetenv("VIREO_X11_NO_SHM"); }

    std::unique_ptr<RecordingWindow> makeChild(int x = 0, int y = 0, int w = 200, int h = 100) {
        auto window = std::make_unique<RecordingWindow>(display);
        X11Window::CreateParams params;
        params.parent = parent;
        params.bounds = IntRect::fromSize(x, y, w, h);
        // Drops are enabled at creation, and acceptsDrop() still decides per drop.
        params.acceptsDrops = true;
        EXPECT_TRUE(window->create(params));
        window->show();
        return window;
    }

    std::unique_ptr<x11test::Host> host;
    std::shared_ptr<X11Display> display;
    Window parent = 0;
};

} // namespace

TEST_F(X11WindowTest, PresentsTheBackingWithAndWithoutSharedMemory) {
    for (bool noShm : {false, true}) {
        // The switch is set before the window is created, so the second round must take the path
        // without shared memory.
        if (noShm) setenv("VIREO_X11_NO_SHM", "1", 1);
        auto window = makeChild();
        // The backing is opaque ARGB. Pixel reads drop alpha, so 0xff102030 reads back as
        // 0x102030.
        std::vector<std::uint32_t> pixels(200 * 100, 0xff102030u);
        for (int y = 40; y < 60; ++y)
            for (int x = 50; x < 70; ++x)
                pixels[std::size_t(y * 200 + x)] = 0xffff8000u;
        window->setBacking(pixels.data(), 200, 100);
        window->present(IntRect(0, 0, 200, 100));
        EXPECT_EQ(window->usesSharedMemory(), !noShm);
        EXPECT_EQ(host->pixel(window->window(), 5, 5), 0x102030u);
        EXPECT_EQ(host->pixel(window->window(), 55, 45), 0xff8000u);
        // Only the presented rectangle changes.
        std::fill(pixels.begin(), pixels.end(), 0xff0000ffu);
        window->present(IntRect(0, 0, 10, 10));
        EXPECT_EQ(host->pixel(window->window(), 5, 5), 0x0000ffu);
        EXPECT_EQ(host->pixel(window->window(), 55, 45), 0xff8000u);
        // Rectangles beyond the backing are clipped.
        window->present(IntRect(-50, -50, 5000, 5000));
        EXPECT_EQ(host->pixel(window->window(), 55, 45), 0x0000ffu);
    }
}

TEST_F(X11WindowTest, ButtonsWheelAndDoubleClicksThroughRealInput) {
    auto window = makeChild(10, 20);
    x11test::pumpFor(*display, 20);
    // The root point is (140, 160). Minus the parent at (100, 100) and the child at (10, 20), the
    // window sees (30, 40).
    host->moveTo(100 + 10 + 30, 100 + 20 + 40);
    host->click(1);
    host->click(1); // double click
    host->click(1); // a third press is no second double click
    host->click(3);
    host->click(3); // right double press: no flag 64
    host->click(4);
    host->key(XK_Shift_L, true);
    host->key(XK_Control_L, true);
    host->click(5);
    host->key(XK_Control_L, false);
    host->key(XK_Shift_L, false);
    // X button 1 is logged as 0 and button 3 as 1. A left press carries flag 8, plus 64 on the
    // second click, and a right press carries 16. Releases carry 0. Button 4 gives a vertical
    // notch of 30, and button 5 with Shift+Ctrl gives a horizontal -25 with both flags removed.
    std::vector<std::string> expected = {"down 0 30,40 8",  "up 0 30,40 0",   "down 0 30,40 72",
                                         "up 0 30,40 0",    "down 0 30,40 8", "up 0 30,40 0",
                                         "down 1 30,40 16", "up 1 30,40 0",   "down 1 30,40 16",
                                         "up 1 30,40 0",    "wheel 0,30 0",   "wheel -25,0 0"};
    ASSERT_TRUE(x11test::pumpUntil(*display, [&] { return window->log.size() >= expected.size(); }));
    EXPECT_EQ(window->log, expected);
}

TEST_F(X11WindowTest, KeysReachTheWindowOnlyWithTheFocus) {
    auto window = makeChild();
    x11test::pumpFor(*display, 20);
    host->tap(XK_a);
    // The pause lets any wrongly routed key arrive before the log is checked.
    x11test::pumpFor(*display, 30);
    EXPECT_TRUE(window->log.empty()); // the host keeps the keyboard
    window->takeFocus();
    host->type("aZ");
    host->tap(XK_Escape);
    host->tap(XK_Left);
    ASSERT_TRUE(x11test::pumpUntil(*display, [&] { return window->log.size() >= 4; }));
    // Letters carry key code 0 with their text, the Shift of 'Z' included, while Escape and Left
    // carry codes 9 and 4 with no text.
    EXPECT_EQ(window->log, (std::vector<std::string>{"key 0 'a'", "key 0 'Z'", "key 9 ''", "key 4 ''"}));
    window->restoreFocus();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host->dpy(), &focus, &revert);
    EXPECT_EQ(focus, parent); // given back to the host
}

TEST_F(X11WindowTest, ParentDestroyedFirstNeverCrashesNorReachesTheHostsHandler) {
    auto window = makeChild();
    std::vector<std::uint32_t> pixels(200 * 100, 0xffffffffu);
    window->setBacking(pixels.data(), 200, 100);
    // Xlib has one error handler per process. Installing hostErrorHandler stands for the
    // application's handler, which the window's X errors must never reach.
    XErrorHandler before = XSetErrorHandler(hostErrorHandler);
    gHostErrors = 0;
    host->destroy(parent);
    // Calls made before the destruction is seen hit a dead window: trapped, not reported to the host.
    window->present(IntRect(0, 0, 200, 100));
    window->setBounds(IntRect(0, 0, 50, 50));
    ASSERT_TRUE(x11test::pumpUntil(*display, [&] { return window->destroyed; }));
    EXPECT_FALSE(window->alive());
    // Once the window is dead, these calls must do nothing.
    window->present(IntRect(0, 0, 200, 100));
    window->show();
    window->destroy();
    EXPECT_EQ(gHostErrors, 0);
    // Restoring the old handler returns the one in force, which shows the window left
    // hostErrorHandler in place.
    EXPECT_EQ(XSetErrorHandler(before), hostErrorHandler); // the host's handler is still in force
}

TEST_F(X11WindowTest, ConnectionIsSharedAndClosedAfterTheLast) {
    auto a = makeChild();
    auto b = makeChild();
    EXPECT_EQ(&a->display(), &b->display());
    // The count comes through Host's own connection, so it reflects the server's state.
    EXPECT_EQ(host->childCount(parent), 2);
    a.reset();
    b.reset();
    EXPECT_EQ(host->childCount(parent), 0);
    // The fixture held the last reference. Releasing it closes the connection.
    display.reset();
    EXPECT_FALSE(X11Display::isOpen());
}

TEST_F(X11WindowTest, ClipboardWrittenIsReadByAnotherClient) {
    ASSERT_TRUE(display->writeClipboardText("caf\xc3\xa9 \xe2\x82\xac"));
    Display* h = host->dpy();
    Window requestor = XCreateSimpleWindow(h, DefaultRootWindow(h), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(h, "CLIPBOARD", False), utf8 = XInternAtom(h, "UTF8_STRING", False);
    Atom prop = XInternAtom(h, "TEST_PROP", False);
    // Host asks for CLIPBOARD as UTF8_STRING into TEST_PROP. The shared connection must be pumped
    // so its owner can answer.
    XConvertSelection(h, clipboard, utf8, prop, requestor, CurrentTime);
    XFlush(h);
    std::string received;
    bool done = false;
    x11test::pumpUntil(
        *display, [&] { return done; }, 1000,
        [&] {
            XEvent e;
            // A SelectionNotify with no property means a refusal, and received then stays empty.
            // The property is deleted as it is read.
            if (XCheckTypedWindowEvent(h, requestor, SelectionNotify, &e)) {
                done = true;
                Atom type;
                int format;
                unsigned long n, after;
                unsigned char* data = nullptr;
                if (e.xselection.property &&
                    XGetWindowProperty(h, requestor, prop, 0, 1000, True, AnyPropertyType, &type, &format, &n,
                                       &after, &data) == Success &&
                    data) {
                    received.assign(reinterpret_cast<char*>(data), n);
                    XFree(data);
                }
            }
        });
    EXPECT_EQ(received, "caf\xc3\xa9 \xe2\x82\xac");
    // Our own text comes back without a round trip as well.
    EXPECT_EQ(display->readClipboardText(), "caf\xc3\xa9 \xe2\x82\xac");
    // Text one byte over the limit is refused on write.
    EXPECT_FALSE(display->writeClipboardText(std::string(X11Display::kMaxClipboardBytes + 1, 'x')));
    XDestroyWindow(h, requestor);
}

namespace {
// Another client owning CLIPBOARD with the given bytes, answering requests on its own thread.
void serveClipboard(std::string bytes, std::atomic<bool>& ready, std::atomic<bool>& stop) {
    // This is a separate connection on its own thread, so it can answer while the test thread
    // blocks in readClipboardText.
    Display* d = XOpenDisplay(nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    // The sync makes ownership take effect on the server before ready lets the reader ask.
    XSync(d, False);
    ready = true;
    while (!stop) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != SelectionRequest) continue;
            x11test::answerSelection(d, e.xselectionrequest, bytes);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}
} // namespace

TEST_F(X11WindowTest, ClipboardOfAnotherClientIsReadSafely) {
    struct Case {
        std::string served, expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"bad \xff utf8", "bad \xef\xbf\xbd utf8"},
        {std::string(X11Display::kMaxClipboardBytes + 10, 'y'), ""}, // too large: refused
    };
    for (const Case& c : cases) {
        std::atomic<bool> ready{false}, stop{false};
        std::thread owner(serveClipboard, c.served, std::ref(ready), std::ref(stop));
        while (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(display->readClipboardText(), c.expected);
        // Stopping and joining before the next case lets the next owner take the selection
        // cleanly.
        stop = true;
        owner.join();
    }
}

TEST_F(X11WindowTest, DesktopScaleFollowsXftDpi) {
    Display* h = host->dpy();
    auto setResources = [&](const std::string& text) {
        // Host replaces the root's resource property, and the display must read the new value on
        // each call.
        XChangeProperty(h, DefaultRootWindow(h), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        XSync(h, False);
    };
    setResources("Xft.dpi:\t144\n*multiClickTime:\t300\n");
    // The scale follows dpi as a ratio to 96: 144 gives 1.5 and 192 gives 2.
    EXPECT_EQ(display->desktopScale(), 1.5f);
    EXPECT_EQ(display->doubleClickTime(), 300);
    setResources("Xft.dpi:\t192\n");
    EXPECT_EQ(display->desktopScale(), 2.0f);
    XDeleteProperty(h, DefaultRootWindow(h), XA_RESOURCE_MANAGER);
    XSync(h, False);
    // Without resources, the defaults are a scale of 1 and a double-click time of 400 ms.
    EXPECT_EQ(display->desktopScale(), 1.0f);
    EXPECT_EQ(display->doubleClickTime(), 400);
}

TEST_F(X11WindowTest, DroppedFilesDeliverTheFirstPath) {
    auto window = makeChild(20, 10);
    // The root point is (127, 119). Minus the parent at (100, 100) and the child at (20, 10), the
    // window sees (7, 9).
    host->beginDrop(window->window(), 100 + 20 + 7, 100 + 10 + 9,
                    "file:///tmp/first%20file.wav\r\nfile:///tmp/second.wav\r\n");
    x11test::pumpUntil(
        *display, [&] { return host->dropFinished && !window->dropped.empty(); }, 1000,
        [&] { host->serveDrop(); });
    EXPECT_TRUE(host->dropStatusAccepted);
    EXPECT_TRUE(host->dropFinishedAccepted);
    EXPECT_EQ(window->dropped, "/tmp/first file.wav");
    EXPECT_EQ(window->dropPoint, Point(7, 9));
    // A window that takes no files refuses.
    window->drops = false;
    window->dropped.clear();
    host->beginDrop(window->window(), 120, 120, "file:///tmp/x.wav\r\n");
    // When the window refuses, it sends no data request, so the wait ends on dropFinished alone.
    x11test::pumpUntil(
        *display, [&] { return host->dropFinished; }, 1000, [&] { host->serveDrop(); });
    EXPECT_FALSE(host->dropStatusAccepted);
    EXPECT_FALSE(host->dropFinishedAccepted);
    EXPECT_EQ(window->dropped, "");
}
