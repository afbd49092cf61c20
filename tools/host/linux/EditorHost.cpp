// The editor host on X11: one display connection per host, a top-level window the plug-in's editor is
// embedded in, and a poll loop over the connection, the plug-in's descriptors and its timers.

#include "tools/host/EditorHost.h"

#include "base/Utf8.h"
#include "gui/Bitmap.h"
#include "gui/PNGWriter.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <poll.h>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

// Input through the X server's test extension and pictures of a window, on one connection: the main
// thread's (EditorHost) or the script player's own (EditorHostInput).
struct XInput {
    // In EditorHost's copies the display and window are borrowed; the copy held by
    // EditorHostInput::Impl owns its display and closes it.
    Display* display = nullptr;
    ::Window window = 0;

    // XTEST motion events take screen positions, so window-relative x and y are translated to
    // root-window coordinates.
    bool rootPoint(int x, int y, int& rx, int& ry, std::string& error) {
        if (!display || !window) {
            error = "no editor window";
            return false;
        }
        ::Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
        return true;
    }

    // Called before each batch of fake input. Only the presence of the extension matters; the
    // event base and version numbers are discarded.
    bool testExtension(std::string& error) {
        int event = 0, errorBase = 0, major = 0, minor = 0;
        if (display && XTestQueryExtension(display, &event, &errorBase, &major, &minor)) return true;
        error = "the X server has no XTEST extension";
        return false;
    }

    // Presses the held modifiers in order, taps the key, then releases the modifiers in reverse
    // order. E.g. ctrl+shift+a gives Control down, Shift down, a down and up, Shift up, Control
    // up. Modifiers with no keycode on this map are dropped without an error. XSync makes the
    // server process the events before this returns.
    bool key(KeySym sym, bool withShift, const std::vector<KeySym>& modifiers, std::string& error) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code == 0) {
            error = std::string("no key produces ") + (XKeysymToString(sym) ? XKeysymToString(sym) : "?");
            return false;
        }
        std::vector<KeyCode> held;
        for (KeySym m : modifiers)
            if (KeyCode c = XKeysymToKeycode(display, m)) held.push_back(c);
        if (withShift) held.push_back(XKeysymToKeycode(display, XK_Shift_L));
        for (KeyCode c : held)
            XTestFakeKeyEvent(display, c, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
        XSync(display, False);
        return true;
    }

    // Whether typing sym needs shift on this keyboard map.
    bool needsShift(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code == 0) return false;
        // Shift is needed when sym is not on the key's first level but is on its second. E.g. an
        // uppercase letter found at level 1 of a key whose level 0 is the lowercase letter.
        return XkbKeycodeToKeysym(display, code, 0, 0) != sym &&
               XkbKeycodeToKeysym(display, code, 0, 1) == sym;
    }

    bool movePointer(int x, int y, std::string& error) {
        int rx = 0, ry = 0;
        // Fails before sending anything when there is no window or XTEST is missing.
        if (!rootPoint(x, y, rx, ry, error) || !testExtension(error)) return false;
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, CurrentTime);
        XSync(display, False);
        return true;
    }

    bool pressButton(int button, bool down, std::string& error) {
        if (!display || !testExtension(error)) return false;
        // Only buttons 1 to 9 are accepted. down true presses and false releases, so a click takes
        // two calls.
        if (button < 1 || button > 9) {
            error = "no pointer button " + std::to_string(button);
            return false;
        }
        XTestFakeButtonEvent(display, unsigned(button), down ? True : False, CurrentTime);
        XSync(display, False);
        return true;
    }

    bool pressKey(const std::string& combination, std::string& error) {
        if (!display || !testExtension(error)) return false;
        std::vector<KeySym> modifiers;
        std::string rest = combination;
        // Splits at each '+' that has something after it, and the part left over is the key name.
        // E.g. "ctrl+shift+F5" holds Control_L and Shift_L and taps F5. Modifier names must be
        // lower case as listed.
        for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
            const std::string m = rest.substr(0, plus);
            rest = rest.substr(plus + 1);
            if (m == "ctrl" || m == "control")
                modifiers.push_back(XK_Control_L);
            else if (m == "shift")
                modifiers.push_back(XK_Shift_L);
            else if (m == "alt")
                modifiers.push_back(XK_Alt_L);
            else if (m == "super")
                modifiers.push_back(XK_Super_L);
            else {
                error = "unknown modifier '" + m + "' (ctrl, shift, alt, super)";
                return false;
            }
        }
        // The key name must be an X keysym name such as "Return", "a" or "F5".
        const KeySym sym = XStringToKeysym(rest.c_str());
        if (sym == NoSymbol) {
            error = "unknown key name '" + rest + "'";
            return false;
        }
        // Shift is passed as false here, because any shift the combination needs comes from an
        // explicit "shift+" modifier.
        return key(sym, false, modifiers, error);
    }

    bool typeText(const std::string& text, std::string& error) {
        if (!display || !testExtension(error)) return false;
        // The text is checked byte by byte while typing, so at the first byte outside 0x20..0x7E
        // the characters before it have already been typed.
        for (unsigned char c : text) {
            if (c < 0x20 || c > 0x7E) {
                error = "only printable ASCII can be typed";
                return false;
            }
            // Latin-1 keysyms are the characters themselves.
            const KeySym sym = KeySym(c);
            // Shift is added per character from the current keyboard map instead of being part of
            // the request.
            if (!key(sym, needsShift(sym), {}, error)) return false;
        }
        return true;
    }

    bool capture(Screenshot& shot, std::string& error) {
        if (!display || !window) {
            error = "no editor window to capture";
            return false;
        }
        // Flushes and waits so the server has handled all earlier requests before the size and
        // pixels are read.
        XSync(display, False);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes)) {
            error = "the editor window is gone";
            return false;
        }
        const uint32_t w = uint32_t(attributes.width), h = uint32_t(attributes.height);
        // The server has pixels only for the part of the window on the screen (asking for more is an
        // error that would end the process): the rest of the picture stays black.
        int rx = 0, ry = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, window, attributes.root, 0, 0, &rx, &ry, &child);
        const int screenW = WidthOfScreen(attributes.screen), screenH = HeightOfScreen(attributes.screen);
        // Visible part in window coordinates. E.g. a window 800 wide at root x -100 on a 1920-wide
        // screen gives x0 = 100 and x1 = min(800, 2020) = 800.
        const int x0 = std::max(0, -rx), y0 = std::max(0, -ry);
        const int x1 = std::min(int(w), screenW - rx), y1 = std::min(int(h), screenH - ry);
        // A window entirely off the screen has no pixels to read, so the capture fails instead of
        // returning an all-black picture.
        if (x1 <= x0 || y1 <= y0) {
            error = "the editor window is not on the screen";
            return false;
        }
        XImage* image =
            XGetImage(display, window, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
        if (image == nullptr) {
            error = "the X server returned no picture of the window";
            return false;
        }
        // Channel positions from the visual's masks (24-bit true colour on every server we meet).
        auto shiftOf = [](unsigned long mask) {
            int s = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++s;
            }
            return s;
        };
        const unsigned long rm = image->red_mask, gm = image->green_mask, bm = image->blue_mask;
        const int rs = shiftOf(rm), gs = shiftOf(gm), bs = shiftOf(bm);
        // Scales a channel of any width to 0..255. E.g. with a 5-bit mask, 31 gives 255 and 16
        // gives 16 * 255 / 31 = 131. A zero mask gives 0.
        auto channel = [](unsigned long pixel, unsigned long mask, int shift) {
            const unsigned long max = mask >> shift;
            return max ? uint32_t(((pixel & mask) >> shift) * 255 / max) : 0u;
        };
        shot.width = w;
        shot.height = h;
        // The whole window area is zeroed first, so the clipped-off parts stay black.
        shot.pixels.assign(size_t(w) * h, 0);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The image holds only the visible rectangle, so its coordinates are offset by x0
                // and y0.
                const unsigned long p = XGetPixel(image, x - x0, y - y0);
                shot.pixels[size_t(y) * w + size_t(x)] =
                    (channel(p, rm, rs) << 16) | (channel(p, gm, gs) << 8) | channel(p, bm, bs);
            }
        XDestroyImage(image);
        return true;
    }
};

// A capture written as a PNG file (by the toolkit's writer, as every image of the product is).
bool writeScreenshot(const Screenshot& shot, const std::string& path, std::string& error) {
    // Pixels are copied in the same row-by-row order with alpha forced to 0xFF. The toolkit
    // writer's exceptions are turned into the error text.
    gui::Bitmap bitmap(int(shot.width), int(shot.height));
    bitmap.setOpaque(true);
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        bitmap.pixels()[i] = 0xFF000000u | shot.pixels[i];
    try {
        gui::PNGWriter().write(bitmap, pathFromUtf8(path));
    } catch (const std::exception& e) {
        error = std::string(e.what()) + ": " + path;
        return false;
    }
    return true;
}

} // namespace

// State of one editor host: the X connection and its top-level window, the plug-in's gui, timer
// and fd extensions, and the host-side tables handed back to the plug-in. Plug-in callbacks reach
// this object through of().
struct EditorHost::Impl {
    struct Timer {
        // periodMs is the clamped period and due is the next time the timer fires.
        uint32_t periodMs = 0;
        Clock::time_point due;
    };

    // Held by reference, so the session must outlive the host.
    ClapHostSession& session;
    Display* display = nullptr;
    ::Window window = 0;
    Atom deleteAtom = 0;
    uint32_t width = 0, height = 0;
    // open is set only after set_parent succeeded and show was called. created tracks the
    // gui.create/gui.destroy pair on its own, so a failed open can still destroy the editor.
    bool open = false;
    // Set by the window manager's close button, by the window being destroyed, or by the plug-in's
    // closed call. It stops runUntil.
    bool closeRequested = false;
    // Milliseconds from gui.set_parent to the first frame the editor showed (-1 when none was seen).
    double firstFrameMs = -1.0;
    bool created = false; // gui.create succeeded, gui.destroy not yet called

    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_timer_support_t* pluginTimers = nullptr;
    const clap_plugin_posix_fd_support_t* pluginFds = nullptr;

    clap_host_gui_t hostGui{};
    clap_host_timer_support_t hostTimers{};
    clap_host_posix_fd_support_t hostFds{};
    clap_host_context_menu_t hostMenu{};

    // Timer ids start at 1 and count up, so an id is not handed out twice during the host's
    // lifetime.
    std::map<clap_id, Timer> timers;
    clap_id nextTimer = 1;
    std::map<int, clap_posix_fd_flags_t> fds;
    // A resize requested by the plug-in, applied later by runUntil.
    bool resizePending = false;
    uint32_t pendingWidth = 0, pendingHeight = 0;
    // Reset on every open. timersLive and fdsLive are filled in only by counts().
    EditorHostCounts counts;
    std::vector<std::string> menuLog;

    explicit Impl(ClapHostSession& s) : session(s) {}
    XInput input() const { return XInput{display, window}; }

    // Finds the host from a plug-in callback. This works only while the session's extension
    // provider is this EditorHost, which the constructor sets up.
    static Impl& of(const clap_host_t* host) {
        auto* provider = ClapHostSession::from(host)->extensionProvider();
        return *static_cast<EditorHost*>(provider)->impl_;
    }
    const clap_plugin_t* plugin() const { return session.plugin(); }

    // ---- host services offered to the plug-in
    static void CLAP_ABI resizeHintsChanged(const clap_host_t*) {}
    static bool CLAP_ABI requestResize(const clap_host_t* h, uint32_t w, uint32_t hh) {
        Impl& self = of(h);
        ++self.counts.resizeRequests;
        // Zero sizes and sizes above 16384 in either direction are refused, but the request is
        // still counted.
        if (w == 0 || hh == 0 || w > 16384 || hh > 16384) return false;
        // Applied from the loop: the plug-in is inside one of its own calls now.
        self.resizePending = true;
        self.pendingWidth = w;
        self.pendingHeight = hh;
        return true;
    }
    static bool CLAP_ABI requestShow(const clap_host_t* h) {
        Impl& self = of(h);
        ++self.counts.showRequests;
        // Returns false when no window exists yet, so a request made before open is reported as
        // not honoured.
        if (self.window) XMapWindow(self.display, self.window);
        return self.window != 0;
    }
    static bool CLAP_ABI requestHide(const clap_host_t* h) {
        Impl& self = of(h);
        ++self.counts.hideRequests;
        if (self.window) XUnmapWindow(self.display, self.window);
        return self.window != 0;
    }
    // The flag telling whether the editor was destroyed is ignored; any closed report ends the run
    // loop.
    static void CLAP_ABI closed(const clap_host_t* h, bool) {
        Impl& self = of(h);
        ++self.counts.closedReports;
        self.closeRequested = true;
    }
    static bool CLAP_ABI registerTimer(const clap_host_t* h, uint32_t period, clap_id* id) {
        Impl& self = of(h);
        if (id == nullptr) return false;
        // Hosts may adjust a period; a zero or tiny one would spin the loop.
        const uint32_t ms = std::clamp<uint32_t>(period, 5, 60000);
        *id = self.nextTimer++;
        // The first call comes one period after registration, not immediately.
        self.timers[*id] = {ms, Clock::now() + std::chrono::milliseconds(ms)};
        ++self.counts.timersRegistered;
        return true;
    }
    static bool CLAP_ABI unregisterTimer(const clap_host_t* h, clap_id id) {
        // Reports true only when the id was registered.
        return of(h).timers.erase(id) == 1;
    }
    static bool CLAP_ABI registerFd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
        Impl& self = of(h);
        // Negative descriptors and ones already registered are refused; modifyFd is the way to
        // change flags.
        if (fd < 0 || self.fds.count(fd)) return false;
        self.fds[fd] = flags;
        return true;
    }
    static bool CLAP_ABI modifyFd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
        Impl& self = of(h);
        const auto it = self.fds.find(fd);
        if (it == self.fds.end()) return false;
        it->second = flags;
        return true;
    }
    static bool CLAP_ABI unregisterFd(const clap_host_t* h, int fd) { return of(h).fds.erase(fd) == 1; }
    // The menu is not shown, so populate adds nothing and perform has nothing to carry out.
    static bool CLAP_ABI menuPopulate(const clap_host_t*, const clap_context_menu_target_t*,
                                      const clap_context_menu_builder_t*) {
        return true; // the host has no entries of its own
    }
    static bool CLAP_ABI menuPerform(const clap_host_t*, const clap_context_menu_target_t*, clap_id) {
        return false;
    }
    static bool CLAP_ABI menuCanPopup(const clap_host_t*) { return true; }
    // Instead of showing a menu, records a line such as "context menu for parameter 3 (Gain) at
    // 10,20 on screen 0". The name is added for every known parameter whose id matches.
    static bool CLAP_ABI menuPopup(const clap_host_t* h, const clap_context_menu_target_t* target,
                                   int32_t screen, int32_t x, int32_t y) {
        Impl& self = of(h);
        std::string line = "context menu";
        if (target != nullptr && target->kind == CLAP_CONTEXT_MENU_TARGET_KIND_PARAM) {
            line += " for parameter " + std::to_string(target->id);
            for (const ParamInfo& p : self.session.params())
                if (p.id == target->id) line += " (" + p.name + ")";
        }
        line += " at " + std::to_string(x) + "," + std::to_string(y) + " on screen " + std::to_string(screen);
        self.menuLog.push_back(line);
        return true;
    }

    // ---- the window

    bool connect(std::string& error) {
        // Idempotent: an existing connection is reused.
        if (display) return true;
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == '\0') {
            error = "no display: DISPLAY is not set (start an X server, e.g. Xvfb)";
            return false;
        }
        // A server that resets when its last client leaves refuses connections for a moment.
        for (int attempt = 0; attempt < 5 && !display; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            display = XOpenDisplay(nullptr);
        }
        if (!display) {
            error = std::string("cannot open the display ") + name;
            return false;
        }
        // Fetched once per connection so the window's close button can be recognised in
        // handleHostEvents.
        deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        return true;
    }

    void createWindow(const EditorHostOptions& o, uint32_t w, uint32_t h) {
        const int screen = DefaultScreen(display);
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(display, screen);
        // StructureNotifyMask delivers the MapNotify, ConfigureNotify and DestroyNotify events the
        // loop and mapAndWait look for.
        a.event_mask = StructureNotifyMask;
        window = XCreateWindow(display, RootWindow(display, screen), o.x, o.y, w, h, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
        // With WM_DELETE_WINDOW registered, the close button arrives as a ClientMessage that sets
        // closeRequested, instead of the connection being killed.
        XSetWMProtocols(display, window, &deleteAtom, 1);
        std::string title = "vireo-host";
        if (const clap_plugin_descriptor_t* d = session.descriptor(); d && d->name)
            title += std::string(": ") + d->name;
        XStoreName(display, window, title.c_str());
        XSizeHints hints{};
        // Position and size hints ask the window manager to keep the requested place and the
        // editor's size.
        hints.flags = PPosition | PSize;
        hints.x = o.x;
        hints.y = o.y;
        hints.width = int(w);
        hints.height = int(h);
        XSetWMNormalHints(display, window, &hints);
        width = w;
        height = h;
    }

    // Maps the window and waits (bounded) until the server reports it mapped.
    void mapAndWait() {
        // Waits at most 2 s, checking the connection every 20 ms, and returns without an error
        // even when no MapNotify arrived.
        XMapWindow(display, window);
        XSync(display, False);
        const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < until) {
            XEvent e;
            if (XCheckTypedWindowEvent(display, window, MapNotify, &e)) return;
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 20);
        }
    }

    // True once the window's centre shows anything but its own black background: the editor has painted.
    bool centreShown() {
        // Reads a single pixel at the centre and compares its low 24 bits with the screen's black.
        // An editor that paints black at its centre is therefore never seen as shown.
        XImage* image = XGetImage(display, window, int(width / 2), int(height / 2), 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return (pixel & 0xffffff) != (BlackPixel(display, DefaultScreen(display)) & 0xffffff);
    }

    // Runs the loop until the editor's first frame is on screen (at most 2 s) and records how long it took.
    void waitForFirstFrame(Clock::time_point since) {
        // Stays -1 when nothing appeared within 2 s.
        firstFrameMs = -1.0;
        const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < until) {
            XSync(display, False);
            if (centreShown()) {
                firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
                return;
            }
            // Runs the loop one millisecond at a time so the plug-in's timers, descriptors and
            // main-thread callbacks can drive its painting between checks.
            runUntil(Clock::now() + std::chrono::milliseconds(1));
        }
    }

    void destroyWindow() {
        if (window) {
            XDestroyWindow(display, window);
            XSync(display, False);
            window = 0;
        }
    }

    // The plug-in is told the new size only while its editor exists.
    void resize(uint32_t w, uint32_t h) {
        if (!window) return;
        XResizeWindow(display, window, w, h);
        XSync(display, False);
        width = w;
        height = h;
        if (created && gui) gui->set_size(plugin(), w, h);
    }

    // ---- the loop

    void handleHostEvents() {
        // Drains every queued event, not just one, so the stored size and the close flag are
        // current after each call.
        if (!display) return;
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ClientMessage && e.xclient.window == window &&
                Atom(e.xclient.data.l[0]) == deleteAtom)
                closeRequested = true;
            else if (e.type == ConfigureNotify && e.xconfigure.window == window) {
                // Follows sizes set by the window manager; the plug-in is not told about these.
                width = uint32_t(e.xconfigure.width);
                height = uint32_t(e.xconfigure.height);
            } else if (e.type == DestroyNotify && e.xdestroywindow.window == window)
                closeRequested = true;
        }
    }

    // The body always runs at least once, so a deadline already in the past still handles pending
    // events, descriptors, timers and main-thread callbacks one time.
    void runUntil(Clock::time_point deadline) {
        do {
            Clock::time_point wake = deadline;
            // Sleeps no longer than the deadline or the earliest due timer.
            for (const auto& [id, t] : timers)
                wake = std::min(wake, t.due);
            std::vector<pollfd> polls;
            // The X connection is always at index 0 when there is one, which is why the descriptor
            // loop below starts at 1.
            if (display) polls.push_back({ConnectionNumber(display), POLLIN, 0});
            for (const auto& [fd, flags] : fds) {
                short events = 0;
                if (flags & CLAP_POSIX_FD_READ) events |= POLLIN;
                if (flags & CLAP_POSIX_FD_WRITE) events |= POLLOUT;
                polls.push_back({fd, events, 0});
            }
            const auto now = Clock::now();
            // Rounded up so the loop does not wake just before a timer is due; e.g. 2.3 ms left
            // gives a 3 ms wait.
            int waitMs =
                wake > now ? int(std::chrono::ceil<std::chrono::milliseconds>(wake - now).count()) : 0;
            // Events Xlib has already read into its queue would not make the socket readable, so
            // the wait is skipped.
            if (display && XPending(display) > 0) waitMs = 0;
            // A main-thread callback may be asked for from the audio thread while we sleep.
            waitMs = std::min(waitMs, session.mainThreadCallbackPending() ? 0 : 20);
            poll(polls.data(), nfds_t(polls.size()), waitMs);

            handleHostEvents();
            for (size_t i = display ? 1 : 0; i < polls.size(); ++i) {
                if (polls[i].revents == 0 || pluginFds == nullptr) continue;
                // The plug-in may have let the descriptor go in an earlier callback of this round.
                if (!fds.count(polls[i].fd)) continue;
                clap_posix_fd_flags_t flags = 0;
                if (polls[i].revents & POLLIN) flags |= CLAP_POSIX_FD_READ;
                if (polls[i].revents & POLLOUT) flags |= CLAP_POSIX_FD_WRITE;
                if (polls[i].revents & (POLLERR | POLLHUP | POLLNVAL)) flags |= CLAP_POSIX_FD_ERROR;
                ++counts.fdCalls;
                pluginFds->on_fd(plugin(), polls[i].fd, flags);
            }
            const auto after = Clock::now();
            std::vector<clap_id> due;
            // Due timers are collected first and rescheduled, then called, because on_timer may
            // register or unregister timers and so change the map while it is being walked.
            for (auto& [id, t] : timers)
                if (t.due <= after) {
                    due.push_back(id);
                    t.due += std::chrono::milliseconds(t.periodMs);
                    // E.g. with a 10 ms period due at 100 ms and a wake-up at 135 ms, the next due
                    // time would be 110 ≤ 135, so it becomes 145 instead of firing repeatedly to
                    // catch up.
                    if (t.due <= after) t.due = after + std::chrono::milliseconds(t.periodMs); // fell behind
                }
            for (clap_id id : due)
                if (timers.count(id) && pluginTimers != nullptr) {
                    ++counts.timerCalls;
                    pluginTimers->on_timer(plugin(), id);
                }
            // Applied after the plug-in's callbacks, outside any call into the plug-in.
            if (resizePending) {
                resizePending = false;
                resize(pendingWidth, pendingHeight);
            }
            // Keeps pumping until the session reports no more main-thread work.
            while (session.pumpMainThread()) {
            }
        } while (Clock::now() < deadline && !closeRequested);
    }
};

// ---------------------------------------------------------------------------------------------------------

bool EditorHost::available() noexcept {
    // Always true on this system. Whether a display can be opened is found out only by connect.
    return true;
}

// Fills the host-side tables in the order of their struct fields and registers this host as the
// session's extension provider, which of() relies on.
EditorHost::EditorHost(ClapHostSession& session) : impl_(std::make_unique<Impl>(session)) {
    Impl& i = *impl_;
    i.hostGui = {Impl::resizeHintsChanged, Impl::requestResize, Impl::requestShow, Impl::requestHide,
                 Impl::closed};
    i.hostTimers = {Impl::registerTimer, Impl::unregisterTimer};
    i.hostFds = {Impl::registerFd, Impl::modifyFd, Impl::unregisterFd};
    i.hostMenu = {Impl::menuPopulate, Impl::menuPerform, Impl::menuCanPopup, Impl::menuPopup};
    session.setExtensionProvider(this);
}

// The editor and window are torn down before the display they use is closed. The provider is
// cleared only if no other host has replaced it.
EditorHost::~EditorHost() {
    close();
    if (impl_->display) XCloseDisplay(impl_->display);
    if (impl_->session.extensionProvider() == this) impl_->session.setExtensionProvider(nullptr);
}

// Both context-menu ids get the same table.
const void* EditorHost::hostExtension(const char* id) {
    Impl& i = *impl_;
    if (!std::strcmp(id, CLAP_EXT_GUI)) return &i.hostGui;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &i.hostTimers;
    if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &i.hostFds;
    if (!std::strcmp(id, CLAP_EXT_CONTEXT_MENU) || !std::strcmp(id, CLAP_EXT_CONTEXT_MENU_COMPAT))
        return &i.hostMenu;
    return nullptr;
}

bool EditorHost::connect(std::string& error) {
    return impl_->connect(error);
}

bool EditorHost::open(const EditorHostOptions& o, std::string& error) {
    Impl& i = *impl_;
    // Opening twice is a no-op that succeeds.
    if (i.open) return true;
    if (!i.session.isLoaded()) {
        error = "no plug-in loaded";
        return false;
    }
    if (!i.connect(error)) return false;
    const clap_plugin_t* p = i.plugin();
    i.gui = static_cast<const clap_plugin_gui_t*>(i.session.extension(CLAP_EXT_GUI));
    if (i.gui == nullptr) {
        error = "the plug-in offers no editor (no gui extension)";
        return false;
    }
    // Only embedding works here (floating false), through the X11 window API.
    if (!i.gui->is_api_supported(p, CLAP_WINDOW_API_X11, false)) {
        error = "the plug-in cannot embed its editor in an X11 window";
        return false;
    }
    i.pluginTimers =
        static_cast<const clap_plugin_timer_support_t*>(i.session.extension(CLAP_EXT_TIMER_SUPPORT));
    i.pluginFds =
        static_cast<const clap_plugin_posix_fd_support_t*>(i.session.extension(CLAP_EXT_POSIX_FD_SUPPORT));
    // Counts and the close flag start afresh with every editor opened.
    i.counts = {};
    i.closeRequested = false;
    if (!i.gui->create(p, CLAP_WINDOW_API_X11, false)) {
        error = "the plug-in refused to create its editor (gui.create)";
        return false;
    }
    i.created = true;
    // A refused scale is fine: get_size tells the size the editor really has.
    if (o.scale > 0.0) i.gui->set_scale(p, o.scale);
    // A requested size is passed on only when both dimensions are given. The size actually used is
    // whatever get_size reports next.
    if (o.width > 0 && o.height > 0) i.gui->set_size(p, o.width, o.height);
    uint32_t w = 0, h = 0;
    // The editor is already created, so close() destroys it before the failure is reported.
    if (!i.gui->get_size(p, &w, &h) || w == 0 || h == 0 || w > 16384 || h > 16384) {
        close();
        error = "the plug-in reported no usable editor size (gui.get_size)";
        return false;
    }
    // The top-level window is sized to the editor and mapped before set_parent, so the editor is
    // embedded into a window the server already shows.
    i.createWindow(o, w, h);
    i.mapAndWait();
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = i.window;
    // First-frame timing starts just before set_parent.
    const Clock::time_point parentAt = Clock::now();
    if (!i.gui->set_parent(p, &parent)) {
        close();
        error = "the plug-in could not open its editor in the window (gui.set_parent)";
        return false;
    }
    i.gui->show(p);
    i.open = true;
    i.waitForFirstFrame(parentAt);
    return true;
}

// Each step is guarded, so calling close on a host that is closed or never opened does nothing
// harmful. The editor is destroyed before its parent window.
void EditorHost::close() {
    Impl& i = *impl_;
    if (i.created && i.gui && i.session.plugin()) i.gui->destroy(i.session.plugin());
    i.created = false;
    i.destroyWindow();
    i.open = false;
    i.resizePending = false;
    // Drains events queued for the window just destroyed. window is 0 by now, so they no longer
    // match it.
    i.handleHostEvents();
}

// Removes the parent window while the editor still exists, lets the loop run 50 ms, then destroys
// the editor. close skips the window step because the window is already gone.
void EditorHost::closeParentFirst() {
    Impl& i = *impl_;
    i.destroyWindow();
    // Give the plug-in a moment to see its window go, as a host would while tearing down.
    runFor(std::chrono::milliseconds(50));
    close();
}

double EditorHost::firstFrameMs() const noexcept {
    return impl_->firstFrameMs;
}

bool EditorHost::isOpen() const noexcept {
    return impl_->open;
}

bool EditorHost::closeRequested() const noexcept {
    return impl_->closeRequested;
}

void EditorHost::runUntil(std::chrono::steady_clock::time_point deadline) {
    impl_->runUntil(deadline);
}

void EditorHost::runFor(std::chrono::milliseconds duration) {
    impl_->runUntil(Clock::now() + duration);
}

uint32_t EditorHost::width() const noexcept {
    return impl_->width;
}
uint32_t EditorHost::height() const noexcept {
    return impl_->height;
}
uint64_t EditorHost::windowId() const noexcept {
    return impl_->window;
}

// Counts the top-level window's direct children, such as windows the editor embedded into it.
// Returns 0 when there is no window or the query fails.
int EditorHost::childWindowCount() const {
    Impl& i = *impl_;
    if (!i.window) return 0;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(i.display, i.window, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    return int(n);
}

// Uses the main thread's connection; a script thread uses EditorHostInput's own connection
// instead.
bool EditorHost::capture(Screenshot& shot, std::string& error) {
    return impl_->input().capture(shot, error);
}

bool EditorHost::screenshot(const std::string& path, std::string& error) {
    Screenshot shot;
    return capture(shot, error) && writeScreenshot(shot, path, error);
}

bool EditorHost::movePointer(int x, int y, std::string& error) {
    return impl_->input().movePointer(x, y, error);
}

bool EditorHost::pressButton(int button, bool down, std::string& error) {
    return impl_->input().pressButton(button, down, error);
}

bool EditorHost::pressKey(const std::string& combination, std::string& error) {
    return impl_->input().pressKey(combination, error);
}

bool EditorHost::typeText(const std::string& text, std::string& error) {
    return impl_->input().typeText(text, error);
}

struct EditorHostInput::Impl {
    XInput x;
    // Owns its connection, unlike the XInput copies EditorHost makes.
    ~Impl() {
        if (x.display) XCloseDisplay(x.display);
    }
};

// Opens a separate connection to the same display for another thread. It captures the current
// window id, so a window created later is not followed.
std::unique_ptr<EditorHostInput> EditorHost::openInput(std::string& error) {
    Impl& i = *impl_;
    if (!i.window) {
        error = "no editor window";
        return nullptr;
    }
    // Opened from the DISPLAY variable, without the retries connect makes.
    Display* own = XOpenDisplay(nullptr);
    if (own == nullptr) {
        error = "cannot open a second connection to the display";
        return nullptr;
    }
    std::unique_ptr<EditorHostInput> input(new EditorHostInput());
    input->impl_ = std::make_unique<EditorHostInput::Impl>();
    input->impl_->x = XInput{own, i.window};
    return input;
}

// ---------------------------------------------------------------------------------------------------------

EditorHostInput::EditorHostInput() = default;
EditorHostInput::~EditorHostInput() = default;

bool EditorHostInput::movePointer(int x, int y, std::string& error) {
    return impl_->x.movePointer(x, y, error);
}
bool EditorHostInput::pressButton(int button, bool down, std::string& error) {
    return impl_->x.pressButton(button, down, error);
}
bool EditorHostInput::pressKey(const std::string& combination, std::string& error) {
    return impl_->x.pressKey(combination, error);
}
bool EditorHostInput::typeText(const std::string& text, std::string& error) {
    return impl_->x.typeText(text, error);
}
bool EditorHostInput::capture(Screenshot& shot, std::string& error) {
    return impl_->x.capture(shot, error);
}
// The sizes reported are those of the picture written, which is the whole window area including
// clipped black parts.
bool EditorHostInput::screenshot(const std::string& path, std::string& error, uint32_t* width,
                                 uint32_t* height) {
    Screenshot shot;
    if (!capture(shot, error) || !writeScreenshot(shot, path, error)) return false;
    if (width) *width = shot.width;
    if (height) *height = shot.height;
    return true;
}

// Unlike requestResize, there is no upper bound here, and the resize happens immediately instead
// of from the loop.
bool EditorHost::resizeWindow(uint32_t width, uint32_t height) {
    if (!impl_->window || width == 0 || height == 0) return false;
    impl_->resize(width, height);
    return true;
}

// The live timer and descriptor counts are read at the time of the call; the other counters
// accumulate since the last open.
EditorHostCounts EditorHost::counts() const noexcept {
    EditorHostCounts c = impl_->counts;
    c.timersLive = uint32_t(impl_->timers.size());
    c.fdsLive = uint32_t(impl_->fds.size());
    return c;
}

const std::vector<std::string>& EditorHost::contextMenuLog() const noexcept {
    return impl_->menuLog;
}
