#pragma once
// A filled rectangle or rounded rectangle with a colour or a gradient, optionally outlined.
// Thread: the editor thread.

#include "gui/Control.h"

#include <memory>

namespace gui {

class Gradient;

class Shape : public Control {
public:
    explicit Shape(UserInterface& ui);

    Property<Color> fillColour{this, Color(0, 0, 0, 255)};
    Property<Color> lineColour{this, Color(0, 0, 0, 0)};
    Property<float> lineWidth{this, 1.0f};
    Property<float> cornerRadius{this, 0.0f};
    // A gradient fill (vertical) in place of the colour; null for none.
    void setGradient(std::shared_ptr<const Gradient> gradient);

    void paint(Canvas& canvas) override;
    void propertyChanged(AbstractProperty* which) override;

private:
    std::shared_ptr<const Gradient> gradient_;
};

} // namespace gui
