#pragma once
// An image button with a style: the look of its states comes from five images (or plain colours when an
// image is missing), an optional icon and a text. Its value is changed by clicks as subclasses define; the
// base button only reports clicks (Clicked) and shows pressed and hover states. Thread: the editor thread.

#include "gui/Bitmap.h"
#include "gui/RolloverValueControl.h"
#include "gui/Text.h"

#include <memory>
#include <string>

namespace gui {

class Button : public RolloverValueControl {
public:
    struct Style {
        // Images by state.
        enum Image { kNormal = 0, kHighlight = 1, kPressed = 2, kOn = 3, kDisabled = 4 };
        BitmapRef images[5];
        // Colours when an image is missing (background) and for the frame; transparent draws nothing.
        Color background{0, 0, 0, 0};
        Color backgroundOn{0, 0, 0, 0};
        Color highlight{255, 255, 255, 40};
        Color frame{0, 0, 0, 0};
        float cornerRadius = 0.0f;
        // Drawn over the button (icon) at its own size, centred.
        BitmapRef overlay;
        TextStyle text; // alignment and colour (black by default)
        Alignment textAlignment = Alignment::Center;
        Color textColour{0, 0, 0, 255};
        // Opacities (0..255) of the whole button when enabled and when disabled, and of the text when off.
        int opacity = 255;
        int disabledOpacity = 96;
        int offTextOpacity = 255;
        // Insets of the text (left, top, right, bottom).
        Rect textInsets;
    };

    explicit Button(UserInterface& ui);
    ~Button() override;

    Property<std::string> text{this, std::string()};
    // When false the button is drawn dimmed and ignores presses.
    Property<bool> active{this, true};

    void setStyle(const Style& style);
    const Style& style() const noexcept { return style_; }
    void setIcon(BitmapRef icon);

    // Whether the button is shown in its on state (value not the minimum by default).
    virtual bool isOn() const;
    bool isPressed() const noexcept { return pressedLook_; }

    void propertyChanged(AbstractProperty* which) override;
    void mouseDown(int button, Point p, int flags) override;
    void mouseMoved(Point p, int flags) override;
    void mouseUp(int button, Point p, int flags) override;
    void cancelMouse() override;
    void paint(Canvas& canvas) override;

protected:
    // Draws background, highlight, icon and text; subclasses add what they need.
    void paintButton(Canvas& canvas, const std::string& label);
    Text* textObject();

private:
    Style style_;
    BitmapRef icon_;
    std::unique_ptr<Text> text_;
    bool pressedLook_ = false;
};

} // namespace gui
