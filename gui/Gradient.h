#pragma once
// Colour gradients: colour stops (colour, position) kept sorted by position. Positions are free floats
// (usually 0..1 across the filled rectangle). Thread: the editor thread.

#include "gui/Geometry.h"

#include <vector>

namespace gui {

// A colour with float channels 0..255, not premultiplied (the interpolated colour of a gradient).
struct ColorF {
    float r = 0, g = 0, b = 0, a = 0;
    Color toColor() const;
};

class Gradient {
public:
    struct Stop {
        Color colour;
        float position = 0;
        bool operator==(const Stop&) const = default;
    };

    Gradient() = default;
    // Two stops: from at 0 and to at 1.
    Gradient(Color from, Color to);

    // Inserts a stop after any stop at the same position.
    void addStop(Color colour, float position);
    int stopCount() const noexcept { return int(stops_.size()); }
    const Stop& stop(int i) const { return stops_[std::size_t(i)]; }
    // No stops: transparent; before the first stop: the first colour; at or after the last: the last colour;
    // otherwise each channel interpolated linearly between the two stops around x.
    ColorF colorAt(float x) const;
    // True when every stop has alpha 255 (and there is at least one stop).
    bool isOpaque() const noexcept;
    // A copy with every stop's alpha scaled by opacity / 255.
    Gradient withOpacity(int opacity) const;
    bool operator==(const Gradient&) const = default;

private:
    std::vector<Stop> stops_;
};

} // namespace gui
