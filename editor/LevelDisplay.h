#pragma once
// The base of level displays: maps a level to a pixel position along the display (dB through an offset
// and a scale, or linearly between two range values) and is called on every animation tick of its
// window. Thread: editor.

#include "gui/Animator.h"
#include "gui/Control.h"

#include <functional>

class LevelDisplay : public gui::Control, public gui::AnimatedObject {
public:
    enum LevelDomain : int { kDecibels = 0, kLinear = 1 };

    explicit LevelDisplay(gui::UserInterface& ui);
    ~LevelDisplay() override;

    // 0: values are dB and map through offset and scale; otherwise linearly between the range values.
    Property<int> levelDomain{this, kDecibels};
    // The value at the far end and at the near end in the linear domain.
    Property<float> rangeTop{this, 1.0f}, rangeBottom{this, -1.0f};
    // Vertical bars grow upwards, horizontal bars to the right.
    Property<gui::Orientation> orientation{this, gui::Orientation::Vertical};
    // Pixels per dB in the dB domain.
    Property<float> scale{this, 4.0f};
    // The pixel position of 0 dB, from the top (vertical) or the left (horizontal).
    Property<float> offset{this, 0.0f};

    // Applied to a value before it is mapped (identity when empty).
    void setValueConversion(std::function<float(float)> conversion);

    // The length along the bars (height when vertical, width when horizontal), px.
    float displayLength() const noexcept;
    // The unsnapped pixel position of a level along the display (y from the top when vertical).
    float positionForLevel(float value) const noexcept;

    void animationTick(gui::Animator& animator) override;
    // Ticks are needed while the display is shown and a source reads differently from what it shows.
    bool needsAnimationTicks() const override { return visible.value() && sourcesChanged(); }

protected:
    // Whether a tick would change what is shown (the animator asks between ticks; keep it cheap).
    virtual bool sourcesChanged() const { return true; }
    // One animation tick: read the sources and invalidate what changed.
    virtual void tick() {}

private:
    std::function<float(float)> conversion_;
};
