/*
 * Makes the A/B button: its value is held to 0..1, and three text objects "A", "/" and "B" are
 * painted in a row, centred over the normal button background. Before measuring and drawing, paint
 * restyles each letter from the button's own text colour and size, in bold. The opacity of each
 * letter comes from letterOpacity and the current value.
 */
#include "editor/ABButton.h"

#include "gui/Canvas.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"

ABButton::ABButton(gui::UserInterface& ui) : gui::Button(ui) {
    minimum.assign(0);
    maximum.assign(1);
    static constexpr const char* kLetters[3] = {"A", "/", "B"};
    for (int i = 0; i < 3; ++i) {
        // createText may return null. A missing letter is skipped in paint and adds no width to
        // the row.
        letters_[i] = ui.delegate().createText();
        if (letters_[i]) letters_[i]->setText(kLetters[i]);
    }
}

ABButton::~ABButton() = default;

int ABButton::letterOpacity(int letter) const {
    if (letter == 1) return kDimmedOpacity;
    // The slash is always dimmed. With value 0, "A" gets 255 and "B" gets kDimmedOpacity. With any
    // other value, (letter == 0) == false gives "B" 255 and leaves "A" dimmed.
    return (letter == 0) == (value.value() == 0) ? 255 : kDimmedOpacity;
}

void ABButton::paint(gui::Canvas& canvas) {
    paintButton(canvas, std::string());
    float total = 0.0f;
    gui::Point sizes[3];
    for (int i = 0; i < 3; ++i)
        if (letters_[i]) {
            gui::TextStyle style = letters_[i]->style();
            style.colour = this->style().textColour;
            style.size = this->style().text.size;
            style.bold = true;
            letters_[i]->setStyle(style);
            sizes[i] = letters_[i]->measuredSize();
            total += sizes[i].x;
        }
    // Centres the measured row. For example, a width of 40 and letters totalling 22 start the row
    // at x = 9.
    float x = (width() - total) / 2.0f;
    for (int i = 0; i < 3; ++i)
        if (letters_[i]) {
            letters_[i]->draw(canvas, gui::Point(x, (height() - sizes[i].y) / 2.0f), letterOpacity(i));
            x += sizes[i].x;
        }
}
