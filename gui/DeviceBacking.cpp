#include "gui/DeviceBacking.h"

#include <algorithm>
#include <cmath>

namespace gui {

void DeviceBacking::setScale(float scale) {
    if (scale == scale_ || !(scale > 0)) return;
    scale_ = scale;
    // A copy: a listener may remove itself while being told.
    const std::vector<BackingScaleListener*> listeners = listeners_;
    for (BackingScaleListener* l : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
            l->backingScaleChanged(scale);
}

void DeviceBacking::addListener(BackingScaleListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void DeviceBacking::removeListener(BackingScaleListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

float DeviceBacking::snap(float x, float scale) noexcept {
    // In double so that 10.3 × 1 + 0.7 lands on 11 rather than just below it.
    return float(std::floor(double(scale) * double(x) + 0.7) / double(scale));
}

} // namespace gui
