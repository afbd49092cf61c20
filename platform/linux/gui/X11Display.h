#pragma once
// The process's one connection to the X server, shared by every editor window of every instance: opened by
// the first window, closed after the last. It dispatches events to the windows that registered for them,
// serves the CLIPBOARD selection, reads desktop settings (scale, double-click time, monitors) and traps X
// errors only around its own calls, so a host's error handler stays in force and a window destroyed by the
// host (BadWindow) never ends the process. X headers stay in the .cpp files (they define None, Bool, Status
// and Window as macros and types). Thread: the editor thread (the host's main thread), for every operation.

#include "gui/Geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;
union _XEvent;
struct _XIM;

namespace gui::x11 {

using XId = unsigned long; // an X window, atom or cursor

// Receives the events of the windows it registered.
class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void handleEvent(_XEvent& event) = 0;
};

// Something that runs the 10 ms tick (a window); nested modal loops run the ticks themselves because the
// host's timers are not served while a menu or a dialog is open.
class TickClient {
public:
    virtual ~TickClient() = default;
    virtual void tick() = 0;
};

// Collects the X errors of our own requests while alive; restores the previous handler when the outermost
// trap ends (after a sync, so errors of requests made inside are caught inside).
class ErrorTrap {
public:
    enum Sync { kSync, kNoSync };
    // kNoSync: the trapped requests end with a round trip (a reply), so the errors are all read when the
    // trap ends without another one.
    explicit ErrorTrap(_XDisplay* display, Sync sync = kSync);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Syncs and tells whether any error arrived since the trap (or the last check) began; error code in
    // code().
    bool failed();
    int code() const noexcept { return code_; }

private:
    _XDisplay* display_;
    int code_ = 0;
    bool sync_ = true;
};

struct Monitor {
    IntRect bounds; // root coordinates, device pixels
};

class X11Display : public std::enable_shared_from_this<X11Display> {
public:
    // The shared connection, opened on first use; null when no display can be opened (DISPLAY unset or the
    // server unreachable).
    static std::shared_ptr<X11Display> acquire();
    // Whether the shared connection is open now (for tests of the lifecycle).
    static bool isOpen() noexcept;

    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    _XDisplay* display() const noexcept { return display_; }
    // The connection broke (the server went away): nothing is dispatched any more and modal loops end;
    // windows stay harmless until they are deleted.
    bool broken() const noexcept { return broken_; }
    void markBroken() noexcept { broken_ = true; }
    int screen() const noexcept { return screen_; }
    XId root() const noexcept { return root_; }
    int connectionFd() const noexcept;
    XId atom(const char* name);
    // The hidden window that owns our selections and receives converted selection data.
    XId utilityWindow() const noexcept { return utility_; }

    void addHandler(XId window, EventHandler* handler);
    void removeHandler(XId window);
    void addTickClient(TickClient* client);
    void removeTickClient(TickClient* client);

    // Handles every event Xlib holds or can read without blocking. Safe to re-enter.
    void dispatchPending();
    // The UI tick's check while the connection's descriptor is watched (it wakes the loop for whatever
    // arrives on the socket): handles only the events Xlib already holds and flushes the requests made
    // since the last flush. Without held events it costs no round trip and reads nothing from the server.
    void dispatchQueued();
    // Events dispatched so far (windows tell from it whether anything happened since they last looked).
    std::uint64_t eventCount() const noexcept { return events_; }
    // A modal loop: dispatches events and runs every tick client each 10 ms until done() is true.
    void runModal(const std::function<bool()>& done);

    // The root window's RESOURCE_MANAGER text (read anew each time; empty when none).
    std::string resources();
    // The desktop's scale: Xft.dpi / 96 rounded to a scale step, else GDK_SCALE; 1 when unknown.
    float desktopScale();
    int doubleClickTime();
    float doubleClickDistance() noexcept { return 4.0f; }
    // The monitors (XRandR); empty when they cannot be listed.
    std::vector<Monitor> monitors();
    // The monitor holding the centre of a rectangle in root coordinates (the first one when none holds it).
    bool monitorAt(IntRect rootRect, Monitor& out);

    // The CLIPBOARD selection as UTF-8. Texts above 1 MB are refused; invalid UTF-8 is replaced.
    std::string readClipboardText();
    bool writeClipboardText(const std::string& utf8);
    // Told when our clipboard text was written or another client took the clipboard (other clients'
    // changes among themselves are not seen).
    void addClipboardListener(const void* key, std::function<void()> listener);
    void removeClipboardListener(const void* key);
    // Told when the desktop's settings (RESOURCE_MANAGER: Xft.dpi, ...) changed.
    void addSettingsListener(const void* key, std::function<void()> listener);
    void removeSettingsListener(const void* key);
    static constexpr std::size_t kMaxClipboardBytes = 1u << 20;

    // While set, sees every event first and swallows those it returns true for (modal menus route clicks
    // outside them here).
    void setModalFilter(std::function<bool(_XEvent&)> filter) { modalFilter_ = std::move(filter); }
    const std::function<bool(_XEvent&)>& modalFilter() const noexcept { return modalFilter_; }

    // The input method (null when none could be opened: keys then fall back to plain key symbols).
    _XIM* inputMethod();
    // The X server time of the last event seen (for selections and grabs).
    unsigned long lastTime() const noexcept { return lastTime_; }
    void noteTime(unsigned long time) noexcept {
        if (time) lastTime_ = time;
    }

private:
    X11Display() = default;
    bool open();
    void handleUtilityEvent(_XEvent& event);
    void answerSelectionRequest(_XEvent& event);
    void dispatch(_XEvent& event);

    _XDisplay* display_ = nullptr;
    int screen_ = 0;
    XId root_ = 0;
    XId utility_ = 0;
    _XIM* im_ = nullptr;
    bool imTried_ = false;
    unsigned long lastTime_ = 0;
    std::map<std::string, XId> atoms_;
    std::map<XId, EventHandler*> handlers_;
    std::vector<TickClient*> tickClients_;
    std::string clipboard_;
    std::vector<std::pair<const void*, std::function<void()>>> clipboardListeners_;
    void clipboardChanged();
    std::vector<std::pair<const void*, std::function<void()>>> settingsListeners_;
    bool ownsClipboard_ = false;
    int dispatchDepth_ = 0;
    std::uint64_t events_ = 0;
    bool broken_ = false;
    std::function<bool(_XEvent&)> modalFilter_;
};

} // namespace gui::x11
