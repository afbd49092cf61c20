#pragma once
// The backing scale s of a window (logical points × s = device pixels) and the listeners told when it
// changes. Thread: the editor thread.

#include <vector>

namespace gui {

class DeviceBacking {
public:
    class BackingScaleListener {
    public:
        virtual ~BackingScaleListener() = default;
        virtual void backingScaleChanged(float scale) = 0;
    };

    explicit DeviceBacking(float scale = 1.0f) : scale_(scale) {}

    float scale() const noexcept { return scale_; }
    // Tells every listener when the scale really changes.
    void setScale(float scale);
    void addListener(BackingScaleListener* listener);
    void removeListener(BackingScaleListener* listener);

    // A logical coordinate snapped to the device grid: floor(s × x + 0.7) / s.
    float snap(float x) const noexcept { return snap(x, scale_); }
    static float snap(float x, float scale) noexcept;

private:
    float scale_;
    std::vector<BackingScaleListener*> listeners_;
};

} // namespace gui
