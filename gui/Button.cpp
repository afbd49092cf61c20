/*
 * Implements a two-state button (maximum 1) whose painting is layered in paintButton(): the face
 * image or background colour, the fading rollover highlight, a pressed flash, the frame, the icon
 * and the text. pressedLook_ is true while an active left press is held with the pointer inside.
 * Each mouse handler updates it and repaints around the call to the RolloverValueControl base. The
 * Text object is created lazily on first paint with a label.
 */
#include "gui/Button.h"

#include "gui/Canvas.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

Button::Button(UserInterface& ui) : RolloverValueControl(ui) {
    maximum.assign(1);
    // A quick second click on a button is a second click (stepping presets, undoing twice), not a
    // double click that would swallow it.
    doubleClickEnabled.assign(false);
}

Button::~Button() = default;

void Button::setStyle(const Style& style) {
    style_ = style;
    repaint();
}

void Button::setIcon(BitmapRef icon) {
    icon_ = std::move(icon);
    repaint();
}

bool Button::isOn() const {
    // Any value other than the minimum counts as on; for example, value 1 with minimum 0.
    return value.value() != minimum.value();
}

Text* Button::textObject() {
    // Created on first use through the UI delegate; paintButton() tests the result for null.
    if (!text_) text_ = userInterface().delegate().createText();
    return text_.get();
}

void Button::propertyChanged(AbstractProperty* which) {
    // text and active only need a repaint, so they are not passed to the base.
    if (which == &text || which == &active) {
        repaint();
        return;
    }
    RolloverValueControl::propertyChanged(which);
}

void Button::mouseDown(int button, Point p, int flags) {
    // Only a left press on an active button shows the pressed look. The base still sees every
    // press so that hints work.
    if (button == kLeftButton && active.value()) {
        pressedLook_ = true;
        repaint();
    }
    RolloverValueControl::mouseDown(button, p, flags);
    if (!active.value()) {
        // An inactive button shows hints but does not click.
        cancelMouse();
    }
}

void Button::mouseMoved(Point p, int flags) {
    // While the capture and click states are both 1, the pressed look follows whether the pointer
    // is inside the bounds.
    if (captureState() == 1) {
        const bool inside = localBounds().contains(p);
        if (inside != pressedLook_ && active.value() && clickState() == 1) {
            pressedLook_ = inside;
            repaint();
        }
    }
    RolloverValueControl::mouseMoved(p, flags);
    // If the base handling ended the click, the pressed look is dropped.
    if (pressedLook_ && clickState() == 0) {
        pressedLook_ = false;
        repaint();
    }
}

void Button::mouseUp(int button, Point p, int flags) {
    // Cleared before the base handles the release, so code run by the base sees isPressed() false.
    if (pressedLook_) {
        pressedLook_ = false;
        repaint();
    }
    RolloverValueControl::mouseUp(button, p, flags);
}

void Button::cancelMouse() {
    pressedLook_ = false;
    repaint();
    RolloverValueControl::cancelMouse();
}

void Button::paint(Canvas& canvas) {
    paintButton(canvas, text.value());
}

void Button::paintButton(Canvas& canvas, const std::string& label) {
    RolloverValueControl::paint(canvas);
    const Rect r = localBounds();
    const bool dim = !active.value() || !enabled.value();
    const int opacity = dim ? style_.disabledOpacity : style_.opacity;
    const bool on = isOn();
    // Precedence is disabled, then pressed, then on, then normal, and each is used only if its
    // image exists.
    int image = Style::kNormal;
    if (dim && style_.images[Style::kDisabled])
        image = Style::kDisabled;
    else if (pressedLook_ && style_.images[Style::kPressed])
        image = Style::kPressed;
    else if (on && style_.images[Style::kOn])
        image = Style::kOn;
    if (style_.images[image]) {
        canvas.drawImage(*style_.images[image], r, opacity);
    } else {
        const Color bg = on ? style_.backgroundOn : style_.background;
        // Zero alpha skips the fill.
        if (bg.a) canvas.fillRoundedRect(r, style_.cornerRadius, bg, opacity);
    }
    // The rollover highlight fades over the face.
    const int h = dim ? 0 : highlightAlpha();
    if (h > 0) {
        if (style_.images[Style::kHighlight])
            canvas.drawImage(*style_.images[Style::kHighlight], r, h);
        else if (style_.highlight.a)
            canvas.fillRoundedRect(r, style_.cornerRadius, style_.highlight, h);
    }
    // Without a pressed image, the pressed look is the highlight colour at full opacity.
    if (pressedLook_ && !style_.images[Style::kPressed] && style_.highlight.a)
        canvas.fillRoundedRect(r, style_.cornerRadius, style_.highlight, 255);
    if (style_.frame.a) canvas.strokeRoundedRect(r, style_.cornerRadius, style_.frame, 1.0f, opacity);
    // An icon set with setIcon() wins over the style's overlay.
    const BitmapRef& icon = icon_ ? icon_ : style_.overlay;
    if (icon) {
        const float w = icon->logicalWidth(), hgt = icon->logicalHeight();
        // The icon is centred at its logical size; for example, a 16-wide icon on a 40-wide button
        // is placed at x 12.
        const Rect dest = Rect::fromSize((r.width() - w) / 2, (r.height() - hgt) / 2, w, hgt);
        canvas.drawImage(*icon, dest, opacity);
    }
    if (!label.empty()) {
        if (Text* t = textObject()) {
            TextStyle ts = style_.text;
            ts.colour = style_.textColour;
            ts.alignment = style_.textAlignment;
            t->setStyle(ts);
            t->setText(label);
            const Point size = t->measuredSize();
            const Rect& in = style_.textInsets;
            const float avail = r.width() - in.left - in.right;
            float x = in.left;
            // For example, with width 100, insets 4 and 4, and text 50 wide, avail is 92, so
            // centre gives x 25 and right gives x 46.
            if (style_.textAlignment == Alignment::Center)
                x += (avail - size.x) / 2;
            else if (style_.textAlignment == Alignment::Right)
                x += avail - size.x;
            const float y = in.top + (r.height() - in.top - in.bottom - size.y) / 2;
            // Off, the text is drawn at no more than offTextOpacity.
            const int textOpacity = on ? opacity : std::min(opacity, style_.offTextOpacity);
            t->draw(canvas, {x, y}, textOpacity);
        }
    }
}

} // namespace gui
