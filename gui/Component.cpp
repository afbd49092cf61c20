/*
 * Keeps a component registered with its user interface for its whole life and keeps watch links
 * two-sided: each watched control lists the component among its dependents, and both sides drop
 * the link together.
 */
#include "gui/Component.h"

#include "gui/Control.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

Component::Component(UserInterface& ui) : ui_(ui) {
    ui_.registerComponent(this);
}

Component::~Component() {
    // Moved out first, so watched_ is already empty while the controls are told.
    auto watched = std::move(watched_);
    for (Control* control : watched) {
        std::erase(control->dependents_, this);
        control->dependentRemoved(*this);
    }
    ui_.unregisterComponent(this);
}

void Component::watch(Control& control) {
    if (std::find(watched_.begin(), watched_.end(), &control) != watched_.end()) return;
    watched_.push_back(&control);
    control.dependents_.push_back(this);
}

void Component::unwatch(Control& control) {
    if (std::erase(watched_, &control) == 0) return;
    std::erase(control.dependents_, this);
}

void Component::childNotification(Control&, int) {}

void Component::dependentRemoved(Component&) {}

void Component::watchedControlDestroyed(Control&) {}

} // namespace gui
