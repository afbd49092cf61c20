/*
 * Connects one window's root control, animator, hint timer, image list and two call queues to the
 * platform delegate. tick() drains both queues, fires Tick and wakes the animator. setHintText,
 * the hint timer and showHintNow form a delayed help hint that is reported to Listeners. The
 * destructor stops the timer and drops the root before the animator.
 */
#include "gui/UserInterface.h"

#include "gui/Animator.h"
#include "gui/Component.h"
#include "gui/RootControl.h"
#include "gui/Timer.h"

#include <algorithm>
#include <chrono>

namespace gui {

namespace {

constexpr int kHintDelayMs = 1500;

// Truncated to 32 bits, so the count wraps about every 49.7 days; readers compare times by
// unsigned subtraction.
std::uint32_t steadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// An empty clock is replaced by the steady system clock.
UserInterface::UserInterface(PlatformDelegate& delegate, Clock clock)
    : delegate_(delegate), clock_(clock ? std::move(clock) : Clock(&steadyMilliseconds)) {
    // The images follow the scale before the tree hears of it, so controls reload the new ones.
    backing_.addListener(&images_);
    backing_.addListener(this);
    // Comes from createTimer, so with no platform timer the fallback never fires and hints appear
    // only when one is already shown.
    hintTimer_ = createTimer();
    hintTimer_->Expired.add(this, &UserInterface::hintTimerFired);
    animator_ = std::make_unique<Animator>(*this);
    root_ = std::make_unique<RootControl>(*this);
}

UserInterface::~UserInterface() {
    backing_.removeListener(this);
    backing_.removeListener(&images_);
    hintTimer_->stop();
    // The tree goes first: controls cancel their animations and unregister while everything else lives.
    root_.reset();
    animator_->detach();
    animator_.reset();
}

// A null root is ignored, so root() keeps a control to dereference.
void UserInterface::setRoot(std::unique_ptr<RootControl> root) {
    if (!root) return;
    root_ = std::move(root);
}

std::unique_ptr<Timer> UserInterface::createTimer() {
    std::unique_ptr<Timer> timer = delegate_.createTimer();
    // The base Timer's propertyChanged does nothing, so this fallback never expires.
    if (!timer) timer = std::make_unique<Timer>();
    return timer;
}

void UserInterface::propertyChanged(AbstractProperty* which) {
    if (which == &backingScale) {
        backing_.setScale(backingScale.value());
        if (root_) root_->backingScaleChanged(backingScale.value());
        ScaleChanged.fire(this);
    } else if (which == &showHints) {
        // Turning hints off hides a shown hint at once by sending the empty text; the pending text
        // is kept, and showHintNow ignores it later while hints stay off.
        if (!showHints.value() && hintShown_) {
            hintShown_ = false;
            // A copy of the list, so a listener may remove itself during the call.
            for (Listener* l : std::vector<Listener*>(listeners_))
                l->hintTextChanged(std::string());
        }
    }
}

// --- Hints ---

void UserInterface::setHintText(const std::string& text) {
    // The same text again changes nothing, so hovering the same control does not restart the
    // delay.
    if (text == hintText_) return;
    const bool hadText = !hintText_.empty();
    hintText_ = text;
    if (text.empty()) {
        hintTimer_->stop();
        if (hadText && hintShown_) {
            hintShown_ = false;
            for (Listener* l : std::vector<Listener*>(listeners_))
                l->hintTextChanged(std::string());
        }
        return;
    }
    if (hintShown_) {
        // A hint is up already: the next one follows at once.
        showHintNow(text);
    } else if (!hadText || !hintTimer_->enabled.value()) {
        hintTimer_->start(kHintDelayMs);
    }
}

void UserInterface::hintTimerFired() {
    // Stopped first so each delay shows one hint instead of repeating every 1500 ms.
    hintTimer_->stop();
    if (!hintText_.empty()) showHintNow(hintText_);
}

void UserInterface::showHintNow(const std::string& text) {
    // With hints off, hintShown_ stays false, so later texts still wait for the delay.
    if (!showHints.value()) return;
    hintShown_ = true;
    for (Listener* l : std::vector<Listener*>(listeners_))
        l->hintTextChanged(text);
}

void UserInterface::addListener(Listener* listener) {
    // Null and duplicate listeners are ignored.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void UserInterface::removeListener(Listener* listener) {
    std::erase(listeners_, listener);
}

void UserInterface::dropFile(Point p, const std::string& pathUtf8) {
    if (!acceptFiles.value() || pathUtf8.empty()) return;
    for (Listener* l : std::vector<Listener*>(listeners_))
        l->fileDropped(p, pathUtf8);
}

// --- Calls ---

bool UserInterface::post(CallTarget* target, std::int32_t a, std::int32_t b, int queue) {
    // Any queue number other than 1 goes to queue 0; for example, queue 5 posts to queue 0.
    return queues_[queue == 1 ? 1 : 0].post(target, a, b);
}

std::size_t UserInterface::drainCalls(int queue) {
    return queues_[queue == 1 ? 1 : 0].drain();
}

void UserInterface::cancelCalls(CallTarget* target) {
    // Cancelled on both queues, because a target may have posted to either.
    queues_[0].cancel(target);
    queues_[1].cancel(target);
}

void UserInterface::platformTick(int modifierFlags, bool pointerInWindow) {
    if (root_) {
        root_->modifiersChanged(modifierFlags);
        // A hover is kept while a control holds the capture, so a drag outside the window keeps
        // its feedback.
        if (!pointerInWindow && !root_->capturedControl() && (root_->hoverChild() || root_->isHovered()))
            root_->mouseLeft();
    }
    tick();
}

void UserInterface::tick() {
    // Queue 0 is drained before queue 1, and lastTickCalls_ holds the sum of both.
    lastTickCalls_ = drainCalls(0);
    lastTickCalls_ += drainCalls(1);
    Tick.fire(this);
    // Animated objects that polled nothing while the animator slept may need it again.
    if (animator_) animator_->idleCheck();
}

std::string UserInterface::modifierName(int flag) {
    switch (flag) {
    case 1:
        return "Shift";
    case 2:
        return "Alt";
    case 4:
        return "Ctrl";
    default:
        // Combined flags such as 3 also give the empty text.
        return std::string();
    }
}

// --- Registry ---

void UserInterface::registerComponent(Component* component) {
    // A set, so registering the same component twice counts it once.
    components_.insert(component);
}

void UserInterface::unregisterComponent(Component* component) {
    components_.erase(component);
}

bool UserInterface::isRegistered(const Component* component) const {
    return components_.count(component) != 0;
}

} // namespace gui
