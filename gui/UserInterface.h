#pragma once
// One editor window's toolkit side: owns the root control, the animator, the help-hint timer, the two
// cross-thread call queues and the millisecond clock the toolkit reads. The platform creates it with its
// PlatformDelegate, injects input into root(), calls tick() every 10 ms and paints root()'s dirty region.
// Thread: the editor thread, except post() (any thread).

#include "base/NotifyEvent.h"
#include "base/Property.h"
#include "gui/CallQueue.h"
#include "gui/DeviceBacking.h"
#include "gui/Geometry.h"
#include "gui/ImageList.h"
#include "gui/PlatformDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace gui {

class Animator;
class Component;
class Control;
class RootControl;
class Timer;

class UserInterface : public PropertyOwner, public DeviceBacking::BackingScaleListener {
public:
    using PlatformDelegate = gui::PlatformDelegate;
    // A millisecond clock (wrapping at 2^32); tests drive it by hand.
    using Clock = std::function<std::uint32_t()>;
    // Told of input before dispatch; returning false swallows the event (kind: 0 press, 1 move, 2 release,
    // 3 wheel, 4 key).
    using ModalFilter = std::function<bool(int kind, Point p, int flags)>;

    // What the window tells its users. Thread: editor.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The help hint to show, or the empty text to hide it.
        virtual void hintTextChanged(const std::string& /*text*/) {}
        // A file was dropped on the window at p (logical window coordinates).
        virtual void fileDropped(Point /*p*/, const std::string& /*pathUtf8*/) {}
    };

    // The delegate must outlive the user interface. Without a clock, a steady clock of the system.
    explicit UserInterface(PlatformDelegate& delegate, Clock clock = Clock());
    ~UserInterface() override;
    UserInterface(const UserInterface&) = delete;
    UserInterface& operator=(const UserInterface&) = delete;

    PlatformDelegate& delegate() const noexcept { return delegate_; }
    RootControl& root() const noexcept { return *root_; }
    // Null while the root is being replaced or destroyed.
    RootControl* rootPointer() const noexcept { return root_.get(); }
    // Replaces the root with one of the platform's (before any control is added to the tree).
    void setRoot(std::unique_ptr<RootControl> root);
    Animator& animator() const noexcept { return *animator_; }

    // The millisecond clock. Thread: editor.
    std::uint32_t now() const { return clock_(); }
    // A timer from the platform; never null (a timer that never fires when the platform gave none).
    std::unique_ptr<Timer> createTimer();

    // Hints are shown only while this is on.
    Property<bool> showHints{this, true};
    // Set by the platform when an accelerated renderer paints (frame-synchronised timers depend on it).
    Property<bool> accelerated{nullptr, false};
    // The window accepts dropped files.
    Property<bool> acceptFiles{this, false};
    // The backing scale (device pixels per logical pixel), 1..3; changing it tells the tree. Kept equal to
    // deviceBacking()'s scale: setting either changes both.
    Property<float> backingScale{this, 1.0f};
    // The window's device backing (image lists and other scale listeners register here).
    DeviceBacking& deviceBacking() noexcept { return backing_; }
    // The window's images at its backing scale (reloaded after a scale change: controls fetch their
    // images again in backingScaleChanged).
    ImageList& images() noexcept { return images_; }
    // DeviceBacking::BackingScaleListener.
    void backingScaleChanged(float scale) override { backingScale.assign(scale); }

    // --- Help hints ---
    // Sets the hint text; a non-empty text is shown after 1500 ms (at once when a hint is already shown);
    // the empty text hides it.
    void setHintText(const std::string& text);
    const std::string& hintText() const noexcept { return hintText_; }
    bool hintShown() const noexcept { return hintShown_; }
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    // The platform reports a dropped file (only the first of several); ignored unless acceptFiles is on.
    void dropFile(Point p, const std::string& pathUtf8);

    // --- Cross-thread calls ---
    // Posts target->call(a, b) to queue 0 (drained on the tick, and by an accelerated renderer before each
    // frame) or queue 1 (drained on the tick). Thread: any. False when the queue is full.
    bool post(CallTarget* target, std::int32_t a, std::int32_t b, int queue = 0);
    std::size_t drainCalls(int queue);
    void cancelCalls(CallTarget* target);

    // --- The 10 ms tick ---
    // Drains both call queues and fires Tick. Thread: editor.
    void tick();
    // Calls the last tick drained (platforms slow an idle tick down).
    std::size_t lastTickCalls() const noexcept { return lastTickCalls_; }
    // The platform's whole UI tick: when the modifier flags (Shift, Alt, Ctrl, system key) differ from
    // those of the last mouse event, the root gets a move at the last point with them (hover feedback
    // follows the keys); a hover is cleared while no capture is held and the pointer is outside the
    // window; then tick(). Thread: editor.
    void platformTick(int modifierFlags, bool pointerInWindow);
    NotifyEvent Tick;
    // Fired when the backing scale changed (sender: this).
    NotifyEvent ScaleChanged;
    // Fired when the clipboard changed (the platform tells).
    NotifyEvent ClipboardChanged;

    void setModalFilter(ModalFilter filter) { modalFilter_ = std::move(filter); }
    bool filterInput(int kind, Point p, int flags) const {
        return !modalFilter_ || modalFilter_(kind, p, flags);
    }

    // Display name of a modifier flag: 1 "Shift", 2 "Alt", 4 "Ctrl", anything else the empty text.
    static std::string modifierName(int flag);

    // Component registry (construction and destruction of components). Thread: editor.
    void registerComponent(Component* component);
    void unregisterComponent(Component* component);
    std::size_t componentCount() const noexcept { return components_.size(); }
    bool isRegistered(const Component* component) const;

protected:
    void propertyChanged(AbstractProperty* which) override;

private:
    void hintTimerFired();
    void showHintNow(const std::string& text);

    PlatformDelegate& delegate_;
    Clock clock_;
    DeviceBacking backing_;
    ImageList images_;
    std::unordered_set<const Component*> components_;
    std::vector<Listener*> listeners_;
    CallQueue queues_[2];
    std::unique_ptr<Timer> hintTimer_;
    std::string hintText_;
    bool hintShown_ = false;
    ModalFilter modalFilter_;
    std::size_t lastTickCalls_ = 0;
    std::unique_ptr<Animator> animator_;
    std::unique_ptr<RootControl> root_;
};

} // namespace gui
