/*
 * Keeps an Overlay sized to its parent. When it gets a new parent it stops watching the old one,
 * starts watching the new one and copies its bounds; each later bounds change of that parent
 * copies them again.
 */
#include "gui/Overlay.h"

namespace gui {

Overlay::Overlay(UserInterface& ui) : AnimatedControl(ui) {}

Overlay::~Overlay() {
    if (watchedParent_) unwatch(*watchedParent_);
}

void Overlay::coverParent() {
    if (Control* p = currentParent()) bounds.assign(p->localBounds());
}

void Overlay::childNotification(Control& control, int code) {
    if (&control == this && code == kParentChanged) {
        if (watchedParent_) unwatch(*watchedParent_);
        watchedParent_ = currentParent();
        if (watchedParent_) {
            watch(*watchedParent_);
            coverParent();
        }
    } else if (&control == watchedParent_ && code == kBoundsChanged) {
        coverParent();
    }
    AnimatedControl::childNotification(control, code);
}

} // namespace gui
