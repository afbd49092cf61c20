#pragma once
// One X window of the editor (the embedded editor window, a text field, a menu, a message box, the
// full-screen window) with a software backing shown through MIT-SHM (XShmPutImage) or, where the server
// refuses shared memory (remote displays, BadAccess) or VIREO_X11_NO_SHM is set, plain XPutImage. Raw X
// input is translated here (device pixels; flags in toolkit terms) and handed to the subclass's hooks.
// Thread: the editor thread.

#include "platform/linux/gui/X11Display.h"
#include "platform/linux/gui/X11Translate.h"

#include <cstdint>
#include <memory>
#include <string>

struct _XIC;
struct _XGC;

namespace gui::x11 {

class X11Window : public EventHandler {
public:
    struct CreateParams {
        XId parent = 0;                // 0: the root window (a top-level)
        IntRect bounds;                // device pixels, relative to the parent
        bool overrideRedirect = false; // menus and the full-screen window: no window manager involvement
        bool acceptsKeys = true;       // key events and an input context
        bool acceptsDrops = false;     // XdndAware
    };

    explicit X11Window(std::shared_ptr<X11Display> display);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // False when the parent does not exist (BadWindow) or the window cannot be made.
    bool create(const CreateParams& params);
    void destroy();
    // The window was destroyed by the server (its parent went away) or never made.
    bool alive() const noexcept { return window_ != 0; }
    XId window() const noexcept { return window_; }
    X11Display& display() const noexcept { return *display_; }
    const std::shared_ptr<X11Display>& sharedDisplay() const noexcept { return display_; }

    bool reparent(XId parent, int x, int y);
    void show();
    void hide();
    bool visible() const noexcept { return mapped_; }
    void setBounds(IntRect deviceBounds);
    IntRect bounds() const noexcept { return bounds_; }
    // The window's rectangle in root coordinates (device pixels); its own bounds when it cannot be found.
    IntRect rootBounds();
    // The top-level window that holds this one (the host's), or 0.
    XId topLevel();
    void setTitle(const std::string& utf8);
    // Named cursors ("default", "text", "hand", "move", "resize-h", "resize-v", "wait"); unknown → arrow.
    void setCursor(const std::string& name);

    // The pixels shown: premultiplied 0xAARRGGBB rows of width × height (the owner's backing bitmap).
    // The pointer must stay valid until the next call or the window's end.
    void setBacking(const std::uint32_t* pixels, int width, int height);
    // Copies a device rectangle of the backing to the window.
    void present(IntRect rect);
    // Whether presents use shared memory (false after a refusal, with VIREO_X11_NO_SHM, or before the
    // first present).
    bool usesSharedMemory() const noexcept { return shmInUse_; }

    // The pointer relative to this window (device pixels) and the modifier/button flags; false when the
    // pointer is on another screen or the window is gone.
    bool queryPointer(Point& point, unsigned& flags);
    // False once the pointer has left the window (crossing events) and until it enters again: an idle
    // editor then asks the server nothing on its tick.
    bool pointerMaybeInside() const noexcept { return pointerMaybeInside_; }
    // A pointer query found the pointer outside: until it enters again (crossing, motion or button
    // events say so) the tick asks nothing.
    void pointerSeenOutside() noexcept { pointerMaybeInside_ = false; }

    // The keyboard focus: taken for text fields, given back to whoever had it before.
    void takeFocus();
    void restoreFocus();
    bool grabInput(bool keyboard);
    void ungrabInput();

    void handleEvent(_XEvent& event) override;

protected:
    // Hooks for the subclasses; points are device pixels relative to this window.
    virtual void onExpose(IntRect) {}
    virtual void onMouseDown(int /*button 0 left, 1 right*/, Point, unsigned) {}
    virtual void onMouseUp(int, Point, unsigned) {}
    virtual void onMouseMove(Point, unsigned) {}
    virtual void onMouseLeave() {}
    // Another grab took the pointer (a menu, another client) while a button may be held.
    virtual void onMouseCancelled() {}
    virtual void onWheel(const WheelStep&, Point, float /*speed*/) {}
    // keysym and the UTF-8 text the input method made of the key (may be empty); true when consumed.
    virtual bool onKey(unsigned long, const std::string&, unsigned) { return false; }
    virtual void onFocusOut() {}
    virtual void onConfigure(IntRect) {}
    virtual void onDestroyed() {}
    virtual void onDeleteRequest() {}
    virtual bool acceptsDrop() { return false; }
    virtual void onFileDropped(Point, const std::string&) {}

    int doubleClickTime_ = 400;
    float doubleClickDistance_ = 4.0f;

private:
    bool pointerMaybeInside_ = true;
    struct Shm;
    void releaseImage();
    bool ensureShm();
    void handleDnd(_XEvent& event);
    void finishDrop(bool accepted);
    // Sends the drag source an Xdnd reply (XdndStatus, XdndFinished) from this window: whether it takes the
    // drop, and the copy action in data slot actionSlot when it does.
    void replyToDragSource(const char* message, bool accept, int actionSlot);

    std::shared_ptr<X11Display> display_;
    XId window_ = 0;
    bool mapped_ = false;
    IntRect bounds_;
    _XIC* ic_ = nullptr;
    _XGC* gc_ = nullptr;
    XId cursor_ = 0;
    XId previousFocus_ = 0;
    int previousRevert_ = 0;
    bool holdsFocus_ = false;
    bool acceptsKeys_ = false;
    bool grabbed_ = false;

    const std::uint32_t* pixels_ = nullptr;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    std::unique_ptr<Shm> shm_;
    bool shmRefused_ = false;
    bool shmInUse_ = false;
    bool directVisual_ = true; // 24/32-bit TrueColor with 0xRRGGBB masks: pixels go out unchanged

    // Double-click and wheel timing (server milliseconds).
    unsigned long lastLeftPress_ = 0;
    Point lastLeftPoint_{-1000, -1000};
    bool lastWasDouble_ = false;
    unsigned long lastWheel_[2] = {0, 0};
    unsigned heldButtons_ = 0;
    IntRect exposed_;

    // Drag and drop state.
    XId dndSource_ = 0;
    int dndVersion_ = 0;
    bool dndHasUris_ = false;
    Point dndPoint_;
};

} // namespace gui::x11
