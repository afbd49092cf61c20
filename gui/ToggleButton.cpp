/*
 * Toggles the value between onValue and offValue on each active click, and widens the range to
 * hold both.
 */
#include "gui/ToggleButton.h"

#include <algorithm>

namespace gui {

ToggleButton::ToggleButton(UserInterface& ui) : Button(ui) {}

void ToggleButton::clicked() {
    if (active.value())
        setValueInGesture(value.value() == onValue.value() ? offValue.value() : onValue.value());
    Button::clicked();
}

void ToggleButton::propertyChanged(AbstractProperty* which) {
    if (which == &onValue || which == &offValue) {
        // For example, onValue set to 0 makes offValue 1, while onValue 5 leaves offValue alone.
        if (which == &onValue && (onValue.value() == 0 || onValue.value() == 1))
            offValue.assign(1 - onValue.value());
        // Only ever widens the range: with onValue 5 and offValue 0 on a 0..1 range, the maximum
        // becomes 5.
        const int lo = std::min(onValue.value(), offValue.value());
        const int hi = std::max(onValue.value(), offValue.value());
        if (lo < minimum.value()) minimum.assign(lo);
        if (hi > maximum.value()) maximum.assign(hi);
        repaint();
        return;
    }
    Button::propertyChanged(which);
}

} // namespace gui
