/*
 * Ties a control to its window's animator and cancels the control's animations when it is
 * destroyed.
 */
#include "gui/AnimatedControl.h"

#include "gui/Animator.h"
#include "gui/UserInterface.h"

namespace gui {

AnimatedControl::AnimatedControl(UserInterface& ui) : Control(ui), animator_(ui.animator()) {}

AnimatedControl::~AnimatedControl() {
    animator_.cancelOwner(this);
}

} // namespace gui
