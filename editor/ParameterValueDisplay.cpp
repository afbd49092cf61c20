/*
 * Implements the floating value readout on top of a multi-line label. Each line stores a parameter
 * index, with -1 marking an empty line. The display starts fully transparent. reveal() fades it in
 * and restarts a hide timer, and the timer fades it out unless it is kept shown, hovered or being
 * edited. hitAlpha() lets the pointer through where a line has no parameter. A single press is
 * passed on to the control underneath, and a double click opens a text field, created on first
 * use, whose changes go to the listener.
 */
#include "editor/ParameterValueDisplay.h"

#include "gui/Animation.h"
#include "gui/RootControl.h"
#include "gui/TextEditor.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"

ParameterValueDisplay::ParameterValueDisplay(gui::UserInterface& ui, Listener& listener)
    : gui::MultiLabel(ui, kLines), listener_(listener), indices_(kLines, -1) {
    hideTimer_ = ui.createTimer();
    hideTimer_->Expired.add(this, &ParameterValueDisplay::hideTimerFired);
    opacity.assign(0);
}

ParameterValueDisplay::~ParameterValueDisplay() {
    // The timer is stopped and the field closed before the members go away.
    hideTimer_->stop();
    if (field_) field_->close();
}

void ParameterValueDisplay::setLine(int line, int index, const std::string& text) {
    // A line number outside 0..4 is ignored and changes neither the index nor the text.
    if (line < 0 || line >= kLines) return;
    indices_[size_t(line)] = index;
    gui::MultiLabel::setLine(line, text);
}

int ParameterValueDisplay::parameterOfLine(int line) const {
    return line >= 0 && line < kLines ? indices_[size_t(line)] : -1;
}

void ParameterValueDisplay::reveal() {
    gui::animateOpacity(&animator(), *this, 255, kFadeInMs);
    hideTimer_->start(kHideAfterMs);
}

void ParameterValueDisplay::setKeepShown(bool keep) {
    keepShown_ = keep;
    if (keep)
        reveal();
    else
        hideTimer_->start(kHideAfterMs);
}

void ParameterValueDisplay::hideTimerFired() {
    // While the display is kept shown, hovered or being edited, the call returns without stopping
    // the timer and without fading.
    if (keepShown_ || isHovered() || (field_ && field_->isOpen())) return;
    hideTimer_->stop();
    gui::animateOpacity(&animator(), *this, 0, kFadeOutMs);
}

void ParameterValueDisplay::mouseEntered() {
    gui::MultiLabel::mouseEntered();
    reveal();
}

void ParameterValueDisplay::mouseExited() {
    gui::MultiLabel::mouseExited();
    hideTimer_->start(kHideAfterMs);
}

void ParameterValueDisplay::doubleClicked() {
    gui::MultiLabel::doubleClicked();
    editLine(lineAt(lastPoint()));
}

void ParameterValueDisplay::mouseDown(int button, gui::Point p, int flags) {
    gui::RootControl* root = rootControl();
    if ((flags & kDoubleClick) || root == nullptr) {
        gui::MultiLabel::mouseDown(button, p, flags);
        return;
    }
    // Find what lies under the display, with the display out of the hit test for a moment.
    const gui::Point inRoot = toRoot(p);
    // Turning the display off for a moment keeps it from finding itself as the hit child, so the
    // walk reaches the control underneath it.
    enabled.assign(false);
    gui::Control* target = root;
    // The walk goes down from the root to the deepest child under the point, converting the point
    // at each level.
    while (gui::Control* child = target->hitChild(target->fromRoot(inRoot)))
        target = child;
    enabled.assign(true);
    // When nothing but the root lies under the point, the press is dropped.
    if (target == root) return;
    // The control takes the press as if the display were not there (and the capture with it).
    root->setCapture(nullptr);
    target->dispatchPress(button, target->fromRoot(inRoot), flags);
}

int ParameterValueDisplay::hitAlpha(gui::Point p) {
    // Only lines that hold a parameter take the pointer.
    return parameterOfLine(lineAt(p)) >= 0 ? 255 : 0;
}

bool ParameterValueDisplay::editLine(int line) {
    const int index = parameterOfLine(line);
    if (index < 0) return false;
    if (!field_) {
        field_ = userInterface().delegate().createTextEditor(userInterface());
        if (!field_) return false;
        field_->parent.assign(this);
        field_->addChangeListener([this](gui::TextEditor& editor) {
            // Only changes made while a parameter is being edited reach the listener.
            if (editedIndex_ >= 0) listener_.valueTextEntered(editedIndex_, editor.text.value());
        });
        // A closed field takes no presses.
        field_->ClosedEvent.addFunction([this](void*) {
            if (field_) field_->visible.assign(false);
        });
    }
    // Any edit already open is closed before the field moves to the new line.
    field_->close();
    const float lineHeight = height() / float(kLines);
    field_->setBounds(0.0f, lineHeight * float(line), width(), lineHeight);
    field_->text.assign(gui::MultiLabel::line(line));
    editedIndex_ = index;
    // reveal() restarts the hide timer, and hideTimerFired() keeps the display up while the field
    // is open.
    reveal();
    field_->visible.assign(true);
    field_->open();
    return true;
}
