/*
 * Wraps one X window for the toolkit: create builds it with its event mask, an optional input
 * context, XdndAware and WM_DELETE_WINDOW, and destroy releases everything in reverse. The display
 * routes this window's events to handleEvent, which turns them into the on* callbacks through the
 * pure helpers of X11Translate.h. present copies the pixel buffer registered by setBacking to the
 * screen, through shared memory, a plain XPutImage of a borrowed image, or a per-pixel conversion
 * for other visuals. Drops run from handleDnd through the SelectionNotify case to finishDrop, and
 * focus moves between takeFocus and restoreFocus.
 */
#include "platform/linux/gui/X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace gui::x11 {

// The shared memory segment and the XImage whose data points into it, sized for the backing it was
// made for; ensureShm rebuilds it when the backing size changes.
struct X11Window::Shm {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    int width = 0, height = 0;
};

namespace {
// Events selected for the whole life of the window; key events are added on top of these only for
// top-levels at create or while takeFocus holds the focus.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
// The drag-and-drop protocol version advertised in the XdndAware property.
constexpr int kDndVersion = 5;

// True when the environment variable is set to any non-empty value other than "0": "1" or "yes"
// turn shared memory off, "0" or "" leave it on. ensureShm reads it on every call.
bool sharedMemoryDisabled() {
    const char* value = std::getenv("VIREO_X11_NO_SHM");
    return value && *value && std::strcmp(value, "0") != 0;
}
} // namespace

// The double-click thresholds are read once here, so later changes on the display are not seen by
// this window.
X11Window::X11Window(std::shared_ptr<X11Display> display) : display_(std::move(display)) {
    doubleClickTime_ = display_->doubleClickTime();
    doubleClickDistance_ = display_->doubleClickDistance();
}

X11Window::~X11Window() {
    destroy();
}

bool X11Window::create(const CreateParams& params) {
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    int screen = display_->screen();
    Visual* visual = DefaultVisual(dpy, screen);
    int depth = DefaultDepth(dpy, screen);
    // The pixel buffer can go to the server without conversion only when the default visual is 24
    // or 32 bits deep with 0xRRGGBB masks and the server's image byte order is LSBFirst.
    directVisual_ = visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
                    visual->blue_mask == 0xff && (depth == 24 || depth == 32) &&
                    ImageByteOrder(dpy) == LSBFirst;
    XSetWindowAttributes a{};
    // With no background the server leaves exposed areas as they are instead of clearing them;
    // their content comes from present after onExpose.
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.colormap = DefaultColormap(dpy, screen);
    // Keys are selected only while we hold the focus: a child selecting them would take every key typed
    // over it away from the host's shortcuts.
    // Our own top-levels (menus, dialogs) take keys always.
    a.event_mask = kEventMask | (params.acceptsKeys && !params.parent ? KeyPressMask | KeyReleaseMask : 0);
    acceptsKeys_ = params.acceptsKeys;
    a.override_redirect = params.overrideRedirect ? True : False;
    // On a resize the server keeps the existing contents at the top-left corner.
    a.bit_gravity = NorthWestGravity;
    // A parent of 0 makes a top-level under the root window.
    Window parent = params.parent ? params.parent : display_->root();
    bounds_ = params.bounds;
    // X does not accept a zero size, so each side is at least 1, while bounds_ keeps the rectangle
    // as requested.
    int w = std::max(1, bounds_.width()), h = std::max(1, bounds_.height());
    Window created = XCreateWindow(
        dpy, parent, bounds_.left, bounds_.top, unsigned(w), unsigned(h), 0, depth, InputOutput, visual,
        CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect | CWBitGravity, &a);
    // On failure window_ stays 0, so every other method remains a no-op.
    if (trap.failed() || !created) {
        if (created) XDestroyWindow(dpy, created);
        return false;
    }
    window_ = created;
    // From here the display passes this window's events to handleEvent; removeHandler in destroy
    // or in the DestroyNotify case undoes it.
    display_->addHandler(window_, this);
    gc_ = XCreateGC(dpy, window_, 0, nullptr);
    // Without an input context the KeyPress case falls back to XLookupString and takes text from
    // the key symbol alone.
    if (params.acceptsKeys) {
        if (XIM im = display_->inputMethod())
            ic_ = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_,
                            XNFocusWindow, window_, nullptr);
    }
    if (params.acceptsDrops) {
        // XdndAware is a 32-bit atom property whose single value is the version number, so the
        // version is stored in an Atom.
        Atom version = kDndVersion;
        XChangeProperty(dpy, window_, display_->atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&version), 1);
    }
    // Top-levels ask the window manager to send WM_DELETE_WINDOW as a ClientMessage, which
    // handleEvent passes on as onDeleteRequest.
    if (!params.parent) {
        Atom protocols[] = {Atom(display_->atom("WM_DELETE_WINDOW"))};
        XSetWMProtocols(dpy, window_, protocols, 1);
    }
    return !trap.failed();
}

// Each resource is zeroed once released, so a second call, such as the destructor after an
// explicit destroy, releases nothing twice. The grab and the focus are given back first because
// both refer to the window that is destroyed afterwards.
void X11Window::destroy() {
    if (!display_) return;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    if (grabbed_) ungrabInput();
    if (window_) restoreFocus();
    releaseImage();
    if (ic_) {
        XDestroyIC(ic_);
        ic_ = nullptr;
    }
    if (gc_) {
        XFreeGC(dpy, gc_);
        gc_ = nullptr;
    }
    if (window_) {
        display_->removeHandler(window_);
        XDestroyWindow(dpy, window_);
        window_ = 0;
    }
    if (cursor_) {
        XFreeCursor(dpy, cursor_);
        cursor_ = 0;
    }
    mapped_ = false;
}

bool X11Window::reparent(XId parent, int x, int y) {
    if (!window_) return false;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    XReparentWindow(dpy, window_, parent, x, y);
    // The position becomes the one inside the new parent; the size is kept.
    bounds_ = IntRect::fromSize(x, y, bounds_.width(), bounds_.height());
    // mapped_ decides whether the window is mapped again under its new parent.
    if (mapped_) XMapWindow(dpy, window_);
    return !trap.failed();
}

void X11Window::show() {
    if (!window_) return;
    ErrorTrap trap(display_->display());
    XMapRaised(display_->display(), window_);
    // Waits until the server has handled the map before the window counts as mapped.
    XSync(display_->display(), False);
    mapped_ = true;
}

void X11Window::hide() {
    if (!window_) return;
    ErrorTrap trap(display_->display());
    XUnmapWindow(display_->display(), window_);
    XSync(display_->display(), False);
    mapped_ = false;
}

void X11Window::setBounds(IntRect r) {
    // Stored even without a window, so rootBounds still has something to return.
    bounds_ = r;
    if (!window_) return;
    ErrorTrap trap(display_->display());
    XMoveResizeWindow(display_->display(), window_, r.left, r.top, unsigned(std::max(1, r.width())),
                      unsigned(std::max(1, r.height())));
}

// Only the origin is asked of the server; width and height come from bounds_. On failure,
// including a window on another screen, bounds_ is returned unchanged.
IntRect X11Window::rootBounds() {
    if (!window_) return bounds_;
    ErrorTrap trap(display_->display());
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_->display(), window_, display_->root(), 0, 0, &x, &y, &child) ||
        trap.failed())
        return bounds_;
    return IntRect::fromSize(x, y, bounds_.width(), bounds_.height());
}

// Climbs with XQueryTree until the parent is the root (or none) and returns the window just below
// it: for our window inside a host child inside a host frame, the frame. It returns 0 when a query
// fails or when 64 levels pass without reaching the root.
XId X11Window::topLevel() {
    if (!window_) return 0;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    Window current = window_, top = 0;
    for (int depth = 0; depth < 64; ++depth) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, current, &rootReturn, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == 0 || parent == rootReturn) {
            top = current;
            break;
        }
        current = parent;
    }
    return top;
}

void X11Window::setTitle(const std::string& utf8) {
    if (!window_) return;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    // _NET_WM_NAME carries the UTF-8 title; XStoreName below sets WM_NAME as well.
    XChangeProperty(dpy, window_, display_->atom("_NET_WM_NAME"), display_->atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    XStoreName(dpy, window_, utf8.c_str());
}

void X11Window::setCursor(const std::string& name) {
    if (!window_) return;
    // Names other than those listed get the left arrow.
    unsigned shape = XC_left_ptr;
    if (name == "text")
        shape = XC_xterm;
    else if (name == "hand")
        shape = XC_hand2;
    else if (name == "move")
        shape = XC_fleur;
    else if (name == "resize-h")
        shape = XC_sb_h_double_arrow;
    else if (name == "resize-v")
        shape = XC_sb_v_double_arrow;
    else if (name == "wait")
        shape = XC_watch;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    Cursor cursor = XCreateFontCursor(dpy, shape);
    XDefineCursor(dpy, window_, cursor);
    // The new cursor is defined before the old one is freed, so the window never refers to a freed
    // cursor.
    if (cursor_) XFreeCursor(dpy, cursor_);
    cursor_ = cursor;
}

// Keeps only the pointer: the width × height row-major buffer of 0x00RRGGBB pixels must stay valid
// for every later present until setBacking is called again.
void X11Window::setBacking(const std::uint32_t* pixels, int width, int height) {
    pixels_ = pixels;
    pixelWidth_ = width;
    pixelHeight_ = height;
}

void X11Window::releaseImage() {
    if (!shm_) return;
    Display* dpy = display_->display();
    if (shm_->image) {
        // The server detaches and is synced before shmdt, so it has dropped the segment before our
        // mapping goes away.
        XShmDetach(dpy, &shm_->info);
        XSync(dpy, False);
        // Cleared so that XDestroyImage does not free the shared memory as if it were heap memory.
        shm_->image->data = nullptr;
        XDestroyImage(shm_->image);
    }
    if (shm_->info.shmaddr) shmdt(shm_->info.shmaddr);
    shm_.reset();
    shmInUse_ = false;
}

bool X11Window::ensureShm() {
    // A refusal is permanent for this window: once shmRefused_ is set, every present uses plain
    // puts. An image of the same size is reused as it is.
    if (shmRefused_ || sharedMemoryDisabled()) return false;
    if (shm_ && shm_->width == pixelWidth_ && shm_->height == pixelHeight_) return true;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    releaseImage();
    if (!XShmQueryExtension(dpy)) {
        shmRefused_ = true;
        return false;
    }
    auto shm = std::make_unique<Shm>();
    shm->width = pixelWidth_;
    shm->height = pixelHeight_;
    int screen = display_->screen();
    shm->image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)),
                                 ZPixmap, nullptr, &shm->info, unsigned(pixelWidth_), unsigned(pixelHeight_));
    if (!shm->image || shm->image->bits_per_pixel != 32) {
        if (shm->image) XDestroyImage(shm->image);
        shmRefused_ = true;
        return false;
    }
    // bytes_per_line may exceed width × 4 because of the server's padding, so both the segment
    // size here and the row offsets in present use it.
    std::size_t bytes = std::size_t(shm->image->bytes_per_line) * std::size_t(pixelHeight_);
    shm->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm->info.shmid < 0) {
        XDestroyImage(shm->image);
        shmRefused_ = true;
        return false;
    }
    void* address = shmat(shm->info.shmid, nullptr, 0);
    // Marked for removal at once: the segment goes away with the last detach, even after a crash.
    shmctl(shm->info.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        XDestroyImage(shm->image);
        shmRefused_ = true;
        return false;
    }
    shm->info.shmaddr = shm->image->data = static_cast<char*>(address);
    shm->info.readOnly = False;
    XShmAttach(dpy, &shm->info);
    if (trap.failed()) {
        // BadAccess: the server cannot reach our memory (a remote display); plain puts from now on.
        shm->image->data = nullptr;
        XDestroyImage(shm->image);
        shmdt(address);
        shmRefused_ = true;
        return false;
    }
    shm_ = std::move(shm);
    return true;
}

void X11Window::present(IntRect rect) {
    // rect is clipped to the backing: with an 800×600 buffer, (-10,-10)-(50,50) becomes
    // (0,0)-(50,50), so w = h = 50.
    if (!window_ || !pixels_ || pixelWidth_ <= 0 || pixelHeight_ <= 0) return;
    rect = rect.intersected(IntRect(0, 0, pixelWidth_, pixelHeight_));
    if (rect.isEmpty()) return;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    const int w = rect.width(), h = rect.height();
    if (directVisual_ && ensureShm()) {
        // Only the rows of rect are copied, w × 4 bytes each, from buffer offset y × pixelWidth_ +
        // left into the image at y × bytes_per_line + left × 4.
        for (int y = rect.top; y < rect.bottom; ++y)
            std::memcpy(shm_->image->data + std::size_t(y) * std::size_t(shm_->image->bytes_per_line) +
                            std::size_t(rect.left) * 4,
                        pixels_ + std::size_t(y) * std::size_t(pixelWidth_) + std::size_t(rect.left),
                        std::size_t(w) * 4);
        XShmPutImage(dpy, window_, gc_, shm_->image, rect.left, rect.top, rect.left, rect.top, unsigned(w),
                     unsigned(h), False);
        // The segment is rewritten by the next present: the server must have read it by then.
        XSync(dpy, False);
        // Records which path the last present took.
        shmInUse_ = true;
        return;
    }
    shmInUse_ = false;
    int screen = display_->screen();
    if (directVisual_) {
        // The image borrows the whole buffer with a stride of width × 4, and XPutImage picks the
        // rectangle by its source offset, so nothing is copied here. When XInitImage fails nothing
        // is drawn.
        XImage image{};
        image.width = pixelWidth_;
        image.height = pixelHeight_;
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels_));
        image.byte_order = LSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = LSBFirst;
        image.bitmap_pad = 32;
        image.depth = DefaultDepth(dpy, screen);
        image.bytes_per_line = pixelWidth_ * 4;
        image.bits_per_pixel = 32;
        image.red_mask = 0xff0000;
        image.green_mask = 0xff00;
        image.blue_mask = 0xff;
        if (XInitImage(&image)) {
            XPutImage(dpy, window_, gc_, &image, rect.left, rect.top, rect.left, rect.top, unsigned(w),
                      unsigned(h));
            // Xlib copies the image data into the request inside XPutImage, so the buffer may
            // change at once and a flush is enough.
            XFlush(dpy);
        }
        return;
    }
    // Any other visual: converted pixel by pixel (slow, but only unusual servers take this path).
    XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)),
                                 ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
    if (!image) return;
    std::vector<char> buffer(std::size_t(image->bytes_per_line) * std::size_t(h));
    image->data = buffer.data();
    Visual* visual = DefaultVisual(dpy, screen);
    // Scales an 8-bit channel to the width of the visual's mask, rounding, and shifts it into
    // place. Red 255 with mask 0xf800: shift 11, width 31, (255 × 31 + 127) / 255 = 31, giving
    // 0xf800; red 128 gives (3968 + 127) / 255 = 16, giving 16 << 11.
    auto channel = [](std::uint32_t value, unsigned long mask) -> unsigned long {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        unsigned long width = mask >> shift;
        return ((value * width + 127) / 255) << shift;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t p =
                pixels_[std::size_t(rect.top + y) * std::size_t(pixelWidth_) + std::size_t(rect.left + x)];
            XPutPixel(image, x, y,
                      channel((p >> 16) & 0xff, visual->red_mask) |
                          channel((p >> 8) & 0xff, visual->green_mask) |
                          channel(p & 0xff, visual->blue_mask));
        }
    XPutImage(dpy, window_, gc_, image, 0, 0, rect.left, rect.top, unsigned(w), unsigned(h));
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(dpy);
}

bool X11Window::queryPointer(Point& point, unsigned& flags) {
    if (!window_) return false;
    Display* dpy = display_->display();
    // A round trip of its own: when it returns, every error up to it has been read (no sync needed).
    ErrorTrap trap(dpy, ErrorTrap::kNoSync);
    Window rootReturn = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned state = 0;
    // Fails when the pointer is on another screen; otherwise the position is relative to this
    // window, even outside it.
    if (!XQueryPointer(dpy, window_, &rootReturn, &child, &rx, &ry, &x, &y, &state)) return false;
    point = {float(x), float(y)};
    flags = flagsFromState(state);
    return true;
}

void X11Window::takeFocus() {
    if (!window_) return;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // The previous owner is recorded only on the first take and never when it is this window, so
    // repeated takes keep the window to return the focus to.
    if (focus != window_ && !holdsFocus_) {
        previousFocus_ = focus;
        previousRevert_ = revert;
    }
    holdsFocus_ = true;
    // Keys are selected only now (see create), so a child takes keys away from its host only while
    // it holds the focus.
    if (acceptsKeys_) XSelectInput(dpy, window_, kEventMask | KeyPressMask | KeyReleaseMask);
    XSetInputFocus(dpy, window_, RevertToParent, CurrentTime);
    if (ic_) XSetICFocus(ic_);
}

void X11Window::restoreFocus() {
    if (!window_) return;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    // The trap is already in place here; without the focus there is nothing to undo.
    if (!holdsFocus_) return;
    holdsFocus_ = false;
    if (ic_) XUnsetICFocus(ic_);
    XSelectInput(dpy, window_, kEventMask);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // Only when we still hold it: the user may have moved on to another window meanwhile.
    if (focus == window_) XSetInputFocus(dpy, previousFocus_, previousRevert_, CurrentTime);
    previousFocus_ = 0;
}

bool X11Window::grabInput(bool keyboard) {
    if (!window_) return false;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    // With owner_events True, pointer events over our other windows go to those windows as usual;
    // the result is true only when every requested grab succeeded.
    bool ok = XGrabPointer(dpy, window_, True,
                           ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                               LeaveWindowMask,
                           GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    if (keyboard)
        ok = XGrabKeyboard(dpy, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess &&
             ok;
    // Set even when a grab failed, so ungrabInput always runs and releases both.
    grabbed_ = true;
    return ok;
}

void X11Window::ungrabInput() {
    if (!grabbed_) return;
    Display* dpy = display_->display();
    ErrorTrap trap(dpy);
    XUngrabPointer(dpy, CurrentTime);
    // Releases the keyboard even when only the pointer was grabbed; X ignores ungrabbing what this
    // client does not hold.
    XUngrabKeyboard(dpy, CurrentTime);
    XFlush(dpy);
    grabbed_ = false;
}

void X11Window::handleEvent(_XEvent& event) {
    Display* dpy = display_->display();
    switch (event.type) {
    case Expose:
        // A series of exposures is handled once, at its last event.
        exposed_ = exposed_.united(
            IntRect::fromSize(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height));
        // count is the number of exposures still to follow; the union is delivered once, e.g.
        // (0,0,10,10) and (20,0,10,10) give one onExpose of (0,0,30,10).
        if (event.xexpose.count == 0) {
            IntRect r = exposed_;
            exposed_ = IntRect();
            onExpose(r);
        }
        break;
    case EnterNotify:
        pointerMaybeInside_ = true;
        break;
    case ButtonPress: {
        pointerMaybeInside_ = true;
        const XButtonEvent& b = event.xbutton;
        Point p{float(b.x), float(b.y)};
        unsigned flags = flagsFromState(b.state);
        // Buttons 1 and 3 become mouse presses with index 0 (left) and 1 (right); the rest go to
        // the wheel translation.
        if (b.button == 1 || b.button == 3) {
            flags |= flagOfButton(b.button);
            if (b.button == 1) {
                // A press after a double click cannot be one itself: four quick presses give
                // plain, double, plain, double. A lastLeftPress_ of 0 means no earlier press.
                bool dbl = !lastWasDouble_ && lastLeftPress_ != 0 &&
                           isDoubleClick(double(b.time - lastLeftPress_), lastLeftPoint_, p, doubleClickTime_,
                                         doubleClickDistance_);
                if (dbl) flags |= kDoubleClick;
                lastWasDouble_ = dbl;
                lastLeftPress_ = b.time;
                lastLeftPoint_ = p;
            }
            onMouseDown(b.button == 1 ? 0 : 1, p, flags);
        } else if (auto step = wheelFromButton(b.button, flags)) {
            int axis = step->horizontal ? 0 : 1;
            // The first notch on an axis counts as 500 ms after the previous one, the slowest
            // value wheelSpeed allows; the stored time is at least 1 so that 0 keeps meaning
            // "none".
            double ms = lastWheel_[axis] ? double(b.time - lastWheel_[axis]) : 500.0;
            lastWheel_[axis] = b.time ? b.time : 1;
            onWheel(*step, p, wheelSpeed(step->notches, ms));
        }
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        // X reports the state from before the event, which still contains the released button, so
        // its flag is removed.
        if (b.button == 1 || b.button == 3)
            onMouseUp(b.button == 1 ? 0 : 1, Point{float(b.x), float(b.y)},
                      flagsFromState(b.state) & ~flagOfButton(b.button));
        break;
    }
    case MotionNotify: {
        pointerMaybeInside_ = true;
        // Only the latest of a burst of moves matters.
        XEvent latest = event;
        // Takes every queued motion of this window and keeps the last one.
        while (XCheckTypedWindowEvent(dpy, window_, MotionNotify, &latest)) {
        }
        onMouseMove(Point{float(latest.xmotion.x), float(latest.xmotion.y)},
                    flagsFromState(latest.xmotion.state));
        break;
    }
    case LeaveNotify:
        // Moving into a child window (NotifyInferior) is still inside, and only ordinary crossings
        // count; a crossing caused by a grab cancels the mouse sequence instead.
        if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior) {
            pointerMaybeInside_ = false;
            onMouseLeave();
        }
        if (event.xcrossing.mode == NotifyGrab) onMouseCancelled();
        break;
    case KeyPress: {
        // Pure modifier presses produce no key; modifiers reach onKey as flags.
        if (IsModifierKey(XLookupKeysym(&event.xkey, 0))) break;
        char buffer[64];
        KeySym keysym = 0;
        std::string text;
        if (ic_) {
            Status status = 0;
            // One byte is held back from the buffer. On overflow n is the size needed, and the
            // lookup is repeated into a buffer of that size; text is taken only when characters
            // came back.
            int n = Xutf8LookupString(ic_, &event.xkey, buffer, sizeof buffer - 1, &keysym, &status);
            if (status == XBufferOverflow) {
                std::vector<char> big(std::size_t(n) + 1);
                n = Xutf8LookupString(ic_, &event.xkey, big.data(), n, &keysym, &status);
                if (status == XLookupChars || status == XLookupBoth)
                    text.assign(big.data(), std::size_t(std::max(0, n)));
            } else if (status == XLookupChars || status == XLookupBoth) {
                text.assign(buffer, std::size_t(std::max(0, n)));
            }
            if (status != XLookupKeySym && status != XLookupBoth) keysym = keysym ? keysym : 0;
        } else {
            int n = XLookupString(&event.xkey, buffer, sizeof buffer - 1, &keysym, nullptr);
            (void)n;
            if (char32_t cp = codePointOfKeysym(keysym)) appendUtf8(text, cp);
        }
        // Control characters (Escape, Return, Tab, BackSpace) are keys, not text.
        std::string printable;
        // Control characters are dropped: Return gives an empty text with its keysym still passed,
        // while invalid UTF-8 becomes U+FFFD and is kept.
        for (std::size_t pos = 0; pos < text.size();) {
            char32_t cp = decodeUtf8(text, pos);
            if (cp >= 0x20 && cp != 0x7f) appendUtf8(printable, cp);
        }
        onKey(keysym, printable, flagsFromState(event.xkey.state));
        break;
    }
    case FocusOut:
        // Only a real loss of focus counts, not a move into a child window or a change caused by a
        // grab.
        if (event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior) onFocusOut();
        break;
    case ConfigureNotify:
        // The rectangle is in the parent's coordinates.
        if (event.xconfigure.window == window_)
            onConfigure(IntRect::fromSize(event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                                          event.xconfigure.height));
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == window_) {
            // The host destroyed our parent and with it this window: nothing of it may be used again.
            display_->removeHandler(window_);
            // Zeroed first, so a later destroy skips the window, the focus and the handler; gc_
            // and the cursor stay for destroy to free.
            window_ = 0;
            mapped_ = false;
            ErrorTrap trap(dpy);
            releaseImage();
            if (ic_) {
                XDestroyIC(ic_);
                ic_ = nullptr;
            }
            onDestroyed();
        }
        break;
    case ClientMessage: {
        Atom type = event.xclient.message_type;
        // Any other client message is taken as drag-and-drop.
        if (type == display_->atom("WM_PROTOCOLS") &&
            Atom(event.xclient.data.l[0]) == display_->atom("WM_DELETE_WINDOW"))
            onDeleteRequest();
        else
            handleDnd(event);
        break;
    }
    case SelectionNotify:
        // The answer to the XConvertSelection sent on XdndDrop; a property of None means the
        // source gave no data and the drop is finished as refused.
        if (event.xselection.selection == display_->atom("XdndSelection")) {
            std::string path;
            if (event.xselection.property) {
                ErrorTrap trap(dpy);
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                // The property is deleted as it is read (True); the length is counted in 32-bit
                // units, hence the division by 4.
                if (XGetWindowProperty(dpy, window_, event.xselection.property, 0,
                                       long(X11Display::kMaxClipboardBytes / 4), True, AnyPropertyType, &type,
                                       &format, &count, &after, &data) == Success &&
                    data) {
                    if (format == 8)
                        path = firstFileOfUriList(std::string_view(reinterpret_cast<char*>(data), count));
                    XFree(data);
                }
            }
            // Replies before the callback; the drop point is the one from the last XdndPosition.
            finishDrop(!path.empty());
            if (!path.empty()) onFileDropped(dndPoint_, path);
        }
        break;
    default:
        break;
    }
}

// Follows one drag per source: XdndEnter records the source and whether it offers text/uri-list,
// each XdndPosition answers with XdndStatus, XdndLeave forgets the drag, and XdndDrop asks for the
// data.
void X11Window::handleDnd(_XEvent& event) {
    Display* dpy = display_->display();
    const XClientMessageEvent& m = event.xclient;
    Atom type = m.message_type;
    Atom uriList = display_->atom("text/uri-list");
    ErrorTrap trap(dpy);
    if (type == display_->atom("XdndEnter")) {
        dndSource_ = XId(m.data.l[0]);
        // The source's protocol version is in the top 8 bits of l[1]; bit 0 set means it offers
        // more than three types, listed in its XdndTypeList property (up to 64 are read),
        // otherwise they are in l[2..4].
        dndVersion_ = int((unsigned long)m.data.l[1] >> 24);
        dndHasUris_ = false;
        if (m.data.l[1] & 1) {
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, dndSource_, display_->atom("XdndTypeList"), 0, 64, False, XA_ATOM,
                                   &actual, &format, &count, &after, &data) == Success &&
                data) {
                if (format == 32) {
                    auto* atoms = reinterpret_cast<Atom*>(data);
                    for (unsigned long i = 0; i < count; ++i)
                        if (atoms[i] == uriList) dndHasUris_ = true;
                }
                XFree(data);
            }
        } else {
            for (int i = 2; i <= 4; ++i)
                if (Atom(m.data.l[i]) == uriList) dndHasUris_ = true;
        }
    } else if (type == display_->atom("XdndPosition")) {
        if (XId(m.data.l[0]) != dndSource_) dndSource_ = XId(m.data.l[0]);
        // The root position packs x in the high 16 bits and y in the low ones: 0x00640032 is x
        // 100, y 50, then translated into this window.
        int rx = int((unsigned long)m.data.l[2] >> 16), ry = int(m.data.l[2] & 0xffff);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, display_->root(), window_, rx, ry, &x, &y, &child);
        dndPoint_ = {float(x), float(y)};
        // Accepts only when a uri-list is offered and acceptsDrop agrees, naming the copy action
        // in slot 4.
        replyToDragSource("XdndStatus", dndHasUris_ && acceptsDrop(), 4);
    } else if (type == display_->atom("XdndLeave")) {
        dndSource_ = 0;
        dndHasUris_ = false;
    } else if (type == display_->atom("XdndDrop")) {
        // The sender is recorded even when refused, so finishDrop can send its negative reply to
        // it.
        if (XId(m.data.l[0]) != dndSource_ || !dndHasUris_ || !acceptsDrop()) {
            dndSource_ = XId(m.data.l[0]);
            finishDrop(false);
            return;
        }
        // The data is requested into a property on this window with the drop's timestamp; it
        // arrives as the SelectionNotify above.
        XConvertSelection(dpy, display_->atom("XdndSelection"), uriList, display_->atom("VIREO_DROP"),
                          window_, Time(m.data.l[2]));
    }
}

void X11Window::finishDrop(bool accepted) {
    // Without a source nothing is sent, so a second call after a finished drop sends no second
    // reply.
    if (!dndSource_) return;
    ErrorTrap trap(display_->display());
    // XdndFinished names the action in slot 2.
    replyToDragSource("XdndFinished", accepted, 2);
    XFlush(display_->display());
    dndSource_ = 0;
    dndHasUris_ = false;
}

// l[0] is this window, l[1] bit 0 the acceptance, and actionSlot the action (4 for XdndStatus, 2
// for XdndFinished). It is sent straight to the source window with an empty event mask, which
// delivers it to the client that created that window.
void X11Window::replyToDragSource(const char* message, bool accept, int actionSlot) {
    Display* dpy = display_->display();
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = dpy;
    reply.xclient.window = dndSource_;
    reply.xclient.message_type = display_->atom(message);
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = long(window_);
    reply.xclient.data.l[1] = accept ? 1 : 0;
    reply.xclient.data.l[actionSlot] = accept ? long(display_->atom("XdndActionCopy")) : 0;
    XSendEvent(dpy, dndSource_, False, NoEventMask, &reply);
}

} // namespace gui::x11
