/*
 * The process's single X connection, shared through a weak pointer, and the error trapping around
 * its calls. acquire() opens it on first use and the last shared owner closes it.
 * dispatchPending(), dispatchQueued() and runModal() pull events from Xlib. dispatch() routes each
 * event to the root-window settings listeners, the modal filter, the hidden utility window or the
 * handler registered for the window. The utility window owns the CLIPBOARD selection:
 * writeClipboardText() takes ownership, answerSelectionRequest() serves other clients, and
 * readClipboardText() converts other owners' text into a property of that window. ErrorTrap swaps
 * in process-wide handlers only while at least one trap is alive.
 */
#include "platform/linux/gui/X11Display.h"

#include "platform/linux/gui/X11Translate.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace gui::x11 {

namespace {
// Weak, so the connection closes when the last window drops its shared pointer and the next
// acquire() opens a new one.
std::weak_ptr<X11Display> gShared;

// Error trapping: one handler for the process while any trap is alive; errors of other connections go to
// the handler that was installed before ours.
int gTrapDepth = 0;
// Error code of the first error seen since the trap opened or failed() last read it; later errors
// do not overwrite it.
int gTrapCode = 0;
// The connection whose errors are trapped; it is set by the outermost trap only.
Display* gTrapDisplay = nullptr;
XErrorHandler gPreviousHandler = nullptr;

XIOErrorHandler gPreviousIOHandler = nullptr;

// Xlib's default ends the process when a connection breaks; ours only marks our own connection (other
// connections keep the handler the host installed).
int onXIOError(Display* display) {
    // Returning 0 lets Xlib go on to the connection's exit handler, onIOErrorExit, which also
    // marks the display broken.
    if (display == gTrapDisplay) {
        if (auto shared = gShared.lock()) shared->markBroken();
        return 0;
    }
    return gPreviousIOHandler ? gPreviousIOHandler(display) : 0;
}

int onXError(Display* display, XErrorEvent* error) {
    if (display == gTrapDisplay) {
        // Only the first error counts, so failed() reports the earliest failing request.
        if (gTrapCode == 0) gTrapCode = error->error_code;
        return 0;
    }
    return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

using Clock = std::chrono::steady_clock;

// After the I/O error handler, Xlib calls the connection's exit handler (by default exit()): ours returns,
// the display is marked and its windows fall silent.
void onIOErrorExit(Display*, void* data) {
    // data is the X11Display registered in open() with XSetIOErrorExitHandler.
    static_cast<X11Display*>(data)->markBroken();
}
} // namespace

ErrorTrap::ErrorTrap(_XDisplay* display, Sync sync) : display_(display), sync_(sync == kSync) {
    // Only the outermost trap installs the handlers; nested traps share them and the single
    // gTrapCode.
    if (gTrapDepth++ == 0) {
        gTrapDisplay = display;
        gTrapCode = 0;
        gPreviousHandler = XSetErrorHandler(onXError);
        gPreviousIOHandler = XSetIOErrorHandler(onXIOError);
    }
}

ErrorTrap::~ErrorTrap() {
    if (--gTrapDepth == 0) {
        // The sync flushes requests made inside the traps, so their errors still reach onXError
        // before the previous handlers come back.
        if (display_ && sync_) XSync(display_, False);
        XSetErrorHandler(gPreviousHandler);
        XSetIOErrorHandler(gPreviousIOHandler);
        gPreviousHandler = nullptr;
        gPreviousIOHandler = nullptr;
        gTrapDisplay = nullptr;
    }
}

bool ErrorTrap::failed() {
    // Without the sync, errors of requests still queued would arrive after the check.
    if (display_) XSync(display_, False);
    code_ = gTrapCode;
    // Cleared so the next failed() sees only errors that come after this one.
    gTrapCode = 0;
    return code_ != 0;
}

std::shared_ptr<X11Display> X11Display::acquire() {
    if (auto shared = gShared.lock()) return shared;
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<X11Display> created(new X11Display());
    // On failure gShared keeps its expired value, so a later acquire() tries again.
    if (!created->open()) return nullptr;
    gShared = created;
    return created;
}

bool X11Display::isOpen() noexcept {
    return !gShared.expired();
}

bool X11Display::open() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    // Registered before any request, so a broken connection marks the display instead of ending
    // the process.
    XSetIOErrorExitHandler(display_, onIOErrorExit, this);
    ErrorTrap trap(display_);
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    // A 1x1 input-only window at -10,-10, not mapped here; it serves only as the selection owner
    // and as the target of converted selection data.
    utility_ = XCreateWindow(display_, root_, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                             &attributes);
    // Desktop setting changes (the scale) arrive as property changes of the root window.
    XSelectInput(display_, root_, PropertyChangeMask);
    return true;
}

X11Display::~X11Display() {
    // A failed open() leaves display_ null, and there is then nothing to close.
    if (!display_) return;
    {
        // The trap keeps errors from the IM close and window destroy away from the host's handler,
        // for example when the connection is already gone.
        ErrorTrap trap(display_);
        if (im_) XCloseIM(im_);
        if (utility_) XDestroyWindow(display_, utility_);
    }
    if (broken_) {
        // Closing syncs: on a dead connection that must not reach Xlib's exiting default handler.
        XIOErrorHandler previous = XSetIOErrorHandler([](Display*) { return 0; });
        XCloseDisplay(display_);
        XSetIOErrorHandler(previous);
        return;
    }
    XCloseDisplay(display_);
}

int X11Display::connectionFd() const noexcept {
    return ConnectionNumber(display_);
}

XId X11Display::atom(const char* name) {
    // Cached by name; XInternAtom with False creates the atom on the server if it is missing, so
    // every name gets an id.
    auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
    Atom a = XInternAtom(display_, name, False);
    atoms_.emplace(name, a);
    return a;
}

void X11Display::addHandler(XId window, EventHandler* handler) {
    // One handler per window: a second registration replaces the first.
    handlers_[window] = handler;
}
void X11Display::removeHandler(XId window) {
    handlers_.erase(window);
}

void X11Display::addTickClient(TickClient* client) {
    // Duplicates are ignored, so runModal ticks each client once.
    if (std::find(tickClients_.begin(), tickClients_.end(), client) == tickClients_.end())
        tickClients_.push_back(client);
}

void X11Display::removeTickClient(TickClient* client) {
    tickClients_.erase(std::remove(tickClients_.begin(), tickClients_.end(), client), tickClients_.end());
}

void X11Display::dispatch(_XEvent& event) {
    // Counted before filtering, so events swallowed by the input method also count as activity.
    ++events_;
    // Input methods may swallow events (composition); they then never reach the window.
    if (XFilterEvent(&event, 0)) return;
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        noteTime(event.xkey.time);
        break;
    case ButtonPress:
    case ButtonRelease:
        noteTime(event.xbutton.time);
        break;
    case MotionNotify:
        noteTime(event.xmotion.time);
        break;
    case PropertyNotify:
        noteTime(event.xproperty.time);
        break;
    default:
        break;
    }
    XId window = event.xany.window;
    if (window == root_) {
        if (event.type == PropertyNotify && event.xproperty.atom == XA_RESOURCE_MANAGER) {
            // A copy, because a listener may remove itself or others while the list is walked.
            auto copy = settingsListeners_;
            for (auto& [key, listener] : copy)
                listener();
        }
        return;
    }
    // The utility window bypasses the filter, so selection requests are still answered while a
    // modal menu swallows clicks.
    if (window != utility_ && modalFilter_ && modalFilter_(event)) return;
    if (window == utility_) {
        handleUtilityEvent(event);
        return;
    }
    auto found = handlers_.find(window);
    if (found != handlers_.end()) found->second->handleEvent(event);
}

void X11Display::dispatchPending() {
    // Keeps the connection alive while handlers close the last window.
    if (broken_) return;
    // Holds the display alive even if a handler drops the last other owner while events are being
    // dispatched.
    auto self = shared_from_this();
    ErrorTrap trap(display_);
    ++dispatchDepth_;
    // XPending also reads whatever the socket holds, so the loop drains both queues; it stops as
    // soon as an I/O error marks the connection broken.
    while (!broken_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch(event);
    }
    --dispatchDepth_;
}

void X11Display::dispatchQueued() {
    if (broken_) return;
    if (XEventsQueued(display_, QueuedAlready) > 0) {
        dispatchPending();
    } else {
        // A server gone away shows here first: the trap's handlers keep the process alive.
        ErrorTrap trap(display_, ErrorTrap::kNoSync);
        // XFlush sends the requests that are still queued; a dead server's I/O error shows up here
        // under the trap.
        XFlush(display_);
    }
}

void X11Display::runModal(const std::function<bool()>& done) {
    auto self = shared_from_this();
    auto nextTick = Clock::now();
    while (!done() && !broken_) {
        dispatchPending();
        // done() is checked again because dispatching may have finished the loop, and a tick would
        // then run needlessly.
        if (done()) break;
        auto now = Clock::now();
        if (now >= nextTick) {
            // A copy: a tick may close a window, which removes its client.
            auto clients = tickClients_;
            for (TickClient* client : clients)
                if (std::find(tickClients_.begin(), tickClients_.end(), client) != tickClients_.end())
                    client->tick();
            nextTick = now + std::chrono::milliseconds(10);
            continue;
        }
        // The cast rounds down, so 1 ms is added: with 9.6 ms left poll waits 10 ms instead of
        // waking 0.6 ms before the tick is due.
        int waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count()) + 1;
        pollfd p{connectionFd(), POLLIN, 0};
        {
            ErrorTrap trap(display_);
            // Xlib may already hold events read from the socket, and poll would not report them;
            // such events are dispatched first.
            if (XPending(display_) > 0) continue;
        }
        poll(&p, 1, waitMs);
    }
}

std::string X11Display::resources() {
    ErrorTrap trap(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length is counted in 32-bit units, so up to 256 KB are read and any longer tail is
    // dropped; only 8-bit STRING data is used.
    if (XGetWindowProperty(display_, root_, XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 8) text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

float X11Display::desktopScale() {
    float dpi = xftDpiFromResources(resources());
    // For example, an Xft.dpi of 144 gives 1.5 before rounding to a step.
    if (dpi > 0) return roundScaleStep(dpi / 96.0f);
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        char* end = nullptr;
        double v = std::strtod(gdk, &end);
        // The whole variable must be a number from 1 to 4: "2" gives 2, while "2x" and "0.5" are
        // ignored and the scale falls back to 1.
        if (end != gdk && *end == 0 && v >= 1.0 && v <= 4.0) return roundScaleStep(float(v));
    }
    return 1.0f;
}

void X11Display::addClipboardListener(const void* key, std::function<void()> listener) {
    clipboardListeners_.emplace_back(key, std::move(listener));
}

void X11Display::removeClipboardListener(const void* key) {
    clipboardListeners_.erase(std::remove_if(clipboardListeners_.begin(), clipboardListeners_.end(),
                                             [key](const auto& entry) { return entry.first == key; }),
                              clipboardListeners_.end());
}

void X11Display::addSettingsListener(const void* key, std::function<void()> listener) {
    settingsListeners_.emplace_back(key, std::move(listener));
}

void X11Display::removeSettingsListener(const void* key) {
    settingsListeners_.erase(std::remove_if(settingsListeners_.begin(), settingsListeners_.end(),
                                            [key](const auto& entry) { return entry.first == key; }),
                             settingsListeners_.end());
}

void X11Display::clipboardChanged() {
    auto copy = clipboardListeners_;
    for (auto& [key, listener] : copy)
        listener();
}

int X11Display::doubleClickTime() {
    int ms = intResource(resources(), "*multiClickTime", 400);
    // Values outside 100 to 5000 ms, and a missing resource, give 400 ms.
    return ms >= 100 && ms <= 5000 ? ms : 400;
}

std::vector<Monitor> X11Display::monitors() {
    std::vector<Monitor> list;
    ErrorTrap trap(display_);
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display_, &eventBase, &errorBase)) return list;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    if (!info) return list;
    for (int i = 0; i < count; ++i)
        if (info[i].width > 0 && info[i].height > 0)
            list.push_back({IntRect::fromSize(info[i].x, info[i].y, info[i].width, info[i].height)});
    XRRFreeMonitors(info);
    return list;
}

bool X11Display::monitorAt(IntRect rect, Monitor& out) {
    auto list = monitors();
    if (list.empty()) return false;
    // Integer centre: for left 100, right 301, top 50 and bottom 151 it is (200, 100).
    BasicPoint<int> centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // The first monitor is the fallback when no monitor holds the centre, so the result is false
    // only when no monitor is listed.
    out = list.front();
    for (const Monitor& m : list)
        if (m.bounds.contains(centre)) {
            out = m;
            break;
        }
    return true;
}

_XIM* X11Display::inputMethod() {
    // Tried once only: a failed open is not retried, and null is then returned each time.
    if (!imTried_) {
        imTried_ = true;
        ErrorTrap trap(display_);
        im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    }
    return im_;
}

bool X11Display::writeClipboardText(const std::string& utf8) {
    // Texts over kMaxClipboardBytes are refused before the selection is taken.
    if (utf8.size() > kMaxClipboardBytes) return false;
    ErrorTrap trap(display_);
    clipboard_ = sanitizeUtf8(utf8);
    Atom selection = atom("CLIPBOARD");
    // The last event's server time is used where one was seen; CurrentTime is used only before any
    // timed event.
    XSetSelectionOwner(display_, selection, utility_, lastTime_ ? lastTime_ : CurrentTime);
    // The ownership is checked again because the server may refuse it, for example for a time
    // older than the selection's last change.
    ownsClipboard_ = XGetSelectionOwner(display_, selection) == utility_;
    if (ownsClipboard_) clipboardChanged();
    return ownsClipboard_;
}

std::string X11Display::readClipboardText() {
    if (broken_) return {};
    ErrorTrap trap(display_);
    Atom selection = atom("CLIPBOARD");
    Window owner = XGetSelectionOwner(display_, selection);
    if (owner == 0) return {};
    // Our own text is returned directly: this wait does not dispatch events, so a conversion
    // request to ourselves would go unanswered until the deadline.
    if (owner == utility_ && ownsClipboard_) return clipboard_;
    Atom property = atom("VIREO_SELECTION");
    Atom utf8 = atom("UTF8_STRING");
    // Cleared first so that data left over from an earlier conversion is never read as the answer.
    XDeleteProperty(display_, utility_, property);
    XConvertSelection(display_, selection, utf8, property, utility_, lastTime_ ? lastTime_ : CurrentTime);
    XFlush(display_);
    // A bounded wait: an owner that never answers costs at most one second.
    auto deadline = Clock::now() + std::chrono::seconds(1);
    XEvent event;
    bool answered = false;
    while (!answered && !broken_) {
        if (XCheckTypedWindowEvent(display_, utility_, SelectionNotify, &event)) {
            // Notifications for other selections are taken off the queue and dropped.
            if (event.xselection.selection == selection) answered = true;
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return {};
        pollfd p{connectionFd(), POLLIN, 0};
        // Waits at most 50 ms at a time, so the deadline and a broken connection are checked
        // often.
        poll(&p, 1, int(std::min<long long>(left, 50)));
    }
    if (!answered || event.xselection.property == 0) return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length is in 32-bit units: kMaxClipboardBytes / 4 + 1 asks for just over the limit, so a
    // longer text leaves bytes in after and is refused.
    if (XGetWindowProperty(display_, utility_, property, 0, long(kMaxClipboardBytes / 4 + 1), True,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
        // Incremental transfers (INCR) and texts beyond the limit are refused.
        if (format == 8 && after == 0 && count <= kMaxClipboardBytes && type != atom("INCR"))
            text = sanitizeUtf8(std::string_view(reinterpret_cast<char*>(data), count));
        XFree(data);
    }
    // The property is removed after the read as well, so the next conversion starts with an empty
    // property.
    XDeleteProperty(display_, utility_, property);
    return text;
}

void X11Display::handleUtilityEvent(_XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        answerSelectionRequest(event);
        break;
    case SelectionClear:
        // Another client took the CLIPBOARD; our copy is dropped and listeners are told.
        if (event.xselectionclear.selection == atom("CLIPBOARD")) {
            ownsClipboard_ = false;
            clipboard_.clear();
            clipboardChanged();
        }
        break;
    default:
        break;
    }
}

void X11Display::answerSelectionRequest(_XEvent& event) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // A property of 0 in the reply tells the requestor that the conversion was refused; it stays 0
    // unless one of the branches below stores data.
    reply.property = 0;
    // Obsolete clients name no property: the target is used instead.
    Atom property = request.property ? request.property : request.target;
    Atom utf8 = atom("UTF8_STRING");
    Atom textPlain = atom("text/plain;charset=utf-8");
    if (ownsClipboard_ && request.selection == atom("CLIPBOARD")) {
        if (request.target == atom("TARGETS")) {
            Atom targets[] = {Atom(atom("TARGETS")), utf8, textPlain};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), 3);
            reply.property = property;
        } else if (request.target == utf8 || request.target == textPlain) {
            // Larger than a single request can carry: refused rather than sent incrementally.
            long maxBytes = (XExtendedMaxRequestSize(display_) ? XExtendedMaxRequestSize(display_)
                                                               : XMaxRequestSize(display_)) *
                                4 -
                            1024;
            if (long(clipboard_.size()) <= maxBytes) {
                XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(clipboard_.data()),
                                int(clipboard_.size()));
                reply.property = property;
            }
        }
    }
    // The reply is sent even when the request was refused, so the requestor never waits for an
    // answer that does not come.
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}

} // namespace gui::x11
