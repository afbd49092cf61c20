#pragma once
// The base of everything that belongs to one user interface: registers itself with it for its lifetime and
// may watch controls (it is then told of their changes through childNotification and removes itself from
// them when destroyed). Thread: the editor thread.

#include "base/Property.h"

#include <vector>

namespace gui {

class Control;
class UserInterface;

class Component : public PropertyOwner {
public:
    explicit Component(UserInterface& ui);
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    UserInterface& userInterface() const noexcept { return ui_; }

    // Starts or stops watching control: a watched control tells its watchers of its changes through
    // childNotification (code 6 when its opaque rectangle changed, 4 bounds, 3 visibility, 5 opacity).
    void watch(Control& control);
    void unwatch(Control& control);

    // Told by a watched control (or by a child, for controls). The default does nothing.
    virtual void childNotification(Control& control, int code);
    // Told by a control that a watcher of it went away (it removed itself from the control's dependents).
    virtual void dependentRemoved(Component& dependent);
    // Told when a watched control is being destroyed (it is no longer watched afterwards).
    virtual void watchedControlDestroyed(Control& control);

private:
    friend class Control;
    UserInterface& ui_;
    std::vector<Control*> watched_;
};

} // namespace gui
