/*
 * Runs a button's popup. Opening puts a full-root ModalBackground into the root control and then
 * the popup. Closing detaches the popup and deletes the background. A press on the background
 * closes the popup and replays that press on the root. The button watches both controls, so if
 * either is destroyed elsewhere its pointer is cleared before closePopup or the destructor touches
 * it.
 */
#include "gui/PopupButton.h"

#include "gui/RootControl.h"

namespace gui {

PopupButton::ModalBackground::ModalBackground(UserInterface& ui, PopupButton& owner)
    : Control(ui), owner_(owner) {}

void PopupButton::ModalBackground::mouseDown(int button, Point p, int flags) {
    // The background goes away inside this call: nothing of it is touched afterwards.
    owner_.backgroundPressed(button, toRoot(p), flags);
}

PopupButton::PopupButton(UserInterface& ui) : Button(ui) {}

PopupButton::~PopupButton() {
    // Closing first detaches the popup from the root, so here it is deleted only when no parent
    // holds it.
    closePopup();
    if (popup_) {
        unwatch(*popup_);
        if (!popup_->currentParent()) delete popup_;
    }
}

void PopupButton::setPopup(Control* popup) {
    if (popup_ == popup) return;
    closePopup();
    if (popup_) unwatch(*popup_);
    popup_ = popup;
    if (popup_) watch(*popup_);
}

void PopupButton::watchedControlDestroyed(Control& control) {
    if (&control == popup_) popup_ = nullptr;
    if (&control == background_) background_ = nullptr;
    Button::watchedControlDestroyed(control);
}

void PopupButton::openPopup() {
    RootControl* root = rootControl();
    if (!root || !popup_ || background_) return;
    background_ = new ModalBackground(userInterface(), *this);
    watch(*background_);
    background_->bounds.assign(root->localBounds());
    background_->anchors.assign(kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom);
    background_->parent.assign(root);
    popup_->parent.assign(root);
    repaint();
    Opened.fire(this);
}

void PopupButton::closePopup() {
    if (!background_) return;
    ModalBackground* bg = background_;
    // Cleared first, so isOpen() is already false and a nested call returns at once; the
    // background is unwatched before its deletion so watchedControlDestroyed does not run for it.
    background_ = nullptr;
    unwatch(*bg);
    if (popup_) popup_->parent.assign(nullptr);
    delete bg;
    repaint();
    Closed.fire(this);
}

void PopupButton::backgroundPressed(int button, Point rootPoint, int flags) {
    // End the button's own press, close, and give the press to whatever is under it.
    if (captureState() == 1) dispatchRelease(kLeftButton, Point(-1, -1), 0);
    // Taken before closePopup, which deletes the background this call came from; the replayed
    // press then reaches the control that was under it.
    RootControl* root = rootControl();
    closePopup();
    if (root) root->mousePress(button, rootPoint, flags);
}

void PopupButton::mouseDown(int button, Point p, int flags) {
    Button::mouseDown(button, p, flags);
    if (button != kLeftButton || !active.value()) return;
    if (isOpen())
        closePopup();
    else
        openPopup();
}

} // namespace gui
