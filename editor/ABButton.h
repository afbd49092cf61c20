#pragma once
// The A/B button of the top bar: shows "A/B" with the letter of the current state (its value: 0 A, 1 B)
// at full strength and the other dimmed. Clicks are handled by the window (toggle). Thread: editor.

#include "gui/Button.h"

#include <memory>

namespace gui {
class Text;
}

class ABButton : public gui::Button {
public:
    static constexpr int kDimmedOpacity = 110;

    explicit ABButton(gui::UserInterface& ui);
    ~ABButton() override;

    // The opacity each of "A", "/" and "B" is drawn with for the current value.
    int letterOpacity(int letter) const;

    void paint(gui::Canvas& canvas) override;

private:
    std::unique_ptr<gui::Text> letters_[3];
};
