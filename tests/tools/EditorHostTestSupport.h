#pragma once
// Showing a plug-in's editor on a real X display from tests: the display check, the built product
// module, one instance with the editor host around it (tests take turns on the display with
// tests/support/DisplayTurn.h), input sent from a thread of its own (an editor's popup menu runs a loop of
// its own inside the plug-in's call, so the test's thread cannot send the keys that close it), and the paint
// count the editor publishes when VIREO_X11_PAINT_COUNT=1. Linux (X11) only.

#if !defined(_WIN32)

#include "gui/Geometry.h"
#include "tests/support/DisplayTurn.h"
#include "tools/host/ClapHostSession.h"
#include "tools/host/EditorHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vireo_test {

inline bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && d[0] != '\0';
}

#define REQUIRE_DISPLAY()                                                                                    \
    if (!vireo_test::haveDisplay())                                                                          \
    FAIL()                                                                                                   \
        << "this test needs an X display: run it through scripts/test.sh (which starts Xvfb) or set DISPLAY"

// The built product module (VIREO_PLUGIN overrides it).
inline std::string productPlugin() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

// One plug-in instance with the editor host around it.
struct Shown {
    ClapHostSession session;
    std::unique_ptr<EditorHost> editor;
    std::string error;

    explicit Shown(const std::string& plugin) {
        editor = std::make_unique<EditorHost>(session);
        if (!editor->connect(error))
            ADD_FAILURE() << error;
        else if (!session.load(plugin))
            ADD_FAILURE() << session.lastError();
    }
    bool open(double scale = 0.0, int x = 0, uint32_t w = 0, uint32_t h = 0) {
        EditorHostOptions o;
        o.scale = scale;
        o.x = x;
        o.width = w;
        o.height = h;
        return editor->open(o, error);
    }
    bool offersEditor() const { return session.extension(CLAP_EXT_GUI) != nullptr; }
    // Runs the editor until done() holds or the time is up; whether done() held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds most) {
        const auto until = std::chrono::steady_clock::now() + most;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            editor->runFor(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The parameter's plain value through CLAP params (NaN when unknown).
    double param(const std::string& name) const {
        const auto info = session.findParam(name);
        if (!info) return std::nan("");
        return session.paramValue(info->id).value_or(std::nan(""));
    }
};

// Input through the X server's test extension from a thread with a display connection of its own, at
// times given from start(): the test's thread keeps running the editor (and may be inside a popup
// menu's loop meanwhile). Coordinates are device pixels relative to the window's top-left.
class RemoteInput {
public:
    explicit RemoteInput(uint64_t window) : window_(window) {}
    ~RemoteInput() { join(); }
    RemoteInput(const RemoteInput&) = delete;
    RemoteInput& operator=(const RemoteInput&) = delete;

    // Later steps happen this long after start().
    RemoteInput& at(int ms) {
        atMs_ = ms;
        return *this;
    }
    RemoteInput& move(int x, int y) {
        steps_.push_back({atMs_, Step::Move, x, y, ""});
        return *this;
    }
    RemoteInput& click(int x, int y, int button = 1) {
        move(x, y);
        steps_.push_back({atMs_, Step::Button, 0, button, ""});
        return *this;
    }
    // A button held down or let go (drags: press, moves, release).
    RemoteInput& press(int x, int y, int button = 1) {
        move(x, y);
        steps_.push_back({atMs_, Step::ButtonDown, 0, button, ""});
        return *this;
    }
    RemoteInput& release(int button = 1) {
        steps_.push_back({atMs_, Step::ButtonUp, 0, button, ""});
        return *this;
    }
    // A drag from one point to another in steps moves, stepMs apart, starting at the current time.
    RemoteInput& drag(int x0, int y0, int x1, int y1, int steps = 8, int stepMs = 20, int button = 1) {
        press(x0, y0, button);
        for (int i = 1; i <= steps; ++i) {
            atMs_ += stepMs;
            move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        }
        atMs_ += stepMs;
        return release(button);
    }
    // Modifier or other keys held down and let go ("Control_L", "Shift_L", "Alt_L").
    RemoteInput& keyDown(const char* name) {
        steps_.push_back({atMs_, Step::KeyDown, 0, 0, name});
        return *this;
    }
    RemoteInput& keyUp(const char* name) {
        steps_.push_back({atMs_, Step::KeyUp, 0, 0, name});
        return *this;
    }
    // A key by its keysym name ("Escape", "Down", "Return").
    RemoteInput& key(const char* name) {
        steps_.push_back({atMs_, Step::Key, 0, 0, name});
        return *this;
    }

    // Lower-case letters and digits, key by key.
    RemoteInput& type(const std::string& text) {
        for (char c : text)
            steps_.push_back({atMs_, Step::Key, 0, 0, std::string(1, c)});
        return *this;
    }

    void start();
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_.load(); }
    // Read after join().
    const std::string& error() const { return error_; }

private:
    struct Step {
        enum Kind { Move, Button, ButtonDown, ButtonUp, Key, KeyDown, KeyUp };
        int ms;
        Kind kind;
        int x, y;
        std::string key;
    };
    void play();

    uint64_t window_;
    int atMs_ = 0;
    std::vector<Step> steps_;
    std::thread thread_;
    std::atomic<bool> done_{true};
    std::string error_;
};

// Whether two 0xRRGGBB colours differ by at most tolerance in every channel.
inline bool similar(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// Pixels of a rectangle (device pixels) that changed between two captures (beyond the tolerance).
inline int pixelsChanged(const Screenshot& a, const Screenshot& b, int x, int y, int w, int h,
                         int tolerance = 3) {
    int n = 0;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            if (!similar(a.at(uint32_t(xx), uint32_t(yy)), b.at(uint32_t(xx), uint32_t(yy)), tolerance)) ++n;
    return n;
}

// The paint count the editor inside the host's window publishes (the editor counts only when
// VIREO_X11_PAINT_COUNT=1 was set before it opened); -1 when there is none.
long editorPaintCount(uint64_t hostWindow);

// The size of the display's default screen in device pixels (0 x 0 without a display).
gui::Point screenSize();

} // namespace vireo_test

#endif
