#include "editor/LevelDisplay.h"

#include "gui/UserInterface.h"

#include <algorithm>

LevelDisplay::LevelDisplay(gui::UserInterface& ui) : gui::Control(ui) {
    ui.animator().addAnimatedObject(this);
}

LevelDisplay::~LevelDisplay() {
    userInterface().animator().removeAnimatedObject(this);
}

void LevelDisplay::setValueConversion(std::function<float(float)> conversion) {
    conversion_ = std::move(conversion);
    repaint();
}

float LevelDisplay::displayLength() const noexcept {
    return orientation.value() == gui::Orientation::Vertical ? height() : width();
}

float LevelDisplay::positionForLevel(float value) const noexcept {
    const float v = conversion_ ? conversion_(value) : value;
    const bool vertical = orientation.value() == gui::Orientation::Vertical;
    float along; // distance from the near end towards the far end, in px
    if (levelDomain.value() == kDecibels) {
        const float y = offset.value() - v * scale.value();
        along = vertical ? displayLength() - y : offset.value() + v * scale.value();
    } else {
        const float span = rangeTop.value() - rangeBottom.value();
        const float f = span != 0.0f ? (v - rangeBottom.value()) / span : 0.0f;
        along = f * displayLength();
    }
    // Far beyond either end draws the same as the end itself; keeps the arithmetic finite.
    const float limit = 4.0f * (displayLength() + 1.0f);
    along = std::clamp(along, -limit, limit);
    if (!(along == along)) along = -limit; // NaN: nothing lit
    return vertical ? displayLength() - along : along;
}

void LevelDisplay::animationTick(gui::Animator&) {
    tick();
}
