#pragma once
// The editor side of the headless host: shows a plug-in's editor (the CLAP gui extension) in a top-level
// window of its own, as a DAW does, and runs the event loop the plug-in lives in. It offers the plug-in the
// host's gui extension (a resize request resizes the window; show, hide and closed requests are obeyed),
// timer-support, posix-fd-support and context-menu (a popup is only logged), takes screenshots of the
// window and sends input to it through the X server's test extension, so scripts can drive the editor.
//
// Implemented for X11 (tools/host/linux); elsewhere available() is false and open() says so.
// Coordinates of the input and capture operations are device pixels relative to the window's top-left.
//
// Thread: main (the session's main thread), for every operation.

#include "tools/host/ClapHostSession.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct EditorHostOptions {
    // Passed to gui.set_scale when above 0.
    double scale = 0.0;
    // A size for gui.set_size before the window opens, in device pixels (0: the plug-in's own size).
    uint32_t width = 0;
    uint32_t height = 0;
    // Where the window goes on the screen (without a window manager it stays there).
    int x = 0;
    int y = 0;
};

// What the plug-in asked of the host's editor services, counted since open().
struct EditorHostCounts {
    uint32_t resizeRequests = 0;
    uint32_t showRequests = 0;
    uint32_t hideRequests = 0;
    uint32_t closedReports = 0;
    uint32_t timersRegistered = 0;
    uint32_t timersLive = 0;
    uint32_t fdsLive = 0;
    uint32_t timerCalls = 0;
    uint32_t fdCalls = 0;
};

struct Screenshot {
    uint32_t width = 0;
    uint32_t height = 0;
    // 0xRRGGBB per pixel, row by row.
    std::vector<uint32_t> pixels;
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

class EditorHostInput;

class EditorHost final : public ClapHostSession::ExtensionProvider {
public:
    // Whether this system can show editors here at all.
    static bool available() noexcept;

    // Registers its host extensions with the session; create it before session.load().
    explicit EditorHost(ClapHostSession& session);
    // Closes the editor and the display connection; unregisters from the session.
    ~EditorHost() override;
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // Connects to the display ($DISPLAY). False with a reason when there is none.
    bool connect(std::string& error);
    // Opens the plug-in's editor in a new top-level window: gui.create, set_scale, set_size, get_size,
    // set_parent, show. False with a reason (and nothing left open) on any refusal.
    bool open(const EditorHostOptions& options, std::string& error);
    // gui.destroy, then the window goes.
    void close();
    // As some hosts do: the window goes first, gui.destroy follows.
    void closeParentFirst();
    bool isOpen() const noexcept;
    // Milliseconds from gui.set_parent to the editor's first frame on screen (-1 when none was seen).
    double firstFrameMs() const noexcept;
    // The window was closed (by the user or the window manager) or the plug-in reported its editor closed.
    bool closeRequested() const noexcept;

    // Runs the event loop until the deadline (or until closeRequested): the window's events, the plug-in's
    // timers and descriptors, its main-thread callbacks and pending resizes.
    void runUntil(std::chrono::steady_clock::time_point deadline);
    void runFor(std::chrono::milliseconds duration);

    // The window's size in device pixels, its X id, and the number of windows inside it.
    uint32_t width() const noexcept;
    uint32_t height() const noexcept;
    uint64_t windowId() const noexcept;
    int childWindowCount() const;

    // The window's pixels as the screen shows them (black where the window lies off the screen).
    bool capture(Screenshot& shot, std::string& error);
    // capture() written as a PNG file (RGBA, by the toolkit's writer).
    bool screenshot(const std::string& path, std::string& error);

    // Input through the X server's test extension, window-relative device pixels. Buttons: 1 left,
    // 2 middle, 3 right, 4/5 wheel up/down, 6/7 wheel left/right.
    bool movePointer(int x, int y, std::string& error);
    bool pressButton(int button, bool down, std::string& error);
    // A key by its X keysym name ("Return", "Escape", "a", "F1"), with modifiers joined by '+'
    // ("ctrl+z", "shift+Tab"; ctrl, shift, alt, super).
    bool pressKey(const std::string& combination, std::string& error);
    // Types ASCII text key by key (shift where the character needs it).
    bool typeText(const std::string& text, std::string& error);

    // Asks the window to resize as a host's own resizing would (then gui.set_size).
    bool resizeWindow(uint32_t width, uint32_t height);

    // Input and pictures through a second connection to the display, for a thread other than this one:
    // while the plug-in holds the main thread in a nested event loop (an open popup menu or dialog, inside
    // one of its timer or descriptor calls), input played from there still reaches it. Null with a reason
    // when no editor window is open or the display refuses a second connection.
    std::unique_ptr<EditorHostInput> openInput(std::string& error);

    EditorHostCounts counts() const noexcept;
    // Lines describing each context menu the plug-in asked for.
    const std::vector<std::string>& contextMenuLog() const noexcept;

    // ClapHostSession::ExtensionProvider
    const void* hostExtension(const char* id) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The editor window's input and pictures on a connection of its own (EditorHost::openInput); the same
// operations as EditorHost's. Thread: any one thread at a time; the editor window must stay open while it
// is used (the player stops when the editor closes).
class EditorHostInput final {
public:
    ~EditorHostInput();
    EditorHostInput(const EditorHostInput&) = delete;
    EditorHostInput& operator=(const EditorHostInput&) = delete;

    bool movePointer(int x, int y, std::string& error);
    bool pressButton(int button, bool down, std::string& error);
    bool pressKey(const std::string& combination, std::string& error);
    bool typeText(const std::string& text, std::string& error);
    bool capture(Screenshot& shot, std::string& error);
    // capture() written as a PNG file; the picture's size in width and height when given.
    bool screenshot(const std::string& path, std::string& error, uint32_t* width = nullptr,
                    uint32_t* height = nullptr);

    struct Impl;

private:
    friend class EditorHost;
    EditorHostInput();
    std::unique_ptr<Impl> impl_;
};
