#pragma once
// A control laid over others (MIDI learn, messages): by default it covers its parent and follows its
// size. Thread: the editor thread.

#include "gui/AnimatedControl.h"

namespace gui {

class Overlay : public AnimatedControl {
public:
    explicit Overlay(UserInterface& ui);
    ~Overlay() override;
    // Sets the bounds to the parent's local rectangle (also done when the parent is assigned).
    void coverParent();
    void childNotification(Control& control, int code) override;

private:
    Control* watchedParent_ = nullptr;
};

} // namespace gui
