/*
 * Drives the X11 editor window as a host would: TestRunLoop stands in for the host's run loop, and
 * timers and watched descriptors run only while a test pumps it. Every X event, tick and paint
 * therefore reaches the window inside pumpUntil() or pumpFor(). The fixture opens a connection
 * through x11test::Host, makes a top-level parent and creates the editor under it with
 * createNativeWindow(). Tests then move the pointer, press keys and read pixels through Host.
 * ProbeControl logs what reaches it as strings that tests match exactly. Modal popups and dialogs
 * block until they end, so input for them is sent from the opened callback, from
 * setDialogOpenedHook or from a Later tick client.
 */
#include "platform/linux/gui/X11EditorWindow.h"
#include "gui/Canvas.h"
#include "gui/Control.h"
#include "gui/Menu.h"
#include "gui/OpenSaveDialog.h"
#include "gui/PopupMenu.h"
#include "gui/RootControl.h"
#include "gui/RunLoop.h"
#include "gui/TextEditor.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"
#include "platform/linux/gui/X11Dialogs.h"
#include "platform/linux/gui/X11PopupMenu.h"
#include "platform/linux/gui/X11TextEditor.h"

#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace gui;
using namespace gui::x11;
using Clock = std::chrono::steady_clock;

namespace {

// The host's run loop, by hand: repeating timers and watched descriptors, served by pump().
class TestRunLoop : public RunLoop {
public:
    // When false, addReadableFd refuses with false, so tests can check that the window falls back
    // to polling on its tick.
    bool acceptFds = true;
    // When false, addTimer returns -1, which no real id can take because ids start at 1.
    bool acceptTimers = true;

    int addTimer(int periodMs, Callback callback) override {
        if (!acceptTimers) return -1;
        int id = next_++;
        // A new timer first falls due one period after it is added.
        timers_[id] = {periodMs, Clock::now() + std::chrono::milliseconds(periodMs), std::move(callback)};
        return id;
    }
    void removeTimer(int id) override { timers_.erase(id); }
    bool addReadableFd(int fd, Callback callback) override {
        if (!acceptFds) return false;
        // There is one callback per descriptor; adding the same descriptor again replaces the
        // earlier one.
        fds_[fd] = std::move(callback);
        return true;
    }
    void removeFd(int fd) override { fds_.erase(fd); }
    std::size_t timerCount() const { return timers_.size(); }
    std::size_t fdCount() const { return fds_.size(); }

    // Serves timers and descriptors until done() or the time is up.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 1000) {
        // done() is checked before each step, so a condition that already holds returns true
        // without serving anything. The result is false only when the deadline passes first.
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            step();
        }
        return true;
    }
    void pumpFor(int ms) {
        // The condition never holds, so this always runs for the full time and ignores the false
        // result.
        pumpUntil([] { return false; }, ms);
    }

private:
    void step() {
        auto now = Clock::now();
        // Due ids are collected first so that callbacks which add or erase timers cannot disturb
        // the walk over timers_.
        std::vector<int> due;
        for (auto& [id, t] : timers_)
            if (t.due <= now) due.push_back(id);
        for (int id : due) {
            auto found = timers_.find(id);
            if (found == timers_.end()) continue; // removed by an earlier callback
            // The next due time counts from this step, not the old due time, so a late step fires
            // once and does not catch up in bursts.
            found->second.due = now + std::chrono::milliseconds(found->second.period);
            // The callback is copied because erasing its entry would destroy the std::function
            // while it runs.
            auto callback = found->second.callback; // the callback may remove its own timer
            callback();
        }
        std::vector<pollfd> polls;
        for (auto& [fd, cb] : fds_)
            polls.push_back({fd, POLLIN, 0});
        if (!polls.empty()) {
            // The 1 ms poll timeout also paces the loop. The count check skips a descriptor that
            // an earlier callback in this step removed.
            if (poll(polls.data(), polls.size(), 1) > 0)
                for (const pollfd& p : polls)
                    if ((p.revents & POLLIN) && fds_.count(p.fd)) {
                        auto callback = fds_[p.fd];
                        callback();
                    }
        } else {
            // With no descriptors to wait on, the short sleep keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    struct TimerEntry {
        int period;
        Clock::time_point due;
        Callback callback;
    };
    // The map orders timers by id, so timers that are due together run in the order they were
    // added.
    std::map<int, TimerEntry> timers_;
    std::map<int, Callback> fds_;
    int next_ = 1;
};

// A plain control that fills itself and records what reaches it.
class ProbeControl : public Control {
public:
    ProbeControl(UserInterface& ui, Color colour) : Control(ui), colour_(colour) {}
    std::vector<std::string> log;
    int paints = 0;
    void setColour(Color c) {
        colour_ = c;
        repaint();
    }
    void paint(Canvas& canvas) override {
        ++paints;
        canvas.fillRect(localBounds(), colour_);
    }
    void mouseDown(int button, Point p, int flags) override {
        // Entries read "down <button> <x,y> <flags>", with the point local to the control, which
        // is the form has() matches.
        log.push_back("down " + std::to_string(button) + " " + pt(p) + " " + std::to_string(flags));
        Control::mouseDown(button, p, flags);
    }
    void mouseUp(int button, Point p, int flags) override {
        log.push_back("up " + std::to_string(button) + " " + pt(p) + " " + std::to_string(flags));
        Control::mouseUp(button, p, flags);
    }
    void mouseMoved(Point p, int flags) override {
        // Moves carrying kPreEventMove are left out of the log, so the tests match only the other
        // moves.
        if (!(flags & kPreEventMove)) log.push_back("move " + pt(p) + " " + std::to_string(flags));
        Control::mouseMoved(p, flags);
    }
    void mouseExited() override {
        log.push_back("exit");
        Control::mouseExited();
    }
    bool wheel(int phase, int axes, Point p, int flags, Point speed, Point distance) override {
        // Only the phase, the distance and the flags are logged.
        log.push_back("wheel " + std::to_string(phase) + " " + pt(distance) + " " + std::to_string(flags));
        return true;
    }
    // Matching is exact on the whole entry string.
    bool has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

private:
    static std::string pt(Point p) {
        char b[64];
        // %g prints 10,10 rather than 10.000000,10.000000, which matches the expected entries.
        std::snprintf(b, sizeof b, "%g,%g", p.x, p.y);
        return b;
    }
    Color colour_;
};

// Runs an action from the ticks of modal loops until it returns true.
struct Later : TickClient {
    std::function<bool()> action;
    void tick() override {
        // The action is cleared after its first true result, so later ticks do nothing.
        if (action && action()) action = nullptr;
    }
};

int openFdCount() {
    int n = 0;
    // The count includes "." and "..", and the descriptor opendir holds. That offset is the same
    // on every call, so comparisons between calls still hold.
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

class X11EditorWindowTest : public ::testing::Test {
protected:
    x11test::DisplayTurn turn_; // first: held before SetUp and after TearDown
    void SetUp() override {
        // Without a display the setup returns early and host stays null.
        if (!x11test::requireDisplay()) return;
        host = std::make_unique<x11test::Host>();
        ASSERT_NE(host->dpy(), nullptr);
        // The parent spans root (200,150) to (1100,750). Later points such as (800,650) and
        // (1050,700) are built from that origin.
        parent = host->makeTopLevel(200, 150, 900, 600);
        // The parent holds the keyboard so that tests can check the focus comes back to it when a
        // text field closes.
        XSetInputFocus(host->dpy(), parent, RevertToParent, CurrentTime);
        host->sync();
    }
    void TearDown() override {
        // The window goes first, before the environment and the dialog hook are reset for the next
        // test.
        window.reset();
        unsetenv("VIREO_X11_NO_SHM");
        unsetenv("VIREO_NO_DESKTOP_DIALOGS");
        setDialogOpenedHook({});
    }

    // With settle false nothing is pumped, which the open and close cycle test relies on.
    void open(float scale = 1.0f, Point size = {400, 300}, bool settle = true) {
        NativeWindowParams params;
        params.parent = parent;
        params.size = size;
        params.scale = scale;
        params.runLoop = &loop;
        auto made = createNativeWindow(params);
        ASSERT_TRUE(made);
        // createNativeWindow returns the base type, and the tests need X11EditorWindow's own
        // methods.
        window.reset(static_cast<X11EditorWindow*>(made.release()));
        if (settle) loop.pumpFor(20);
    }
    ProbeControl* addProbe(Rect bounds, Color colour) {
        auto* probe = new ProbeControl(window->userInterface(), colour);
        probe->bounds.assign(bounds);
        probe->parent.assign(&window->userInterface().root());
        return probe;
    }
    // A text field on the editor's root, for the test to open.
    std::unique_ptr<TextEditor> addField(Rect bounds) {
        auto editor = window->createTextEditor(window->userInterface());
        editor->bounds.assign(bounds);
        editor->parent.assign(&window->userInterface().root());
        return editor;
    }
    // Root coordinates of a logical point of the editor.
    void pointerTo(Point logical) {
        IntRect r = window->activeRootBounds();
        // Logical points are scaled and offset by the window's origin on the root. At scale 2,
        // logical (60,50) becomes (left+120, top+100).
        host->moveTo(r.left + int(logical.x * window->scale()), r.top + int(logical.y * window->scale()));
    }
    std::uint32_t pixelAt(Point logical) {
        // The pixel is read in device pixels within the editor's own window and returned as
        // 0xRRGGBB.
        return host->pixel(Window(window->nativeHandle()), int(logical.x * window->scale()),
                           int(logical.y * window->scale()));
    }

    std::unique_ptr<x11test::Host> host;
    Window parent = 0;
    TestRunLoop loop;
    std::unique_ptr<X11EditorWindow> window;
};

} // namespace

TEST_F(X11EditorWindowTest, EmbedsAsAChildAtTheLogicalSizeTimesTheScale) {
    EXPECT_STREQ(nativeWindowApi(), "x11");
    // The size is given in logical units; at scale 1.5, 850 × 524 becomes 1275 × 786 device
    // pixels.
    open(1.5f, {850, 524});
    Window w = Window(window->nativeHandle());
    Window root = 0, parentReturn = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(host->dpy(), w, &root, &parentReturn, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parentReturn, parent);
    XWindowAttributes a{};
    XGetWindowAttributes(host->dpy(), w, &a);
    EXPECT_EQ(a.width, 1275);
    EXPECT_EQ(a.height, 786);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(window->userInterface().root().width(), 850.0f);
    window->setLogicalSize({500, 400});
    XGetWindowAttributes(host->dpy(), w, &a);
    EXPECT_EQ(a.width, 750);
    EXPECT_EQ(window->userInterface().root().height(), 400.0f);
    // The toolkit resizing the root resizes the window.
    window->userInterface().root().setSize(300, 200);
    XGetWindowAttributes(host->dpy(), w, &a);
    EXPECT_EQ(a.width, 450);
    EXPECT_EQ(a.height, 300);
    EXPECT_EQ(window->logicalSize(), Point(300, 200));
    window->setLogicalSize({500, 400});
    window->setScale(100.0f); // outside 0.5..4: no scale given, the desktop's (1 here)
    EXPECT_EQ(window->scale(), 1.0f);
    window->setScale(2.1f);
    // 2.1 becomes 2, so the 500-wide logical size becomes 1000 device pixels.
    EXPECT_EQ(window->scale(), 2.0f);
    XGetWindowAttributes(host->dpy(), w, &a);
    EXPECT_EQ(a.width, 1000);
    EXPECT_TRUE(window->hide());
    XGetWindowAttributes(host->dpy(), w, &a);
    EXPECT_EQ(a.map_state, IsUnmapped);
    EXPECT_TRUE(window->show());
    // Only one host timer remains at the end.
    EXPECT_EQ(loop.timerCount(), 1u); // the tick; no toolkit timer runs
}

TEST_F(X11EditorWindowTest, RefusedWithoutTheHostsTimersOrAParent) {
    NativeWindowParams params;
    params.parent = parent;
    // Each creation below fails for its own reason. No child window is left behind, and the shared
    // display is closed again.
    EXPECT_FALSE(createNativeWindow(params)); // no run loop
    loop.acceptTimers = false;
    params.runLoop = &loop;
    EXPECT_FALSE(createNativeWindow(params)); // the tick refused
    loop.acceptTimers = true;
    // This id is taken to name no window on the test server.
    params.parent = 0x7ffffff0; // no such window
    EXPECT_FALSE(createNativeWindow(params));
    EXPECT_EQ(host->childCount(parent), 0);
    EXPECT_FALSE(X11Display::isOpen());
}

TEST_F(X11EditorWindowTest, PaintsOnlyDirtyRegionsAndNothingWhenIdle) {
    for (bool noShm : {false, true}) {
        // The variable is read when the window opens, so this pass runs with shared memory off.
        if (noShm) setenv("VIREO_X11_NO_SHM", "1", 1);
        open();
        EXPECT_EQ(window->usesSharedMemory(), !noShm);
        auto* a = addProbe(Rect(10, 10, 60, 60), Color(255, 0, 0));
        auto* b = addProbe(Rect(200, 10, 250, 60), Color(0, 255, 0));
        // Paints happen on ticks, so the probes' first paints are awaited rather than assumed.
        loop.pumpUntil([&] { return a->paints > 0 && b->paints > 0; });
        EXPECT_EQ(pixelAt({20, 20}), 0xff0000u);
        EXPECT_EQ(pixelAt({210, 20}), 0x00ff00u);
        int aPaints = a->paints, bPaints = b->paints;
        loop.pumpFor(50);
        EXPECT_EQ(a->paints, aPaints); // idle: nothing painted
        EXPECT_FALSE(window->paintDirty());
        // setColour calls repaint, which dirties only a's bounds; b lies outside that region and
        // is not painted again.
        a->setColour(Color(0, 0, 255));
        loop.pumpUntil([&] { return a->paints > aPaints; });
        EXPECT_EQ(b->paints, bPaints); // outside the dirty region
        EXPECT_EQ(pixelAt({20, 20}), 0x0000ffu);
        EXPECT_EQ(pixelAt({210, 20}), 0x00ff00u);
        window.reset();
    }
}

TEST_F(X11EditorWindowTest, ExposedAreasArePaintedAgain) {
    open();
    auto* a = addProbe(Rect(0, 0, 400, 300), Color(10, 200, 30));
    loop.pumpUntil([&] { return a->paints > 0; });
    // A window of the host over ours, then gone: the uncovered part is exposed.
    Window cover = host->makeTopLevel(210, 160, 100, 100);
    int before = a->paints;
    host->destroy(cover);
    loop.pumpUntil([&] { return a->paints > before; });
    EXPECT_EQ(pixelAt({50, 50}), 0x0ac81eu);
}

TEST_F(X11EditorWindowTest, MouseAndWheelReachControlsInLogicalPixels) {
    // At scale 2 each device pixel is half a logical pixel. The pointer at logical (60,50) lands
    // at (10,10) local to the probe at (50,40).
    open(2.0f);
    auto* probe = addProbe(Rect(50, 40, 150, 140), Color(0, 0, 0));
    loop.pumpFor(20);
    pointerTo({60, 50});
    host->button(1, true);
    pointerTo({64, 53});
    host->button(1, false);
    // X button 3 reaches the control as button 1, and X button 4 as a wheel event with a logical
    // distance of 0,30. The expected log entries check both.
    host->click(3);
    host->click(4);
    // The press, the move, the release, the right press and the wheel give at least seven entries.
    ASSERT_TRUE(loop.pumpUntil([&] { return probe->log.size() >= 7; }));
    EXPECT_TRUE(probe->has("down 0 10,10 8")) << ::testing::PrintToString(probe->log);
    EXPECT_TRUE(probe->has("move 14,13 8")) << ::testing::PrintToString(probe->log);
    EXPECT_TRUE(probe->has("up 0 14,13 0")) << ::testing::PrintToString(probe->log);
    EXPECT_TRUE(probe->has("down 1 14,13 16")) << ::testing::PrintToString(probe->log);
    EXPECT_TRUE(probe->has("wheel 1 0,30 0")) << ::testing::PrintToString(probe->log);
}

TEST_F(X11EditorWindowTest, TickFollowsModifiersAndThePointerLeaving) {
    for (bool watchFd : {true, false}) {
        // On the pass that refuses the descriptor, X events must be read on the tick instead.
        loop.acceptFds = watchFd;
        open();
        EXPECT_EQ(window->fdWatched(), watchFd);
        auto* probe = addProbe(Rect(0, 0, 100, 100), Color(0, 0, 0));
        loop.pumpFor(20);
        pointerTo({30, 30});
        ASSERT_TRUE(loop.pumpUntil([&] { return probe->has("move 30,30 0"); }));
        host->key(XK_Shift_L, true);
        // Holding Shift alone must deliver a fresh move at the same point with flag 1 set.
        EXPECT_TRUE(loop.pumpUntil([&] { return probe->has("move 30,30 1"); }));
        host->key(XK_Shift_L, false);
        // Left towards the host's own area (still inside the parent).
        host->moveTo(200 + 600, 150 + 500);
        EXPECT_TRUE(loop.pumpUntil([&] { return probe->has("exit"); }));
        window.reset();
    }
}

// An idle editor wakes the host's thread half as often; work brings the quick tick back.
TEST_F(X11EditorWindowTest, AnIdleEditorTicksLessOftenUntilThereIsWork) {
    open();
    auto* probe = addProbe(Rect(0, 0, 100, 100), Color(0, 0, 0));
    // A new window starts on the quick tick, and the next wait lets it idle into the slow one.
    EXPECT_EQ(window->tickPeriod(), X11EditorWindow::kTickMs);
    auto slowed = [&] { return window->tickPeriod() == X11EditorWindow::kIdleTickMs; };
    ASSERT_TRUE(loop.pumpUntil(slowed));
    // Something to paint: the tick that paints it is quick again.
    const int paints = probe->paints;
    // The repaint is the work; the tick that paints it must run at the quick period.
    probe->setColour(Color(0, 0, 255));
    ASSERT_TRUE(loop.pumpUntil([&] { return probe->paints > paints; }));
    EXPECT_EQ(window->tickPeriod(), X11EditorWindow::kTickMs);
    EXPECT_EQ(pixelAt({20, 20}), 0x0000ffu);
    // Input: at once.
    ASSERT_TRUE(loop.pumpUntil(slowed));
    pointerTo({30, 30});
    ASSERT_TRUE(loop.pumpUntil([&] { return probe->has("move 30,30 0"); }));
    EXPECT_EQ(window->tickPeriod(), X11EditorWindow::kTickMs);
    // A call posted from elsewhere is served by the slow tick, which then turns quick.
    ASSERT_TRUE(loop.pumpUntil(slowed));
    struct Target : CallTarget {
        int calls = 0;
        void call(std::int32_t, std::int32_t) override { ++calls; }
    } target;
    // The posted call is served on the slow tick, and the call itself turns the period quick
    // again.
    ASSERT_TRUE(window->userInterface().post(&target, 0, 0));
    ASSERT_TRUE(loop.pumpUntil([&] { return target.calls == 1; }));
    EXPECT_EQ(window->tickPeriod(), X11EditorWindow::kTickMs);
    // Pending calls for the stack target are cancelled before the target goes out of scope.
    window->userInterface().cancelCalls(&target);
}

TEST_F(X11EditorWindowTest, ToolkitTimersRunOnTheHostsTimersOrOnTheTick) {
    open();
    int fired = 0;
    auto timer = window->createTimer();
    timer->Expired.addFunction([&](void*) { ++fired; });
    // A 15 ms timer must fire twice, and once stopped it must not fire during the next 40 ms.
    timer->start(15);
    EXPECT_TRUE(loop.pumpUntil([&] { return fired >= 2; }));
    timer->stop();
    int stopped = fired;
    loop.pumpFor(40);
    EXPECT_EQ(fired, stopped);
    // A timer the host refuses runs from the tick.
    loop.acceptTimers = false;
    auto refused = window->createTimer();
    int refusedFired = 0;
    refused->Expired.addFunction([&](void*) { ++refusedFired; });
    // The host refused this timer, so its two firings can only come from the window's tick.
    refused->start(15);
    EXPECT_TRUE(loop.pumpUntil([&] { return refusedFired >= 2; }));
    loop.acceptTimers = true;
    // A timer stopped by its own handler (its host timer goes while it runs).
    auto once = window->createTimer();
    int onceFired = 0;
    once->Expired.addFunction([&](void* t) {
        ++onceFired;
        static_cast<Timer*>(t)->stop();
    });
    once->start(5);
    loop.pumpFor(50);
    EXPECT_EQ(onceFired, 1);
}

TEST_F(X11EditorWindowTest, PopupMenuChosenWithKeysAndDismissedWithEscape) {
    open();
    Menu menu;
    // The hidden item, the separator and the disabled item are all passed over by the arrow keys.
    MenuItem& first = menu.addItem("Copy & paste", 1);
    menu.addItem("Hidden", 2).visible.assign(false);
    menu.addSeparator();
    MenuItem& disabled = menu.addItem("Disabled", 3);
    disabled.enabled.assign(false);
    MenuItem& sub = menu.addItem("More", 4);
    MenuItem& inner = sub.addItem("Inner", 5);
    inner.checked.assign(true);
    int selectedFirst = 0, selectedInner = 0;
    bool menuGoneWhenSelected = false;
    first.Selected.addFunction([&](void*) { ++selectedFirst; });
    auto popup = window->createPopupMenu();
    auto* x11popup = static_cast<X11PopupMenu*>(popup.get());
    inner.Selected.addFunction([&](void*) {
        ++selectedInner;
        // This records whether every menu level had closed by the time the selection handler ran.
        menuGoneWhenSelected = x11popup->openLevels() == 0;
    });
    std::vector<std::string> seen;
    // Down: "Copy & paste"; Down skips the hidden, the separator and the disabled: "More"; Right opens it.
    x11popup->opened = [&](X11PopupMenu& m) {
        host->tap(XK_Down);
        auto deadline = Clock::now() + std::chrono::seconds(1);
        window->display().runModal([&] { return m.highlighted() == &first || Clock::now() > deadline; });
        // The highlighted row: the blue at about 60 % over the graphite background.
        XWindowAttributes a{};
        XGetWindowAttributes(host->dpy(), Window(m.levelWindow(0)), &a);
        // Both pixels are taken 4 pixels from the right edge: y 7 lies in the highlighted first
        // row and y 3 above it.
        std::uint32_t hover = host->pixel(Window(m.levelWindow(0)), a.width - 4, 4 + 3);
        std::uint32_t background = host->pixel(Window(m.levelWindow(0)), a.width - 4, 3);
        EXPECT_NEAR(int(hover >> 16), 43, 3);
        EXPECT_NEAR(int((hover >> 8) & 0xff), 110, 3);
        EXPECT_NEAR(int(hover & 0xff), 168, 3);
        EXPECT_EQ(background, 0x24272cu);
        host->tap(XK_Down);
        host->tap(XK_Right);
        window->display().runModal(
            [&] { return (m.openLevels() == 2 && m.highlighted() == &inner) || Clock::now() > deadline; });
        seen.push_back(m.highlighted() ? m.highlighted()->text.value() : "");
        host->tap(XK_Return);
    };
    // show() returns the chosen item, or nullptr when the menu is dismissed.
    MenuItem* chosen = popup->show(menu, Rect(10, 10, 100, 30));
    EXPECT_EQ(chosen, &inner);
    EXPECT_EQ(selectedInner, 1);
    EXPECT_TRUE(menuGoneWhenSelected);
    EXPECT_EQ(seen, std::vector<std::string>{"Inner"});
    x11popup->opened = [&](X11PopupMenu&) { host->tap(XK_Escape); };
    EXPECT_EQ(popup->show(menu, Rect(10, 10, 100, 30)), nullptr);
    EXPECT_EQ(selectedFirst, 0);
    // A click outside closes it.
    x11popup->opened = [&](X11PopupMenu&) {
        // This point is inside the parent but well outside the menu.
        host->moveTo(200 + 850, 150 + 550);
        host->click(1);
    };
    EXPECT_EQ(popup->show(menu, Rect(10, 10, 100, 30)), nullptr);
    // The first item chosen by a click.
    x11popup->opened = [&](X11PopupMenu& m) {
        IntRect r = window->activeRootBounds();
        // The pointer goes just below the anchor rectangle's bottom edge at logical 30, onto the
        // first visible row.
        host->moveTo(r.left + 40, r.top + 30 + 4 + 11);
        host->click(1);
    };
    EXPECT_EQ(popup->show(menu, Rect(10, 10, 100, 30)), &first);
    EXPECT_EQ(selectedFirst, 1);
}

TEST_F(X11EditorWindowTest, MenuOpenedDuringAPressCancelsThePress) {
    open();
    auto* probe = addProbe(Rect(0, 0, 200, 200), Color(0, 0, 0));
    Menu menu;
    menu.addItem("One", 1);
    auto popup = window->createPopupMenu();
    auto* x11popup = static_cast<X11PopupMenu*>(popup.get());
    bool shown = false;
    // Pressed may fire again while the menu is open, and the flag opens the menu only once.
    probe->Pressed.addFunction([&](void*) {
        if (shown) return;
        shown = true;
        x11popup->opened = [&](X11PopupMenu& m) {
            auto deadline = Clock::now() + std::chrono::seconds(1);
            // While the menu is open, the probe must receive a mouseUp at (-1,-1) that cancels its
            // press before Escape closes the menu.
            window->display().runModal([&] { return probe->has("up 0 -1,-1 0") || Clock::now() > deadline; });
            host->tap(XK_Escape);
        };
        popup->show(menu, Rect(10, 10, 100, 30));
    });
    loop.pumpFor(20);
    pointerTo({50, 50});
    host->button(1, true);
    ASSERT_TRUE(loop.pumpUntil([&] { return shown; }));
    host->button(1, false);
    loop.pumpFor(30);
    EXPECT_TRUE(probe->has("up 0 -1,-1 0")) << ::testing::PrintToString(probe->log);
    // After the cancelled press, the root no longer thinks a press is in progress.
    EXPECT_FALSE(window->userInterface().root().pressInProgress());
}

TEST_F(X11EditorWindowTest, TextFieldCommitsOnEnterAndCancelsOnEscape) {
    open();
    auto editor = addField(Rect(20, 20, 220, 44));
    auto* field = static_cast<X11TextEditor*>(editor.get());
    editor->text.assign("old");
    int changes = 0, tabs = 0;
    editor->addChangeListener([&](TextEditor&) { ++changes; });
    editor->addTabListener([&](TextEditor&, int direction) { tabs = direction; });
    editor->open();
    ASSERT_NE(field->fieldWindow(), 0u);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host->dpy(), &focus, &revert);
    EXPECT_EQ(focus, Window(field->fieldWindow()));
    host->type("new");
    host->tap(XK_Left);
    // Trace: "new" leaves the caret at the end. Left moves it before "w", Shift+Left selects "e",
    // and typing X replaces it, giving "nXw".
    host->chord(XK_Shift_L, XK_Left);
    host->type("X");
    ASSERT_TRUE(loop.pumpUntil([&] { return field->editText() == "nXw"; })) << field->editText();
    EXPECT_EQ(editor->text.value(), "old"); // nothing committed yet
    host->tap(XK_Return);
    ASSERT_TRUE(loop.pumpUntil([&] { return !editor->isOpen(); }));
    EXPECT_EQ(editor->text.value(), "nXw");
    // Enter commits once, so the change listener runs once.
    EXPECT_EQ(changes, 1);
    XGetInputFocus(host->dpy(), &focus, &revert);
    EXPECT_EQ(focus, parent); // the host has the keyboard again
    // Escape leaves the text alone.
    editor->open();
    host->type("zzz");
    ASSERT_TRUE(loop.pumpUntil([&] { return field->editText() == "zzz"; }));
    host->tap(XK_Escape);
    ASSERT_TRUE(loop.pumpUntil([&] { return !editor->isOpen(); }));
    EXPECT_EQ(editor->text.value(), "nXw");
    // Ctrl+A then typing replaces; Shift+Tab commits and reports -1.
    editor->open();
    host->chord(XK_Control_L, XK_a);
    host->type("q");
    ASSERT_TRUE(loop.pumpUntil([&] { return field->editText() == "q"; }));
    // The tab listener receives -1 for Shift+Tab.
    host->chord(XK_Shift_L, XK_Tab);
    ASSERT_TRUE(loop.pumpUntil([&] { return !editor->isOpen(); }));
    EXPECT_EQ(editor->text.value(), "q");
    EXPECT_EQ(tabs, -1);
    // A press elsewhere in the editor commits an open field.
    editor->open();
    host->type("w");
    ASSERT_TRUE(loop.pumpUntil([&] { return field->editText() == "w"; }));
    // (300,200) lies outside the field's logical bounds (20,20)-(220,44).
    pointerTo({300, 200});
    host->click(1);
    ASSERT_TRUE(loop.pumpUntil([&] { return !editor->isOpen(); }));
    EXPECT_EQ(editor->text.value(), "w");
}

TEST_F(X11EditorWindowTest, TextFieldCopiesAndPastesThroughTheClipboard) {
    open();
    UserInterface& ui = window->userInterface();
    auto editor = addField(Rect(20, 20, 220, 44));
    auto* field = static_cast<X11TextEditor*>(editor.get());
    editor->text.assign("hello");
    int clipboardChanges = 0;
    ui.ClipboardChanged.addFunction([&](void*) { ++clipboardChanges; });
    editor->open(); // all selected
    // Copy takes the whole "hello" selected on open. End then moves the caret, and paste appends,
    // giving "hellohello".
    host->chord(XK_Control_L, XK_c);
    host->tap(XK_End);
    host->chord(XK_Control_L, XK_v);
    ASSERT_TRUE(loop.pumpUntil([&] { return field->editText() == "hellohello"; })) << field->editText();
    EXPECT_EQ(window->readClipboardText(), "hello");
    // The one copy raises ClipboardChanged exactly once.
    EXPECT_EQ(clipboardChanges, 1);
    editor->close();
}

TEST_F(X11EditorWindowTest, MessageBoxTitlesButtonsAndConfirmation) {
    open();
    std::string title;
    setDialogOpenedHook([&](unsigned long, const std::string& t) {
        title = t;
        host->tap(XK_Return);
    });
    int confirmed = 0;
    // Type 3 is titled "Confirmation"; Return confirms, so messageBox returns true and the
    // callback runs once.
    EXPECT_TRUE(window->messageBox("Delete it?", 3, [&] { ++confirmed; }));
    EXPECT_EQ(title, "Confirmation");
    EXPECT_EQ(confirmed, 1);
    setDialogOpenedHook([&](unsigned long, const std::string& t) {
        title = t;
        host->tap(XK_Escape);
    });
    // Type 2 is titled "Information"; Escape gives false and the callback does not run.
    EXPECT_FALSE(window->messageBox("Sure?", 2, [&] { ++confirmed; }));
    EXPECT_EQ(title, "Information");
    EXPECT_EQ(confirmed, 1);
    // An editing command's error carries its own title.
    EXPECT_FALSE(window->titledMessageBox("Could not paste EQ band", "Line 2: unknown key", 2, nullptr));
    EXPECT_EQ(title, "Could not paste EQ band");
}

TEST_F(X11EditorWindowTest, ModalRequestsFromAnotherThreadDoNothing) {
    open();
    Menu menu;
    menu.addItem("One", 1);
    auto popup = window->createPopupMenu();
    bool opened = false;
    setDialogOpenedHook([&](unsigned long, const std::string&) { opened = true; });
    static_cast<X11PopupMenu*>(popup.get())->opened = [&](X11PopupMenu&) { opened = true; };
    bool boxAnswer = true, confirmed = false;
    // chosen starts at a real item, so a nullptr after join shows that show() ran and refused.
    MenuItem* chosen = &menu.item(0);
    std::thread other([&] {
        boxAnswer = window->messageBox("From elsewhere", 3, [&] { confirmed = true; });
        // Both calls come from a thread that is not the window's, and each must return at once
        // without opening anything.
        chosen = popup->show(menu, Rect(0, 0, 10, 10));
    });
    other.join();
    EXPECT_FALSE(boxAnswer);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_FALSE(opened);
}

TEST_F(X11EditorWindowTest, DrawnSaveDialogAddsTheExtensionAndAsksBeforeOverwriting) {
    // This forces the drawn dialog instead of a desktop chooser.
    setenv("VIREO_NO_DESKTOP_DIALOGS", "1", 1);
    open();
    auto folder = std::filesystem::temp_directory_path() / ("vireo-x11-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "taken.mvp") << "x";
    auto dialog = window->createOpenSaveDialog(true);
    dialog->initialFolder.assign(folder.string());
    dialog->defaultExtension.assign("mvp");
    dialog->filter.assign("Presets (*.mvp)|*.mvp");
    setDialogOpenedHook([&](unsigned long, const std::string&) {
        host->type("fresh");
        host->tap(XK_Return);
    });
    EXPECT_TRUE(dialog->run());
    // The typed name "fresh" gains the default extension.
    EXPECT_EQ(dialog->filePath.value(), (folder / "fresh.mvp").string());
    // An existing name asks; Escape on the question keeps the dialog open, then Escape cancels it.
    std::vector<std::string> titles;
    Later later;
    window->display().addTickClient(&later);
    setDialogOpenedHook([&](unsigned long, const std::string& t) {
        titles.push_back(t);
        // The hook runs once for each dialog that opens, "Save" and then "Confirmation". The file
        // dialog's own Escape therefore comes from the Later tick, five ticks after the question
        // has closed.
        if (titles.size() == 1) {
            host->type("taken");
            host->tap(XK_Return);
            return;
        }
        host->tap(XK_Escape);
        later.action = [&, ticks = 0]() mutable {
            if (++ticks < 5) return false;
            host->tap(XK_Escape); // the file dialog has the keyboard again
            return true;
        };
    });
    EXPECT_FALSE(dialog->run());
    window->display().removeTickClient(&later);
    EXPECT_EQ(titles, (std::vector<std::string>{"Save", "Confirmation"}));
    std::filesystem::remove_all(folder);
}

TEST_F(X11EditorWindowTest, DesktopChooserRunsWithAnArgumentVectorAndItsOutputIsThePath) {
    // A stand-in "zenity" first in PATH: records its arguments one per line and prints a path.
    auto bin = std::filesystem::temp_directory_path() / ("vireo-x11-bin-" + std::to_string(getpid()));
    std::filesystem::create_directories(bin);
    auto script = bin / "zenity";
    auto argsFile = bin / "args.txt";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << argsFile.string() << "'\necho /tmp/chosen.mvp\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    // The fake script is found first in PATH and picked as the chooser.
    EXPECT_EQ(desktopChooser(), "zenity");
    open();
    auto dialog = window->createOpenSaveDialog(false);
    // Shell syntax in the title tests that the chooser gets an argument vector rather than a
    // command line.
    dialog->title.assign("Load $(touch /tmp/vireo-x11-pwned) `id`");
    dialog->filter.assign("Presets (*.mvp)|*.mvp;*.xml");
    dialog->initialFolder.assign("/tmp");
    EXPECT_TRUE(dialog->run());
    EXPECT_EQ(dialog->filePath.value(), "/tmp/chosen.mvp");
    std::ifstream in(argsFile);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    // The folder gets a trailing slash, the title arrives literally, and the filter's "|" and ";"
    // are rewritten into this form.
    EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", "--filename=/tmp/",
                                              "--title=Load $(touch /tmp/vireo-x11-pwned) `id`",
                                              "--file-filter=Presets (*.mvp) | *.mvp *.xml"}));
    EXPECT_FALSE(std::filesystem::exists("/tmp/vireo-x11-pwned"));
    // A chooser that fails or answers nonsense gives no file.
    std::ofstream(script) << "#!/bin/sh\necho 'not a path'\n";
    EXPECT_FALSE(dialog->run());
    std::ofstream(script) << "#!/bin/sh\nexit 1\n";
    EXPECT_FALSE(dialog->run());
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(bin);
}

TEST_F(X11EditorWindowTest, DrawnFolderDialogReturnsTheFolderWithATrailingSeparator) {
    setenv("VIREO_NO_DESKTOP_DIALOGS", "1", 1);
    open();
    auto folder = std::filesystem::temp_directory_path() / ("vireo-x11-folder-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "inner");
    auto dialog = window->createFolderDialog();
    // The folder is given with a trailing separator and must come back with one.
    dialog->folder.assign(folder.string() + "/");
    dialog->title.assign("Preset folder");
    std::string title;
    setDialogOpenedHook([&](unsigned long, const std::string& t) {
        title = t;
        host->tap(XK_Down); // ".." then "inner"
        host->tap(XK_Down);
        host->tap(XK_Return);
    });
    EXPECT_TRUE(dialog->run());
    // The drawn folder dialog shows the title with a colon appended.
    EXPECT_EQ(title, "Preset folder:");
    EXPECT_EQ(dialog->folder.value(), (folder / "inner").string() + "/");
    std::filesystem::remove_all(folder);
}

TEST_F(X11EditorWindowTest, TextFieldTakesCharactersBeyondAscii) {
    open();
    // Keys the test keyboard lacks, mapped onto spare key codes.
    Display* h = host->dpy();
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(h, &minCode, &maxCode);
    KeySym symbols[] = {XK_eacute, 0x10020ac /* euro sign */};
    std::vector<KeyCode> codes;
    // The search walks down from the highest key code and takes the first two codes whose first
    // symbol is NoSymbol. The mapping is undone at the end.
    for (int code = maxCode; code >= minCode && codes.size() < 2; --code) {
        int per = 0;
        KeySym* current = XGetKeyboardMapping(h, KeyCode(code), 1, &per);
        bool unused = current && current[0] == NoSymbol;
        if (current) XFree(current);
        if (!unused) continue;
        XChangeKeyboardMapping(h, code, 1, &symbols[codes.size()], 1);
        codes.push_back(KeyCode(code));
    }
    ASSERT_EQ(codes.size(), 2u);
    host->sync();
    loop.pumpFor(30); // the mapping change reaches our connection
    auto editor = addField(Rect(20, 20, 220, 44));
    auto* field = static_cast<X11TextEditor*>(editor.get());
    editor->open();
    for (KeyCode code : codes) {
        // The spare codes are pressed straight through XTest, because Host's typing helpers cannot
        // reach them.
        XTestFakeKeyEvent(h, code, True, CurrentTime);
        XTestFakeKeyEvent(h, code, False, CurrentTime);
    }
    host->sync();
    // The field must hold the UTF-8 of the two mapped symbols, in order.
    EXPECT_TRUE(loop.pumpUntil([&] { return field->editText() == "\xc3\xa9\xe2\x82\xac"; }))
        << field->editText();
    editor->close();
    for (KeyCode code : codes) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(h, code, 1, &none, 1);
    }
    host->sync();
}

TEST_F(X11EditorWindowTest, MultiLineFieldTakesEnterAsANewLine) {
    open();
    auto editor = addField(Rect(20, 20, 220, 120));
    auto* field = static_cast<X11TextEditor*>(editor.get());
    TextStyle style;
    style.multiLine = true;
    editor->style.assign(style);
    editor->open();
    // Trace: "ab", Enter, "cd" and Up leave the caret after "b" on the first line. Backspace
    // removes it, giving four bytes with the newline at index 1.
    host->type("ab");
    host->tap(XK_Return);
    host->type("cd");
    host->tap(XK_Up);
    host->tap(XK_BackSpace);
    ASSERT_TRUE(loop.pumpUntil([&] {
        return field->editText().size() == 4 && field->editText().find('\n') == 1;
    })) << field->editText();
    // Enter in a multi-line field does not commit or close it.
    EXPECT_TRUE(editor->isOpen());
    // Losing the focus commits.
    XSetInputFocus(host->dpy(), parent, RevertToParent, CurrentTime);
    host->sync();
    ASSERT_TRUE(loop.pumpUntil([&] { return !editor->isOpen(); }));
    EXPECT_EQ(editor->text.value(), field->editText());
}

TEST_F(X11EditorWindowTest, DroppedFilesReachTheDropListenersOnlyWhileFilesAreAccepted) {
    // At scale 2, the drop at device offset (40,60) reaches the listener as logical (20,30).
    open(2.0f);
    struct Listener : UserInterface::Listener {
        std::vector<std::string> drops;
        void fileDropped(Point p, const std::string& path) override {
            drops.push_back(std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " " + path);
        }
    } listener;
    UserInterface& ui = window->userInterface();
    ui.addListener(&listener);
    IntRect r = window->activeRootBounds();
    host->beginDrop(Window(window->nativeHandle()), r.left + 40, r.top + 60, "file:///tmp/a.wav\r\n");
    // Each pump step answers the window's messages for the drop until it reports finished.
    loop.pumpUntil([&] {
        host->serveDrop();
        return host->dropFinished;
    });
    // While acceptFiles is false the drop is refused and no listener hears of it.
    EXPECT_FALSE(host->dropStatusAccepted);
    EXPECT_TRUE(listener.drops.empty());
    ui.acceptFiles.assign(true);
    host->beginDrop(Window(window->nativeHandle()), r.left + 40, r.top + 60,
                    "file:///tmp/one%20%26%20two.wav\r\nfile:///tmp/b.wav\r\n");
    loop.pumpUntil([&] {
        host->serveDrop();
        return host->dropFinished;
    });
    EXPECT_TRUE(host->dropFinishedAccepted);
    // Of the two dropped files, only the first reaches the listener, with its percent escapes
    // decoded.
    EXPECT_EQ(listener.drops, std::vector<std::string>{"20,30 /tmp/one & two.wav"});
    ui.removeListener(&listener);
}

TEST_F(X11EditorWindowTest, FullScreenCoversTheMonitorAndEscapeLeaves) {
    open();
    RootControl& root = window->userInterface().root();
    root.fullScreen.assign(true);
    ASSERT_TRUE(window->inFullScreen());
    IntRect r = window->activeRootBounds();
    // The test server has one monitor: the whole screen.
    const int sw = DisplayWidth(host->dpy(), DefaultScreen(host->dpy()));
    const int sh = DisplayHeight(host->dpy(), DefaultScreen(host->dpy()));
    EXPECT_EQ(r, IntRect(0, 0, sw, sh));
    EXPECT_EQ(root.width(), float(sw));
    host->tap(XK_Escape);
    ASSERT_TRUE(loop.pumpUntil([&] { return !window->inFullScreen(); }));
    EXPECT_FALSE(root.fullScreen.value());
    // Leaving full screen restores the earlier logical width of 400.
    EXPECT_EQ(root.width(), 400.0f);
}

TEST_F(X11EditorWindowTest, ParentDestroyedBeforeTheWindowThenANewParent) {
    open();
    addProbe(Rect(0, 0, 100, 100), Color(1, 2, 3));
    // The parent dies under a live window, and the next calls must fail quietly instead of
    // crashing.
    host->destroy(parent);
    loop.pumpFor(30);
    window->setLogicalSize({300, 200});
    EXPECT_FALSE(window->show());
    Window next = host->makeTopLevel(100, 100, 500, 400);
    // Reparenting to a fresh top-level works again, and destroying the window removes its child.
    EXPECT_TRUE(window->setParent(next));
    loop.pumpFor(20);
    EXPECT_EQ(host->childCount(next), 1);
    window.reset();
    EXPECT_EQ(host->childCount(next), 0);
}

TEST_F(X11EditorWindowTest, OpenCloseCyclesLeaveNoWindowsDescriptorsNorMemory) {
    auto residentKb = [] {
        long pages = 0, resident = 0;
        // The second field of statm is resident pages; multiplying by the page size in KB gives
        // KB.
        std::ifstream("/proc/self/statm") >> pages >> resident;
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    };
    auto cycle = [&](int i) {
        // Scales alternate between 1 and 2, and settle is off, so each cycle creates, paints once
        // and destroys the window without pumping.
        open(i % 2 ? 1.0f : 2.0f, {400, 300}, false);
        addProbe(Rect(0, 0, 50, 50), Color(9, 9, 9));
        window->paintDirty();
        window.reset();
    };
    for (int i = 0; i < 10; ++i)
        cycle(i); // warm-up: caches, the input method
    EXPECT_FALSE(X11Display::isOpen());
    int fds = openFdCount();
    long memory = residentKb();
    for (int i = 0; i < 100; ++i)
        cycle(i);
    EXPECT_EQ(host->childCount(parent), 0);
    EXPECT_FALSE(X11Display::isOpen()); // closed after the last window
    EXPECT_EQ(openFdCount(), fds);
    EXPECT_LT(residentKb() - memory, 4096); // one cycle's backing at scale 2 is 469 KB
    // Every host timer and descriptor the windows added has been removed.
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.fdCount(), 0u);
}

TEST_F(X11EditorWindowTest, AServerThatGoesAwayDoesNotEndTheProcess) {
    // A private server for this test alone, on a display number it picks itself.
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    pid_t server = fork();
    if (server == 0) {
        // The server's stdout and stderr go to /dev/null. With -displayfd, the server writes its
        // display number and a newline on the pipe.
        int devnull = ::open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        close(numberPipe[0]);
        std::string fd = std::to_string(numberPipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
               "640x480x24", nullptr);
        _exit(127);
    }
    ASSERT_GT(server, 0);
    close(numberPipe[1]);
    std::string digits;
    char c = 0;
    pollfd wait{numberPipe[0], POLLIN, 0};
    // Reading stops at the newline, at end of file, or after 3 s without a byte.
    while (poll(&wait, 1, 3000) > 0 && read(numberPipe[0], &c, 1) == 1 && c != '\n')
        digits += c;
    close(numberPipe[0]);
    std::string number = ":" + digits;
    std::string previous = std::getenv("DISPLAY");
    // DISPLAY is switched before the window is created, so the editor connects to the private
    // server where otherParent lives.
    setenv("DISPLAY", number.c_str(), 1);
    Display* other = digits.empty() ? nullptr : XOpenDisplay(number.c_str());
    if (!other) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        setenv("DISPLAY", previous.c_str(), 1);
        FAIL() << "a private Xvfb did not start";
    }
    Window otherParent = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(other, otherParent);
    XSync(other, False);
    NativeWindowParams params;
    params.parent = otherParent;
    params.size = {200, 100};
    params.runLoop = &loop;
    auto made = createNativeWindow(params);
    ASSERT_TRUE(made);
    loop.pumpFor(30);
    kill(server, SIGTERM); // the server shuts down (and removes its lock file)
    waitpid(server, nullptr, 0);
    // Still here: the editor falls silent and the host stops watching the dead connection.
    loop.pumpUntil([&] { return loop.fdCount() == 0; }, 500);
    EXPECT_EQ(loop.fdCount(), 0u);
    // Repainting, resizing and destroying after the server is gone must all return normally.
    made->userInterface().root().repaint();
    made->setLogicalSize({300, 200});
    made.reset();
    EXPECT_FALSE(X11Display::isOpen());
    setenv("DISPLAY", previous.c_str(), 1);
    // The test's own connection to that server is gone too: closed with handlers that do not exit.
    XIOErrorHandler before = XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(
        other, [](Display*, void*) {}, nullptr);
    XCloseDisplay(other);
    XSetIOErrorHandler(before);
}

TEST_F(X11EditorWindowTest, DesktopScaleAndUsableScreenSize) {
    Display* h = host->dpy();
    // At 144 dpi the desktop scale is 144 / 96 = 1.5, and open(0) asks for no scale of the host's
    // own.
    std::string resources = "Xft.dpi:\t144\n";
    XChangeProperty(h, DefaultRootWindow(h), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    host->sync();
    open(0.0f);
    EXPECT_EQ(window->scale(), 1.5f);
    const float sw = float(DisplayWidth(h, DefaultScreen(h))), sh = float(DisplayHeight(h, DefaultScreen(h)));
    // The usable size is the screen in logical pixels, with 165 taken from the height.
    EXPECT_EQ(window->usableScreenSize(), Point(std::trunc(sw / 1.5f), std::trunc(sh / 1.5f - 165)));
    XWindowAttributes a{};
    XGetWindowAttributes(h, Window(window->nativeHandle()), &a);
    // The 400-wide logical size at scale 1.5 gives 600 device pixels.
    EXPECT_EQ(a.width, 600);
    // The desktop's scale changes: the window follows while the host has set none.
    XDeleteProperty(h, DefaultRootWindow(h), XA_RESOURCE_MANAGER);
    host->sync();
    // Once the resource is deleted, the desktop scale falls back to 1 and the window follows it to
    // 400 device pixels.
    ASSERT_TRUE(loop.pumpUntil([&] { return window->scale() == 1.0f; }));
    EXPECT_EQ(window->usableScreenSize(), Point(sw, sh - 165));
    XGetWindowAttributes(h, Window(window->nativeHandle()), &a);
    EXPECT_EQ(a.width, 400);
    // A host's scale wins.
    window->setScale(2.0f);
    XChangeProperty(h, DefaultRootWindow(h), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    host->sync();
    // With the host's scale set to 2, the restored 144 dpi resource no longer changes the scale.
    loop.pumpFor(30);
    EXPECT_EQ(window->scale(), 2.0f);
    XDeleteProperty(h, DefaultRootWindow(h), XA_RESOURCE_MANAGER);
    host->sync();
}
