#pragma once
// A control with animations: holds its window's animator and cancels every animation it owns when it is
// destroyed. Thread: the editor thread.

#include "gui/Control.h"

namespace gui {

class Animator;

class AnimatedControl : public Control {
public:
    explicit AnimatedControl(UserInterface& ui);
    ~AnimatedControl() override;

    Animator& animator() const noexcept { return animator_; }

private:
    Animator& animator_;
};

} // namespace gui
