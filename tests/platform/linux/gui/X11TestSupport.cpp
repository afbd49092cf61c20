/*
 * Gives the window tests two views of one X server. The code under test runs on the shared
 * X11Display, which pumpUntil and pumpFor dispatch in a polling loop. Host opens a second
 * connection that plays the embedding application: it makes override-redirect parent windows,
 * reads pixels back, injects pointer and key input through XTEST, and acts as an XDND drag source
 * whose replies serveDrop collects while the tests pump. Each window Host creates is kept in made_
 * and destroyed before its connection closes, unless destroy() removed it first.
 */
#include "X11TestSupport.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace x11test {

bool pumpUntil(gui::x11::X11Display& display, const std::function<bool()>& done, int timeoutMs,
               const std::function<void()>& extra) {
    // The deadline is checked only after done(), so a condition met in the last round still
    // counts. Even a zero timeout runs one full round of dispatch, extra and check.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Dispatching comes before extra and done(), so the check sees the events handled in the
        // same round. The 1 ms sleep below keeps the loop from spinning the CPU.
        display.dispatchPending();
        if (extra) extra();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pumpFor(gui::x11::X11Display& display, int ms, const std::function<void()>& extra) {
    // The predicate is never true, so this always runs the full ms and the false result is
    // dropped.
    pumpUntil(
        display, [] { return false; }, ms, extra);
}

Host::Host() {
    dpy_ = XOpenDisplay(nullptr);
}

Host::~Host() {
    // If the connection never opened, nothing was created and there is nothing to close.
    if (!dpy_) return;
    for (Window w : made_)
        XDestroyWindow(dpy_, w);
    XCloseDisplay(dpy_);
}

Window Host::makeTopLevel(int x, int y, int width, int height) {
    XSetWindowAttributes a{};
    a.background_pixel = 0x202020;
    a.override_redirect = True; // placed exactly where asked, with or without a window manager
    Window w =
        XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, unsigned(width), unsigned(height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    // The sync makes the mapped window exist on the server before the shared connection parents
    // children into it or Host reads its pixels.
    XMapRaised(dpy_, w);
    XSync(dpy_, False);
    made_.push_back(w);
    return w;
}

void Host::destroy(Window window) {
    // Removing the window from made_ keeps the destructor from destroying it a second time.
    made_.erase(std::remove(made_.begin(), made_.end(), window), made_.end());
    XDestroyWindow(dpy_, window);
    XSync(dpy_, False);
}

std::uint32_t Host::pixel(Window window, int x, int y) {
    XImage* image = XGetImage(dpy_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    // Real results are masked to 24 bits, so this sentinel, with its high byte set, can never
    // equal a read pixel.
    if (!image) return 0xdeadbeef;
    std::uint32_t value = std::uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
    XDestroyImage(image);
    return value;
}

void Host::moveTo(int x, int y) {
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
    // Every input call syncs, so the server receives the faked events in call order before the
    // test goes on.
    XSync(dpy_, False);
}

void Host::button(unsigned b, bool press) {
    XTestFakeButtonEvent(dpy_, b, press ? True : False, CurrentTime);
    XSync(dpy_, False);
}

void Host::click(unsigned b) {
    button(b, true);
    button(b, false);
}

void Host::key(unsigned long keysym, bool press) {
    // The keysym is looked up in the server's current keymap.
    KeyCode code = XKeysymToKeycode(dpy_, keysym);
    XTestFakeKeyEvent(dpy_, code, press ? True : False, CurrentTime);
    XSync(dpy_, False);
}

void Host::tap(unsigned long keysym) {
    key(keysym, true);
    key(keysym, false);
}

void Host::chord(unsigned long modifier, unsigned long keysym) {
    key(modifier, true);
    tap(keysym);
    key(modifier, false);
}

void Host::type(const std::string& ascii) {
    for (char c : ascii) {
        // Only A to Z get Shift held. For "aZ", 'a' is tapped alone, then Shift goes down, 'Z' is
        // tapped and Shift comes up. ASCII codes serve as keysyms because Latin-1 keysyms equal
        // their character codes.
        bool upper = c >= 'A' && c <= 'Z';
        if (upper) key(XK_Shift_L, true);
        tap(static_cast<unsigned long>(static_cast<unsigned char>(c)));
        if (upper) key(XK_Shift_L, false);
    }
}

void Host::beginDrop(Window target, int rootX, int rootY, const std::string& uriList) {
    // The 1x1 source window is made once, on the first drop, and is reused later. It goes into
    // made_ so the destructor cleans it up.
    if (!dropSource_)
        made_.push_back(dropSource_ =
                            XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0));
    dropData_ = uriList;
    // The reply flags are reset so that a test waiting on dropFinished sees only this drop's
    // answers.
    dropStatusAccepted = dropFinished = dropFinishedAccepted = false;
    // Owning XdndSelection sends the target's request for the data to this connection, where
    // serveDrop answers it.
    XSetSelectionOwner(dpy_, XInternAtom(dpy_, "XdndSelection", False), dropSource_, CurrentTime);
    // Every message carries the source window in l[0], as XDND requires.
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = XInternAtom(dpy_, type, False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(dropSource_);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(dpy_, target, False, 0, &e);
    };
    // The protocol version sits in the top byte of l[1], and l[2] offers the single type
    // text/uri-list.
    send("XdndEnter", 5L << 24, long(XInternAtom(dpy_, "text/uri-list", False)), 0, 0);
    // The root point is packed x high, y low. For (127, 119) this gives (127 << 16) | 119.
    send("XdndPosition", 0, (long(rootX) << 16) | rootY, CurrentTime,
         long(XInternAtom(dpy_, "XdndActionCopy", False)));
    // Enter, position and drop go out together without waiting for the target's status. Its
    // answers arrive later through serveDrop.
    send("XdndDrop", 0, CurrentTime, 0, 0);
    XFlush(dpy_);
}

void answerSelection(Display* display, const XSelectionRequestEvent& request, const std::string& bytes) {
    XSelectionEvent r{};
    r.type = SelectionNotify;
    r.requestor = request.requestor;
    r.selection = request.selection;
    r.target = request.target;
    r.property = request.property;
    r.time = request.time;
    // The bytes go onto the requestor's property with the requested target as type and a format of
    // 8. The SelectionNotify then tells the requestor the data is there.
    XChangeProperty(display, r.requestor, r.property, r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    XSendEvent(display, r.requestor, False, 0, reinterpret_cast<XEvent*>(&r));
    XFlush(display);
}

void Host::serveDrop() {
    // This drains every event queued on Host's connection, so it must run repeatedly, for example
    // as pumpUntil's extra.
    while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type == SelectionRequest) {
            answerSelection(dpy_, e.xselectionrequest, dropData_);
        } else if (e.type == ClientMessage) {
            char* name = XGetAtomName(dpy_, e.xclient.message_type);
            std::string type = name ? name : "";
            if (name) XFree(name);
            // Bit 0 of l[1] is the accept bit in both XdndStatus and XdndFinished.
            if (type == "XdndStatus") dropStatusAccepted = e.xclient.data.l[1] & 1;
            if (type == "XdndFinished") dropFinished = true, dropFinishedAccepted = e.xclient.data.l[1] & 1;
        }
    }
}

int Host::childCount(Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A failed query returns -1, so it can be told apart from a window with no children. On
    // success the child list is freed and only the count is kept.
    if (!XQueryTree(dpy_, window, &root, &parent, &children, &count)) return -1;
    if (children) XFree(children);
    return int(count);
}

} // namespace x11test
