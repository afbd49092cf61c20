#pragma once
// A button that opens a popup control above a modal background covering the root. A press on the
// background ends the button's press (a release at (-1, -1)), closes the popup and is passed on to the
// control under it. Thread: the editor thread.

#include "gui/Button.h"

namespace gui {

class PopupButton : public Button {
public:
    // Covers the whole root while a popup is open; a press closes the popup.
    class ModalBackground : public Control {
    public:
        ModalBackground(UserInterface& ui, PopupButton& owner);
        void mouseDown(int button, Point p, int flags) override;
        void resized() override {}

    private:
        PopupButton& owner_;
    };

    explicit PopupButton(UserInterface& ui);
    ~PopupButton() override;

    // The control shown when the button is pressed (bounds in root coordinates). The button owns it
    // (deletes it when destroyed) while it is closed; while open, the root holds it.
    void setPopup(Control* popup);
    Control* popup() const noexcept { return popup_; }
    // Opens the popup at its bounds (root coordinates) above a modal background.
    void openPopup();
    void closePopup();
    bool isOpen() const noexcept { return background_ != nullptr; }

    NotifyEvent Opened, Closed;

    void mouseDown(int button, Point p, int flags) override;
    bool isOn() const override { return isOpen(); }
    void watchedControlDestroyed(Control& control) override;

private:
    friend class ModalBackground;
    void backgroundPressed(int button, Point rootPoint, int flags);
    Control* popup_ = nullptr;
    ModalBackground* background_ = nullptr;
};

} // namespace gui
