/*
 * Maps octaves to x positions between the control's insets and draws the vertical frequency grid.
 * Any change to an inset or the octave range reaches propertyChanged. That call runs
 * frequencyRangeChanged, fires rangeChanged and repaints, unless setOctaveRange is batching its
 * two assignments into one announcement.
 */
#include "editor/FrequencyDisplay.h"

#include "gui/Canvas.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>

FrequencyDisplay::FrequencyDisplay(gui::UserInterface& ui) : gui::AnimatedControl(ui) {}

FrequencyDisplay::~FrequencyDisplay() = default;

float FrequencyDisplay::axisWidth() const noexcept {
    // Example: W 331, L 10 and Rt 20 give 331 - 41 = 290 px. The floor of 1 keeps pixelsPerOctave
    // positive, so octaveForX never divides by zero.
    return std::max(1.0f, width() - (2.0f * leftInset.value() + rightInset.value() + 1.0f));
}

float FrequencyDisplay::pixelsPerOctave() const noexcept {
    const float span = highestOctave.value() - lowestOctave.value();
    // An empty or inverted range falls back to the whole axis width per octave. Example: 290 px
    // over octaves 2 to 12 gives 29 px, so xForOctave(5) = 10 + 3 * 29 = 97.
    return span > 0 ? axisWidth() / span : axisWidth();
}

float FrequencyDisplay::xForOctave(float octave) const noexcept {
    return leftInset.value() + (octave - lowestOctave.value()) * pixelsPerOctave();
}

float FrequencyDisplay::octaveForX(float x) const noexcept {
    return lowestOctave.value() + (x - leftInset.value()) / pixelsPerOctave();
}

float FrequencyDisplay::gridFrequency(int index) noexcept {
    // Nine lines per decade from 10 Hz. Index 9 gives decade 1 and m 1, so 100 Hz; index 35 gives
    // 10^4 * 9 = 90000 Hz.
    const int decade = index / 9, m = index % 9 + 1;
    float base = 10.0f;
    for (int i = 0; i < decade; ++i)
        base *= 10.0f;
    return base * float(m);
}

float FrequencyDisplay::backingScale() const {
    return std::max(1.0f, userInterface().backingScale.value());
}

int FrequencyDisplay::scaledGridAlpha() const {
    // Example: alpha 128 at backing scale 2 gives round(128 * 1.414) = 181.
    return std::min(255, int(std::lround(gridColor.value().a * std::sqrt(backingScale()))));
}

void FrequencyDisplay::drawFrequencyGrid(gui::Canvas& canvas) {
    const float scale = backingScale();
    const float px = 1.0f / scale;
    const gui::Color colour = gridColor.value().withAlpha(std::uint8_t(scaledGridAlpha()));
    const float bottom = height() - gridBottomInset.value();
    // A narrow display shows only the multipliers 1, 2 and 5.
    const bool narrow = width() < 300.0f;
    for (int i = 0; i < kGridLines; ++i) {
        const int m = i % 9 + 1;
        if (narrow && m != 1 && m != 2 && m != 5) continue;
        // Flooring onto the device pixel grid keeps each line one device pixel wide and sharp.
        const float x = std::floor(xForOctave(std::log2(gridFrequency(i))) * scale) / scale;
        if (x < 0 || x >= width()) continue;
        canvas.verticalLine(x, 0, bottom, colour, px);
    }
}

void FrequencyDisplay::setOctaveRange(float lowest, float highest) {
    // While batching_ is set, propertyChanged only records that something changed. The
    // announcement then follows once, and only if either assignment reported a change.
    batching_ = true;
    batchChanged_ = false;
    lowestOctave.assign(lowest);
    highestOctave.assign(highest);
    batching_ = false;
    if (batchChanged_) {
        frequencyRangeChanged();
        rangeChanged.fire(this);
        repaint();
    }
}

void FrequencyDisplay::paint(gui::Canvas& canvas) {
    gui::AnimatedControl::paint(canvas);
    drawFrequencyGrid(canvas);
}

void FrequencyDisplay::propertyChanged(AbstractProperty* which) {
    if (which == &leftInset || which == &rightInset || which == &gridBottomInset || which == &highestOctave ||
        which == &lowestOctave) {
        if (batching_) {
            batchChanged_ = true;
            return;
        }
        frequencyRangeChanged();
        rangeChanged.fire(this);
        repaint();
    } else if (which == &gridColor) {
        repaint();
    } else {
        gui::AnimatedControl::propertyChanged(which);
    }
}
