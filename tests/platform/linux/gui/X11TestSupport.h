#pragma once
// Helpers of the window layer's tests: a second connection playing the host (parent windows, real input
// through XTEST, pixel probes) and pumping of the shared connection until a condition holds.

#include "platform/linux/gui/X11Display.h"
#include "tests/support/DisplayTurn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include <X11/Xlib.h>

namespace x11test {

using vireo_test::DisplayTurn; // tests/support/DisplayTurn.h

// Fails the current test (not a skip) when no X server is given.
inline bool requireDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        ADD_FAILURE() << "The X11 window tests need an X server: set DISPLAY (scripts/test.sh starts Xvfb; "
                         "for a manual run: Xvfb :41 -nolisten tcp & export DISPLAY=:41)";
        return false;
    }
    return true;
}

// Dispatches the shared connection (and runs extra, e.g. the host side) until done() or the time is up.
bool pumpUntil(gui::x11::X11Display& display, const std::function<bool()>& done, int timeoutMs = 1000,
               const std::function<void()>& extra = {});
// Dispatches for a fixed short time (lets events that should not come show up).
void pumpFor(gui::x11::X11Display& display, int ms, const std::function<void()>& extra = {});

// Answers another client's selection request with bytes (8-bit items of the requested target).
void answerSelection(Display* display, const XSelectionRequestEvent& request, const std::string& bytes);

class Host {
public:
    Host();
    ~Host();
    Display* dpy() const { return dpy_; }
    // A mapped top-level window at (x, y) of the given size (device pixels).
    Window makeTopLevel(int x, int y, int width, int height);
    void destroy(Window window);
    // The colour 0xRRGGBB at a window pixel (read back from the server).
    std::uint32_t pixel(Window window, int x, int y);
    // Input through XTEST at root coordinates.
    void moveTo(int rootX, int rootY);
    void button(unsigned button, bool press);
    void click(unsigned button);
    void key(unsigned long keysym, bool press);
    void tap(unsigned long keysym);
    // Taps keysym while the modifier key is held (Control+C, Shift+Tab).
    void chord(unsigned long modifier, unsigned long keysym);
    void type(const std::string& ascii);
    void sync() { XSync(dpy_, False); }
    // A file drop by XDND onto target at a root point, as a drag source would do it: sends enter, position
    // and drop; serveDrop() (called while pumping) answers the data request and records the replies.
    void beginDrop(Window target, int rootX, int rootY, const std::string& uriList);
    void serveDrop();
    bool dropStatusAccepted = false, dropFinished = false, dropFinishedAccepted = false;

    // Number of children of a window.
    int childCount(Window window);

private:
    Display* dpy_ = nullptr;
    std::vector<Window> made_;
    Window dropSource_ = 0;
    std::string dropData_;
};

} // namespace x11test
