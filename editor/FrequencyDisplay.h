#pragma once
// A logarithmic frequency axis with its grid: the base of the spectrum, gain and piano displays. An
// octave value o stands for 2^o Hz. Thread: editor, for everything.

#include "base/NotifyEvent.h"
#include "base/Property.h"
#include "gui/AnimatedControl.h"

namespace gui {
class Canvas;
}

class FrequencyDisplay : public gui::AnimatedControl {
public:
    explicit FrequencyDisplay(gui::UserInterface& ui);
    ~FrequencyDisplay() override;

    // Left inset L, right inset Rt and the bottom inset of the grid lines, logical px.
    Property<float> leftInset{this, 0.0f};
    Property<float> rightInset{this, 0.0f};
    Property<float> gridBottomInset{this, 0.0f};
    Property<gui::Color> gridColor{this, gui::Color(128, 128, 128, 128)};
    // The visible octave range o_max, o_min (octaves; limits 0 .. 17).
    LimitedProperty<float> highestOctave{this, 16.2064f, 0.0f, 17.0f};
    LimitedProperty<float> lowestOctave{this, 2.2666f, 0.0f, 17.0f};

    // Fired (sender: this) whenever an inset or the octave range changed.
    NotifyEvent rangeChanged;

    // Sets both ends of the octave range with one announcement (rangeChanged fires once).
    void setOctaveRange(float lowest, float highest);

    // x(o) = L + (o - o_min) * (W - (2L + Rt + 1)) / (o_max - o_min), local px.
    float xForOctave(float octave) const noexcept;
    // The inverse of xForOctave (octaves).
    float octaveForX(float x) const noexcept;
    // The span (W - (2L + Rt + 1)) / (o_max - o_min), px per octave.
    float pixelsPerOctave() const noexcept;
    // The width of the mapped axis W - (2L + Rt + 1), px (at least 1).
    float axisWidth() const noexcept;

    // The grid frequencies 10, 20, ..., 90, 100, ..., 90000 Hz (index 0 .. 35).
    static constexpr int kGridLines = 36;
    static float gridFrequency(int index) noexcept;

    // Vertical lines of one device pixel from the top to the grid bottom inset, in the grid colour with its
    // alpha times sqrt(backing scale). The spectrum display draws faded line images instead.
    virtual void drawFrequencyGrid(gui::Canvas& canvas);

    void paint(gui::Canvas& canvas) override;
    void propertyChanged(AbstractProperty* which) override;

protected:
    // The backing scale of the window (device px per logical px).
    float backingScale() const;
    // The grid colour's alpha times sqrt(backing scale), capped at 255.
    int scaledGridAlpha() const;
    // Called (before rangeChanged fires) when an inset or the octave range changed.
    virtual void frequencyRangeChanged() {}

private:
    // While setOctaveRange assigns both ends: the announcement waits.
    bool batching_ = false;
    bool batchChanged_ = false;
};
