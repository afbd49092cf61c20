/*
 * Fades a control's highlight image in while the mouse is over it or its highlighted property is
 * set, and out otherwise, by animating fade_ towards 255 or 0. drawRollover draws the normal image
 * and then the highlight over it at highlightAlpha().
 */
#include "gui/RolloverValueControl.h"

#include "gui/Animation.h"
#include "gui/Animator.h"
#include "gui/Canvas.h"

namespace gui {

RolloverValueControl::RolloverValueControl(UserInterface& ui) : ValueControl(ui) {}

RolloverValueControl::~RolloverValueControl() {
    // Stops any running fade so the animator no longer writes into fade_ once the control is gone.
    animator().cancel(&fade_);
}

void RolloverValueControl::fadeTo(bool on) {
    animateInteger(&animator(), fade_, on ? 255 : 0, this, on ? kFadeInMs : kFadeOutMs);
}

void RolloverValueControl::mouseEntered() {
    rollover_ = true;
    fadeTo(true);
    ValueControl::mouseEntered();
}

void RolloverValueControl::mouseExited() {
    rollover_ = false;
    // While highlighted is set, the highlight stays on after the mouse leaves.
    if (!highlighted.value()) fadeTo(false);
    ValueControl::mouseExited();
}

void RolloverValueControl::propertyChanged(AbstractProperty* which) {
    if (which == &highlighted) {
        fadeTo(highlighted.value() || rollover_);
        return;
    }
    if (which == &highlightOpacity) {
        repaint();
        return;
    }
    ValueControl::propertyChanged(which);
}

void RolloverValueControl::drawRollover(Canvas& canvas, const BitmapRef& normal, const BitmapRef& highlight) {
    const Rect r = localBounds();
    if (normal) canvas.drawImage(*normal, r);
    const int a = highlightAlpha();
    // Skipped at alpha 0, leaving the normal image alone.
    if (highlight && a > 0) canvas.drawImage(*highlight, r, a);
}

} // namespace gui
