/*
 * These helpers reach the X server directly, each through a display connection of its own,
 * separate from the editor host's. RemoteInput's thread plays timed XTest events while the test's
 * thread keeps running the editor. editorPaintCount reads the property that the editor sets on the
 * host window's first child. screenSize reports the default screen's size. Each function closes
 * its connection before it returns.
 */
#if !defined(_WIN32)

#include "tests/tools/EditorHostTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vireo_test {

// Joining first means thread_ is never assigned while still joinable, since assigning to a
// joinable std::thread terminates the program. The previous run's done flag and error are cleared
// too.
void RemoteInput::start() {
    join();
    done_ = false;
    error_.clear();
    thread_ = std::thread([this] { play(); });
}

void RemoteInput::play() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        error_ = "cannot open the display";
        done_ = true;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const Step& s : steps_) {
        // Each step waits for its own offset from start, not from the step before, so a late step
        // does not push back the ones after it.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(s.ms));
        if (s.kind == Step::Move) {
            int rx = 0, ry = 0;
            ::Window child = 0;
            // XTest moves the pointer in root-window coordinates, so the window-relative point is
            // translated first.
            XTranslateCoordinates(d, ::Window(window_), DefaultRootWindow(d), s.x, s.y, &rx, &ry, &child);
            XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
        } else if (s.kind == Step::Button) {
            // For button steps, y holds the button number, and a plain Button step is a press
            // followed by a release.
            XTestFakeButtonEvent(d, unsigned(s.y), True, CurrentTime);
            XTestFakeButtonEvent(d, unsigned(s.y), False, CurrentTime);
        } else if (s.kind == Step::ButtonDown || s.kind == Step::ButtonUp) {
            XTestFakeButtonEvent(d, unsigned(s.y), s.kind == Step::ButtonDown ? True : False, CurrentTime);
        } else {
            const KeySym sym = XStringToKeysym(s.key.c_str());
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
            // An unknown key name records an error (the last one wins) and skips only that step.
            if (code == 0) {
                error_ = "no key " + s.key;
                continue;
            }
            if (s.kind != Step::KeyUp) XTestFakeKeyEvent(d, code, True, CurrentTime);
            if (s.kind != Step::KeyDown) XTestFakeKeyEvent(d, code, False, CurrentTime);
        }
        // XSync pushes each step to the server at its own time, not in one batch at the end.
        XSync(d, False);
    }
    XCloseDisplay(d);
    done_ = true;
}

long editorPaintCount(uint64_t hostWindow) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return -1;
    long count = -1;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // The count sits on the host window's first child. A missing child, a missing property or a
    // property that is not one CARDINAL leaves the count at -1.
    if (XQueryTree(d, ::Window(hostWindow), &root, &parent, &children, &n) && n > 0) {
        const Atom property = XInternAtom(d, "_VIREO_PAINT_COUNT", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[0], property, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr && items == 1)
            count = long(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
    }
    if (children) XFree(children);
    XCloseDisplay(d);
    return count;
}

// Without a display, the default-constructed Point is returned.
gui::Point screenSize() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return {};
    const gui::Point size(float(DisplayWidth(d, DefaultScreen(d))),
                          float(DisplayHeight(d, DefaultScreen(d))));
    XCloseDisplay(d);
    return size;
}

} // namespace vireo_test

#endif
