/*
 * Shows and hides the overlay by animating its opacity. fadingOut_ ties the two together: the
 * completion callback hides the overlay only if the flag is still set. A fadeIn that starts during
 * a fade-out clears the flag and so cancels the pending hide.
 */
#include "gui/FadeOverlay.h"

#include "gui/Animation.h"

namespace gui {

FadeOverlay::FadeOverlay(UserInterface& ui) : Overlay(ui) {}

void FadeOverlay::fadeIn() {
    fadingOut_ = false;
    // A hidden overlay starts from opacity 0, so the fade begins transparent.
    if (!visible.value()) {
        opacity.assign(0);
        visible.assign(true);
    }
    animateOpacity(&animator(), *this, shownOpacity.value(), fadeInMs.value());
}

void FadeOverlay::fadeOut() {
    fadingOut_ = true;
    Animation* a = animateOpacity(&animator(), *this, 0, fadeOutMs.value());
    // Without an animation, the overlay is hidden at once.
    if (!a) {
        visible.assign(false);
        fadingOut_ = false;
        return;
    }
    a->Completed.addFunction([this](void*) {
        if (fadingOut_) {
            fadingOut_ = false;
            visible.assign(false);
        }
    });
}

} // namespace gui
