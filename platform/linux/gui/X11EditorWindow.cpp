#include "platform/linux/gui/X11EditorWindow.h"

#include "gui/Animator.h"
#include "gui/Canvas.h"
#include "gui/DeviceBacking.h"
#include "gui/RootControl.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"
#include "platform/linux/gui/FreeTypeText.h"
#include "platform/linux/gui/WebPageOpener.h"
#include "platform/linux/gui/X11Dialogs.h"
#include "platform/linux/gui/X11PopupMenu.h"
#include "platform/linux/gui/X11TextEditor.h"
#include "platform/linux/gui/X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gui::x11 {

using Clock = std::chrono::steady_clock;

// --- The window the editor is shown in (embedded child, or the full-screen top-level) ---

class EditorSurface : public X11Window {
public:
    EditorSurface(std::shared_ptr<X11Display> display, X11EditorWindow& owner)
        : X11Window(std::move(display)), owner_(owner) {}

protected:
    void onExpose(IntRect r) override { owner_.exposed(r); }
    void onMouseDown(int b, Point p, unsigned f) override { owner_.mouseDown(b, p, f); }
    void onMouseUp(int b, Point p, unsigned f) override { owner_.mouseUp(b, p, f); }
    void onMouseMove(Point p, unsigned f) override { owner_.mouseMove(p, f); }
    void onMouseLeave() override { owner_.mouseLeave(); }
    void onMouseCancelled() override { owner_.mouseCancelled(); }
    void onWheel(const WheelStep& s, Point p, float speed) override {
        owner_.wheel(s.buttonHorizontal, s.notches, p, s.buttonFlags, speed);
    }
    bool onKey(unsigned long keysym, const std::string& text, unsigned f) override {
        return owner_.key(keysym, text, f);
    }
    void onDestroyed() override { owner_.destroyedByHost(); }
    void onDeleteRequest() override { owner_.leaveFullScreen(); }
    bool acceptsDrop() override { return owner_.acceptsDrop(); }
    void onFileDropped(Point p, const std::string& path) override { owner_.fileDropped(p, path); }

private:
    X11EditorWindow& owner_;
};

// --- Toolkit timers on the host's run loop ---

class X11Timer;

// Shared by the window and its timers: timers may outlive the window (the run loop is then gone).
class X11TimerContext {
public:
    RunLoop* runLoop = nullptr;
    std::vector<X11Timer*> timers;
    void serveRefused();
    // Whether the tick serves a timer the host refused (its timing depends on the tick's).
    bool servesRefused() const;
};

class X11Timer final : public Timer {
public:
    explicit X11Timer(std::shared_ptr<X11TimerContext> context) : context_(std::move(context)) {
        context_->timers.push_back(this);
    }
    ~X11Timer() override {
        stopNative();
        auto& list = context_->timers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Timers the host refused run from the tick.
    void serveIfDue(Clock::time_point now) {
        if (!refused_ || !enabled.value() || now < due_) return;
        due_ = now + std::chrono::milliseconds(std::max(1, interval.value()));
        expire();
    }
    bool refused() const noexcept { return refused_; }
    void stopNative() {
        if (id_ >= 0 && context_->runLoop) context_->runLoop->removeTimer(id_);
        id_ = -1;
        refused_ = false;
    }

protected:
    void propertyChanged(AbstractProperty* which) override {
        if (which == &enabled || which == &interval) reschedule();
        Timer::propertyChanged(which);
    }
    void restart() override { reschedule(); }

private:
    void reschedule() {
        stopNative();
        if (!enabled.value() || !context_->runLoop) return;
        int period = std::max(1, interval.value());
        id_ = context_->runLoop->addTimer(period, [this] { expire(); });
        if (id_ < 0) {
            refused_ = true;
            due_ = Clock::now() + std::chrono::milliseconds(period);
        }
    }

    std::shared_ptr<X11TimerContext> context_;
    int id_ = -1;
    bool refused_ = false;
    Clock::time_point due_;
};

bool X11TimerContext::servesRefused() const {
    return std::any_of(timers.begin(), timers.end(),
                       [](const X11Timer* t) { return t->refused() && t->enabled.value(); });
}

void X11TimerContext::serveRefused() {
    // Hosts that take every timer leave nothing to serve: no clock reading, no copy.
    if (std::none_of(timers.begin(), timers.end(), [](const X11Timer* t) { return t->refused(); })) return;
    auto now = Clock::now();
    auto copy = timers;
    for (X11Timer* t : copy)
        if (std::find(timers.begin(), timers.end(), t) != timers.end()) t->serveIfDue(now);
}

// --- The root control: full screen through the window ---

class X11RootControl final : public RootControl {
public:
    X11RootControl(UserInterface& ui, X11EditorWindow& window) : RootControl(ui), window_(window) {}
    void enterFullScreen() override { window_.enterFullScreen(); }
    void leaveFullScreen() override { window_.leaveFullScreen(); }

private:
    X11EditorWindow& window_;
};

// --- The editor window ---

std::unique_ptr<X11EditorWindow> X11EditorWindow::create(const NativeWindowParams& params) {
    auto display = X11Display::acquire();
    if (!display) return nullptr;
    std::unique_ptr<X11EditorWindow> window(new X11EditorWindow(display, params));
    if (!window->init(params)) return nullptr;
    return window;
}

X11EditorWindow::X11EditorWindow(std::shared_ptr<X11Display> display, const NativeWindowParams& params)
    : display_(std::move(display)), runLoop_(params.runLoop), timers_(std::make_shared<X11TimerContext>()) {
    timers_->runLoop = runLoop_;
    hostScale_ = hostScaleOrZero(params.scale);
    scale_ = hostScale_ > 0 ? roundScaleStep(hostScale_) : display_->desktopScale();
    size_ = params.size;
}

void X11EditorWindow::publishPaintCount() {
    // Read once per window; tests set it before the editor opens.
    if (!countPaints_) return;
    ++paints_;
    const unsigned long value = paints_;
    XChangeProperty(display_->display(), activeSurfaceWindow(), display_->atom(kPaintCountProperty),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
}

bool X11EditorWindow::init(const NativeWindowParams& params) {
    const char* count = std::getenv("VIREO_X11_PAINT_COUNT");
    countPaints_ = count != nullptr && count[0] == '1';
    surface_ = std::make_unique<EditorSurface>(display_, *this);
    X11Window::CreateParams create;
    create.parent = params.parent;
    create.bounds = deviceSize();
    create.acceptsDrops = true;
    // Without the host's timers nothing would drive the editor.
    if (!params.parent || !runLoop_ || !surface_->create(create)) return false;
    ui_ = std::make_unique<UserInterface>(*this);
    ui_->setRoot(std::make_unique<X11RootControl>(*ui_, *this));
    ui_->backingScale.assign(scale_);
    resizeBacking();
    ui_->root().setBounds(0, 0, size_.x, size_.y);
    // The toolkit may resize the root itself (the editor's own size changes): the window follows.
    ui_->root().Resized.add(this, &X11EditorWindow::rootResized);
    surface_->show();
    display_->addTickClient(this);
    display_->addSettingsListener(this, [this] { desktopSettingsChanged(); });
    display_->addClipboardListener(this, [this] {
        if (ui_) ui_->ClipboardChanged.fire(ui_.get());
    });
    // Painting happens on the tick, so a burst of changes costs one paint.
    tickId_ = runLoop_->addTimer(kTickMs, [this] { tick(); });
    if (tickId_ < 0) return false;
    fdWatched_ = runLoop_->addReadableFd(display_->connectionFd(), [this] {
        display_->dispatchPending();
        // Input wants the quick tick back at once (a drag paints on it).
        if (tickPeriod_ != kTickMs && display_->eventCount() != eventsAtTick_) setTickPeriod(kTickMs);
        // A broken connection stays readable for ever: the host must stop watching it.
        if (display_->broken()) unwatchFd();
    });
    return true;
}

X11EditorWindow::~X11EditorWindow() {
    display_->removeTickClient(this);
    display_->removeClipboardListener(this);
    display_->removeSettingsListener(this);
    if (runLoop_) {
        if (tickId_ >= 0) runLoop_->removeTimer(tickId_);
        unwatchFd();
    }
    // The toolkit goes first (its timers stop while the run loop is still known), then the windows.
    ui_.reset();
    for (X11Timer* t : timers_->timers)
        t->stopNative();
    timers_->runLoop = nullptr;
    fullScreen_.reset();
    surface_.reset();
}

RootControl& X11EditorWindow::root() const {
    return ui_->root();
}

EditorSurface& X11EditorWindow::activeSurface() const noexcept {
    return fullScreen_ ? *fullScreen_ : *surface_;
}

void X11EditorWindow::setCursor(const std::string& name) {
    activeSurface().setCursor(name);
}

IntRect X11EditorWindow::activeRootBounds() const {
    return activeSurface().rootBounds();
}

XId X11EditorWindow::surfaceTopLevel() const {
    return surface_->topLevel();
}

XId X11EditorWindow::activeSurfaceWindow() const {
    return activeSurface().window();
}

std::uintptr_t X11EditorWindow::nativeHandle() const {
    return surface_->window();
}

bool X11EditorWindow::usesSharedMemory() const {
    return activeSurface().usesSharedMemory();
}

IntRect X11EditorWindow::deviceSize() const {
    int w = int(std::floor(size_.x * scale_ + 0.7f)), h = int(std::floor(size_.y * scale_ + 0.7f));
    return IntRect(0, 0, std::max(1, w), std::max(1, h));
}

void X11EditorWindow::resizeBacking() {
    IntRect device = fullScreen_ ? fullScreen_->bounds().translated(-fullScreen_->bounds().left,
                                                                    -fullScreen_->bounds().top)
                                 : deviceSize();
    if (backing_.width() != device.width() || backing_.height() != device.height()) {
        backing_.resize(device.width(), device.height());
        backing_.setOpaque(true);
    }
    activeSurface().setBacking(backing_.pixels().data(), backing_.width(), backing_.height());
}

bool X11EditorWindow::setParent(std::uintptr_t parent) {
    if (!parent) return false;
    if (surface_->alive()) {
        if (!surface_->reparent(parent, 0, 0)) return false;
        surface_->show();
        return true;
    }
    // The host destroyed our previous parent (and our window with it): a new window in the new parent.
    X11Window::CreateParams create;
    create.parent = parent;
    create.bounds = deviceSize();
    create.acceptsDrops = true;
    if (!surface_->create(create)) return false;
    resizeBacking();
    surface_->show();
    ui_->root().invalidate(Rect(0, 0, size_.x, size_.y));
    return true;
}

bool X11EditorWindow::show() {
    if (!surface_->alive()) return false;
    surface_->show();
    return true;
}

bool X11EditorWindow::hide() {
    if (!surface_->alive()) return false;
    surface_->hide();
    return true;
}

void X11EditorWindow::setScale(float scale) {
    hostScale_ = hostScaleOrZero(scale);
    applyScale(hostScale_ > 0 ? roundScaleStep(hostScale_) : display_->desktopScale());
}

void X11EditorWindow::desktopSettingsChanged() {
    // The desktop's scale counts only while the host has given none.
    if (hostScale_ == 0) applyScale(display_->desktopScale());
}

void X11EditorWindow::applyScale(float step) {
    if (step == scale_ || !ui_) return;
    scale_ = step;
    ui_->backingScale.assign(scale_);
    if (fullScreen_) {
        // Full screen keeps its device size: the logical size follows.
        IntRect b = fullScreen_->bounds();
        ui_->root().setBounds(0, 0, float(b.width()) / scale_, float(b.height()) / scale_);
    } else {
        surface_->setBounds(deviceSize().translated(surface_->bounds().left, surface_->bounds().top));
    }
    resizeBacking();
    ui_->root().invalidate(Rect(0, 0, ui_->root().width(), ui_->root().height()));
    paintDirty();
}

void X11EditorWindow::setLogicalSize(Point size) {
    if (!(size.x > 0) || !(size.y > 0)) return;
    size_ = size;
    if (fullScreen_) return;                     // applied when full screen ends
    ui_->root().setBounds(0, 0, size.x, size.y); // the window follows through rootResized
    rootResized();
}

void X11EditorWindow::rootResized() {
    if (!ui_ || fullScreen_) return;
    RootControl& r = ui_->root();
    size_ = {r.width(), r.height()};
    IntRect device = deviceSize();
    if (surface_->bounds().width() != device.width() || surface_->bounds().height() != device.height())
        surface_->setBounds(device.translated(surface_->bounds().left, surface_->bounds().top));
    if (backing_.width() == device.width() && backing_.height() == device.height()) return;
    resizeBacking();
    r.invalidate(Rect(0, 0, size_.x, size_.y));
    paintDirty();
}

bool X11EditorWindow::paintDirty() {
    if (painting_ || !ui_ || !activeSurface().alive()) return false;
    RootControl& r = ui_->root();
    if (r.paintingLocked()) return false;
    Rect dirty = r.takeWindowDirtyRect();
    if (dirty.isEmpty()) return false;
    painting_ = true;
    // Device rectangle covering every partial pixel.
    IntRect device(int(std::floor(dirty.left * scale_)), int(std::floor(dirty.top * scale_)),
                   int(std::ceil(dirty.right * scale_)), int(std::ceil(dirty.bottom * scale_)));
    device = device.intersected(IntRect(0, 0, backing_.width(), backing_.height()));
    if (!device.isEmpty()) {
        for (int y = device.top; y < device.bottom; ++y)
            std::fill(backing_.row(y) + device.left, backing_.row(y) + device.right, 0xff000000u);
        Canvas canvas(backing_, scale_);
        canvas.pushClip(Rect(float(device.left) / scale_, float(device.top) / scale_,
                             float(device.right) / scale_, float(device.bottom) / scale_));
        r.paintAll(canvas);
        canvas.popClip();
        backing_.touch();
        activeSurface().present(device);
        publishPaintCount();
    }
    painting_ = false;
    return true;
}

void X11EditorWindow::exposed(IntRect device) {
    if (!ui_) return;
    ui_->root().invalidate(Rect(float(device.left) / scale_, float(device.top) / scale_,
                                float(device.right) / scale_, float(device.bottom) / scale_));
    paintDirty();
}

void X11EditorWindow::unwatchFd() {
    if (!fdWatched_) return;
    fdWatched_ = false;
    runLoop_->removeFd(display_->connectionFd());
}

void X11EditorWindow::tick() {
    if (!ui_) return;
    if (display_->broken()) {
        // The server went away: the toolkit still ticks (queues, timers), nothing is drawn.
        unwatchFd();
        ui_->tick();
        return;
    }
    // Also when the descriptor is watched: Xlib may hold events that no longer wake it. What arrives on
    // the socket wakes the descriptor, so then only the held events need a look (no round trip).
    if (fdWatched_)
        display_->dispatchQueued();
    else
        display_->dispatchPending();
    EditorSurface& s = activeSurface();
    Point pointer;
    unsigned flags = lastFlags_;
    bool inside = false;
    // The server is asked only while the pointer may be over the window or a control still shows hover:
    // otherwise neither modifier feedback nor a hover exit can be due. While the pointer rests (no event
    // since the last query) one query per 40 ms suffices, the editor's frame time, for modifier
    // feedback and a hover exit, instead of a round trip to the server every 10 ms.
    const bool hoverShown = ui_->root().hoverChild() != nullptr || ui_->root().isHovered();
    const bool wanted = s.alive() && (s.pointerMaybeInside() || hoverShown);
    msSinceQuery_ += tickPeriod_;
    const bool due = msSinceQuery_ >= 40 || display_->eventCount() != eventsAtQuery_;
    if (wanted && !due) {
        // The pointer rests: the last answer stands.
        inside = lastInside_;
        flags = queriedFlags_;
    } else if (wanted && s.queryPointer(pointer, flags)) {
        msSinceQuery_ = 0;
        eventsAtQuery_ = display_->eventCount();
        IntRect b = s.bounds();
        inside =
            pointer.x >= 0 && pointer.y >= 0 && pointer.x < float(b.width()) && pointer.y < float(b.height());
        if (!inside) s.pointerSeenOutside();
        lastInside_ = inside;
        queriedFlags_ = flags;
    }
    // Modifier keys without pointer movement, hover exit (there is no reliable leave notification while
    // other windows grab), the call queues and the tick event.
    ui_->platformTick(int(flags & (kShift | kAlt | kCtrl)), inside);
    timers_->serveRefused();
    const bool painted = paintDirty();
    // An idle editor needs its tick less often (fewer wake-ups of the host's thread).
    const bool busy = painted || display_->eventCount() != eventsAtTick_ || ui_->lastTickCalls() > 0 ||
                      timers_->servesRefused() || ui_->animator().awake() ||
                      root().capturedControl() != nullptr || openField_ != nullptr;
    eventsAtTick_ = display_->eventCount();
    if (busy) {
        idleTicks_ = 0;
        if (tickPeriod_ != kTickMs) setTickPeriod(kTickMs);
    } else if (tickPeriod_ == kTickMs && ++idleTicks_ >= kIdleTicks) {
        setTickPeriod(kIdleTickMs);
    }
}

void X11EditorWindow::setTickPeriod(int ms) {
    idleTicks_ = 0;
    if (!runLoop_ || tickId_ < 0) return;
    // The new timer first: a host that refuses it leaves the editor on the period it has.
    const int id = runLoop_->addTimer(ms, [this] { tick(); });
    if (id < 0) return;
    runLoop_->removeTimer(tickId_);
    tickId_ = id;
    tickPeriod_ = ms;
}

void X11EditorWindow::mouseDown(int button, Point device, unsigned flags) {
    if (openField_) openField_->commitAndClose();
    lastFlags_ = flags;
    lastPoint_ = {device.x / scale_, device.y / scale_};
    ui_->root().mousePress(button, lastPoint_, int(flags));
    paintDirty();
}

void X11EditorWindow::mouseUp(int button, Point device, unsigned flags) {
    lastFlags_ = flags;
    lastPoint_ = {device.x / scale_, device.y / scale_};
    ui_->root().mouseRelease(button, lastPoint_, int(flags));
    paintDirty();
}

void X11EditorWindow::mouseMove(Point device, unsigned flags) {
    lastFlags_ = flags;
    lastPoint_ = {device.x / scale_, device.y / scale_};
    ui_->root().mouseMove(lastPoint_, int(flags));
}

void X11EditorWindow::mouseCancelled() {
    RootControl& r = ui_->root();
    if (r.pressInProgress()) r.mouseCancelled();
}

void X11EditorWindow::mouseLeave() {
    RootControl& r = ui_->root();
    if (!r.capturedControl()) r.mouseLeft();
}

void X11EditorWindow::wheel(bool horizontal, float notches, Point device, unsigned flags, float speed) {
    ui_->root().wheelEvent({device.x / scale_, device.y / scale_}, int(flags), horizontal, notches, speed);
}

bool X11EditorWindow::key(unsigned long keysym, const std::string& text, unsigned flags) {
    RootControl& r = ui_->root();
    int code = keyCodeOfKeysym(keysym);
    if (code == 9 && fullScreen_) {
        r.fullScreen.assign(false);
        return true;
    }
    bool consumed = false;
    if (code) consumed = r.keyPress(code, 0, int(flags));
    for (std::size_t pos = 0; pos < text.size();)
        consumed = r.keyPress(1, int(decodeUtf8(text, pos)), int(flags)) || consumed;
    paintDirty();
    return consumed;
}

void X11EditorWindow::destroyedByHost() {
    // Nothing more is shown until the host gives a new parent.
}

bool X11EditorWindow::acceptsDrop() const {
    return ui_ && ui_->acceptFiles.value();
}

void X11EditorWindow::fileDropped(Point device, const std::string& path) {
    ui_->dropFile({device.x / scale_, device.y / scale_}, path);
}

void X11EditorWindow::enterFullScreen() {
    if (fullScreen_ || !surface_->alive()) return;
    Monitor monitor;
    IntRect area =
        display_->monitorAt(surface_->rootBounds(), monitor) ? monitor.bounds : IntRect(0, 0, 1024, 768);
    auto window = std::make_unique<EditorSurface>(display_, *this);
    X11Window::CreateParams create;
    create.bounds = area;
    create.overrideRedirect = true;
    create.acceptsDrops = true;
    if (!window->create(create)) {
        ui_->root().fullScreen.assign(false);
        return;
    }
    sizeBeforeFullScreen_ = size_;
    fullScreen_ = std::move(window);
    fullScreen_->show();
    fullScreen_->takeFocus();
    surface_->hide();
    resizeBacking();
    ui_->root().setBounds(0, 0, float(area.width()) / scale_, float(area.height()) / scale_);
    ui_->root().invalidate(Rect(0, 0, ui_->root().width(), ui_->root().height()));
    paintDirty();
}

void X11EditorWindow::leaveFullScreen() {
    if (!fullScreen_) return;
    if (ui_->root().fullScreen.value()) {
        ui_->root().fullScreen.assign(false); // comes back here through the root
        return;
    }
    fullScreen_->restoreFocus();
    fullScreen_.reset();
    size_ = sizeBeforeFullScreen_;
    ui_->root().setBounds(0, 0, size_.x, size_.y);
    surface_->setBounds(deviceSize().translated(surface_->bounds().left, surface_->bounds().top));
    resizeBacking();
    surface_->show();
    ui_->root().invalidate(Rect(0, 0, size_.x, size_.y));
    paintDirty();
}

// --- Platform services ---

std::unique_ptr<OpenSaveDialog> X11EditorWindow::createOpenSaveDialog(bool save) {
    return std::make_unique<X11OpenSaveDialog>(*this, save);
}

std::unique_ptr<PopupMenu> X11EditorWindow::createPopupMenu() {
    return std::make_unique<X11PopupMenu>(*this);
}

std::unique_ptr<SelectFolderDialog> X11EditorWindow::createFolderDialog() {
    return std::make_unique<X11SelectFolderDialog>(*this);
}

std::unique_ptr<Text> X11EditorWindow::createText() {
    return std::make_unique<FreeTypeText>(scale_);
}

std::unique_ptr<TextEditor> X11EditorWindow::createTextEditor(UserInterface& ui) {
    return std::make_unique<X11TextEditor>(ui, *this);
}

Point X11EditorWindow::usableScreenSize() {
    Monitor monitor;
    Point size{1024.0f, 768.0f};
    if (display_->monitorAt(surface_->rootBounds(), monitor))
        size = {float(monitor.bounds.width()) / scale_, float(monitor.bounds.height()) / scale_};
    size.y -= 165.0f * interfaceStep_;
    return {std::trunc(size.x), std::trunc(std::max(0.0f, size.y))};
}

std::string X11EditorWindow::readClipboardText() {
    return display_->readClipboardText();
}

void X11EditorWindow::writeClipboardText(const std::string& utf8) {
    display_->writeClipboardText(utf8);
}

float X11EditorWindow::doubleClickDistance() {
    return display_->doubleClickDistance();
}

int X11EditorWindow::doubleClickTime() {
    return display_->doubleClickTime();
}

bool X11EditorWindow::openUrl(const std::string& url) {
    return openWebPage(url);
}

bool X11EditorWindow::messageBox(const std::string& text, int flags, std::function<void()> confirm) {
    if (!onEditorThread()) return false;
    bool ok = runMessageBox(*this, text, flags);
    if (ok && confirm) confirm();
    return ok;
}

bool X11EditorWindow::titledMessageBox(const std::string& title, const std::string& text, int flags,
                                       std::function<void()> confirm) {
    if (!onEditorThread()) return false;
    bool ok = runMessageBox(*this, text, flags, title);
    if (ok && confirm) confirm();
    return ok;
}

std::unique_ptr<Timer> X11EditorWindow::createTimer() {
    return std::make_unique<X11Timer>(timers_);
}

} // namespace gui::x11

namespace gui {

const char* nativeWindowApi() noexcept {
    return "x11";
}

std::unique_ptr<NativeEditorWindow> createNativeWindow(const NativeWindowParams& params) {
    return x11::X11EditorWindow::create(params);
}

} // namespace gui
