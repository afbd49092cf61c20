/*
 * Paints a shape over its local bounds. The shape is filled with the gradient when one is set,
 * otherwise with the fill colour, and is rounded when cornerRadius is positive. An outline is
 * drawn on top when the line colour is not fully transparent and the width is positive. Changing
 * any of these properties or the gradient repaints.
 */
#include "gui/Shape.h"

#include "gui/Canvas.h"

namespace gui {

Shape::Shape(UserInterface& ui) : Control(ui) {}

void Shape::setGradient(std::shared_ptr<const Gradient> gradient) {
    gradient_ = std::move(gradient);
    repaint();
}

void Shape::propertyChanged(AbstractProperty* which) {
    if (which == &fillColour || which == &lineColour || which == &lineWidth || which == &cornerRadius) {
        repaint();
        return;
    }
    Control::propertyChanged(which);
}

void Shape::paint(Canvas& canvas) {
    Control::paint(canvas);
    const Rect r = localBounds();
    const float radius = cornerRadius.value();
    // A gradient takes precedence over the fill colour and is drawn without rounding.
    if (gradient_) {
        canvas.fillGradient(r, *gradient_, Orientation::Vertical);
    } else if (fillColour.value().a) {
        if (radius > 0)
            canvas.fillRoundedRect(r, radius, fillColour.value());
        else
            canvas.fillRect(r, fillColour.value());
    }
    if (lineColour.value().a && lineWidth.value() > 0) {
        if (radius > 0)
            canvas.strokeRoundedRect(r, radius, lineColour.value(), lineWidth.value());
        else
            canvas.strokeRect(r, lineColour.value(), lineWidth.value());
    }
}

} // namespace gui
