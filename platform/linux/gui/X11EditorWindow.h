#pragma once
// The editor window on X11: a child of the host's window holding one UserInterface. It paints the root's
// dirty region into a backing bitmap and shows it, turns X input into the root's events, runs the 10 ms
// tick and the toolkit's timers on the host's run loop, and answers the toolkit's platform requests
// (text, text fields, popup menus, dialogs, message boxes, clipboard, double-click metrics, usable screen
// size). Thread: the host's main thread (the editor thread), for every operation.

#include "gui/Bitmap.h"
#include "gui/NativeInterface.h"
#include "gui/PlatformDelegate.h"
#include "gui/RunLoop.h"
#include "platform/linux/gui/X11Display.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace gui {
class RootControl;
class UserInterface;
} // namespace gui

namespace gui::x11 {

class EditorSurface;
class X11TextEditor;
class X11TimerContext;

class X11EditorWindow final : public NativeEditorWindow, public PlatformDelegate, public TickClient {
public:
    // Use create(): null when the display or the parent cannot be reached.
    static std::unique_ptr<X11EditorWindow> create(const NativeWindowParams& params);
    ~X11EditorWindow() override;

    // NativeEditorWindow
    UserInterface& userInterface() override { return *ui_; }
    bool setParent(std::uintptr_t parent) override;
    bool show() override;
    bool hide() override;
    float scale() const override { return scale_; }
    void setScale(float scale) override;
    void setLogicalSize(Point size) override;
    Point logicalSize() const override { return size_; }
    std::uintptr_t nativeHandle() const override;

    // PlatformDelegate
    std::unique_ptr<OpenSaveDialog> createOpenSaveDialog(bool save) override;
    std::unique_ptr<PopupMenu> createPopupMenu() override;
    std::unique_ptr<SelectFolderDialog> createFolderDialog() override;
    std::unique_ptr<Text> createText() override;
    std::unique_ptr<TextEditor> createTextEditor(UserInterface& ui) override;
    Point usableScreenSize() override;
    std::string readClipboardText() override;
    void writeClipboardText(const std::string& utf8) override;
    float doubleClickDistance() override;
    int doubleClickTime() override;
    bool messageBox(const std::string& text, int flags, std::function<void()> confirm) override;
    bool titledMessageBox(const std::string& title, const std::string& text, int flags,
                          std::function<void()> confirm) override;
    std::unique_ptr<Timer> createTimer() override;
    // Only https addresses, through xdg-open (see WebPageOpener.h). Thread: editor.
    bool openUrl(const std::string& url) override;

    // The 10 ms tick: drains X events, follows modifier keys and the pointer leaving, drains the call
    // queues, fires the tick event, serves timers the host refused, paints what is dirty. After
    // kIdleTicks ticks in a row with nothing to do (no event, no queued call, nothing painted, no
    // animation) the tick slows to kIdleTickMs; the first event, call, paint or animation brings
    // kTickMs back (an event at once, the others on the next tick).
    void tick() override;
    static constexpr int kTickMs = 10;
    static constexpr int kIdleTickMs = 20;
    static constexpr int kIdleTicks = 10;
    // The period the host's timer drives the tick with now.
    int tickPeriod() const noexcept { return tickPeriod_; }
    // Paints the root's dirty region (and exposed areas) and shows it; false when nothing was dirty.
    bool paintDirty();

    // For the window layer's parts (menus, text fields, dialogs).
    X11Display& display() const noexcept { return *display_; }
    const std::shared_ptr<X11Display>& sharedDisplay() const noexcept { return display_; }
    // The shown window's rectangle in root coordinates (device pixels).
    IntRect activeRootBounds() const;
    XId activeSurfaceWindow() const;
    // The host's top-level window holding the editor, or 0.
    XId surfaceTopLevel() const;
    // The backing bitmap (the editor's pixels as last painted).
    const Bitmap& backing() const noexcept { return backing_; }
    EditorSurface& surface() const noexcept { return *surface_; }
    // The window shown now (the full-screen window while in full screen).
    EditorSurface& activeSurface() const noexcept;
    RootControl& root() const;
    // The scale step of the editor's own zoom (multiplies the margin kept for the host's decorations).
    void setInterfaceStep(float step) noexcept { interfaceStep_ = step; }
    bool usesSharedMemory() const;
    // The pointer's shape over the editor: "default" (arrow), "text", "hand", "move", "resize-h",
    // "resize-v", "wait".
    void setCursor(const std::string& name);
    bool fdWatched() const noexcept { return fdWatched_; }
    bool inFullScreen() const noexcept { return fullScreen_ != nullptr; }
    // With VIREO_X11_PAINT_COUNT=1 in the environment when the window is made, every paint that reaches
    // the screen is counted in this CARDINAL property of the shown window, so tests outside the module
    // can see that an idle editor paints nothing.
    static constexpr const char* kPaintCountProperty = "_VIREO_PAINT_COUNT";
    unsigned long paintCount() const noexcept { return paints_; }

    // Input from the surfaces (device pixels).
    void mouseDown(int button, Point device, unsigned flags);
    void mouseUp(int button, Point device, unsigned flags);
    void mouseMove(Point device, unsigned flags);
    void mouseLeave();
    void mouseCancelled();
    void wheel(bool horizontal, float notches, Point device, unsigned flags, float speed);
    bool key(unsigned long keysym, const std::string& text, unsigned flags);
    void exposed(IntRect device);
    void destroyedByHost();
    bool acceptsDrop() const;
    void fileDropped(Point device, const std::string& path);

    // Whether the caller runs on the editor thread (the thread that made the window): menus, dialogs,
    // message boxes and text fields do nothing elsewhere.
    bool onEditorThread() const noexcept { return std::this_thread::get_id() == thread_; }

    // The text field open now (a press elsewhere in the editor commits it, as a focus change would).
    void setOpenField(X11TextEditor* field) noexcept { openField_ = field; }
    X11TextEditor* openField() const noexcept { return openField_; }

    void enterFullScreen();
    void leaveFullScreen();

private:
    X11EditorWindow(std::shared_ptr<X11Display> display, const NativeWindowParams& params);
    bool init(const NativeWindowParams& params);
    void resizeBacking();
    void applyScale(float step);
    void rootResized();
    void unwatchFd();
    void publishPaintCount();
    void desktopSettingsChanged();
    IntRect deviceSize() const;

    std::shared_ptr<X11Display> display_;
    RunLoop* runLoop_ = nullptr;
    std::shared_ptr<X11TimerContext> timers_;
    float hostScale_ = 0.0f;
    float scale_ = 1.0f;
    float interfaceStep_ = 1.0f;
    Point size_;
    std::unique_ptr<EditorSurface> surface_;
    std::unique_ptr<EditorSurface> fullScreen_;
    Point sizeBeforeFullScreen_;
    Bitmap backing_;
    int tickId_ = -1;
    int tickPeriod_ = kTickMs;
    int idleTicks_ = 0;
    std::uint64_t eventsAtTick_ = 0;
    void setTickPeriod(int ms);
    bool fdWatched_ = false;
    unsigned lastFlags_ = 0;
    // Pointer queries while the pointer rests: milliseconds of ticks since the last one, and the display's
    // event count then (any event since brings the next query forward).
    int msSinceQuery_ = 0;
    bool lastInside_ = false;
    unsigned queriedFlags_ = 0;
    std::uint64_t eventsAtQuery_ = 0;
    Point lastPoint_;
    bool painting_ = false;
    bool countPaints_ = false;
    unsigned long paints_ = 0;
    X11TextEditor* openField_ = nullptr;
    std::thread::id thread_ = std::this_thread::get_id();
    std::unique_ptr<UserInterface> ui_;
};

} // namespace gui::x11
