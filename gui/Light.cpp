/*
 * Draws a Light using the image for the current lit state if one is set, and otherwise an ellipse
 * filling the bounds in the matching colour; setImages and the lit and colour properties only
 * trigger a repaint.
 */
#include "gui/Light.h"

#include "gui/Canvas.h"

namespace gui {

Light::Light(UserInterface& ui) : Control(ui) {}

void Light::setImages(BitmapRef unlitImage, BitmapRef litImage) {
    unlit_ = std::move(unlitImage);
    lit_ = std::move(litImage);
    repaint();
}

void Light::propertyChanged(AbstractProperty* which) {
    if (which == &lit || which == &litColour || which == &unlitColour) {
        repaint();
        return;
    }
    Control::propertyChanged(which);
}

void Light::paint(Canvas& canvas) {
    Control::paint(canvas);
    const BitmapRef& image = lit.value() ? lit_ : unlit_;
    if (image) {
        canvas.drawImage(*image, localBounds());
        return;
    }
    const Color c = lit.value() ? litColour.value() : unlitColour.value();
    // A colour with zero alpha draws nothing at all.
    if (c.a) canvas.fillEllipse(localBounds(), c);
}

} // namespace gui
