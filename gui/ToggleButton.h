#pragma once
// A button whose click toggles between its on value and its off value. Thread: the editor thread.

#include "gui/Button.h"

namespace gui {

class ToggleButton : public Button {
public:
    explicit ToggleButton(UserInterface& ui);

    Property<int> onValue{this, 1};
    // With an on value of 0 or 1 the off value is the other of the two.
    Property<int> offValue{this, 0};

    bool isOn() const override { return value.value() == onValue.value(); }
    void clicked() override;
    void propertyChanged(AbstractProperty* which) override;
};

} // namespace gui
