/*
 * Starts the timer through its properties and restarts an already enabled one.
 */
#include "gui/Timer.h"

namespace gui {

void Timer::start(int intervalMs) {
    interval.assign(intervalMs);
    if (enabled.value())
        restart();
    else
        enabled.assign(true);
}

void Timer::propertyChanged(AbstractProperty* which) {
    PropertyOwner::propertyChanged(which);
}

} // namespace gui
