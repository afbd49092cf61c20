/*
 * Keeps colour stops sorted by position and interpolates linearly between the two stops around a
 * point, using float channels. ColorF::toColor turns the result back into bytes with rounding and
 * clamping.
 */
#include "gui/Gradient.h"

#include <algorithm>

namespace gui {

Color ColorF::toColor() const {
    // Adding 0.5 before truncation rounds to the nearest byte: 127.6 becomes 128.
    auto c = [](float v) { return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    return {c(r), c(g), c(b), c(a)};
}

Gradient::Gradient(Color from, Color to) {
    addStop(from, 0.0f);
    addStop(to, 1.0f);
}

void Gradient::addStop(Color colour, float position) {
    // upper_bound places a new stop after any stops at the same position, so stops keep their
    // insertion order and can form a hard step.
    auto at = std::upper_bound(stops_.begin(), stops_.end(), position,
                               [](float p, const Stop& s) { return p < s.position; });
    stops_.insert(at, Stop{colour, position});
}

ColorF Gradient::colorAt(float x) const {
    if (stops_.empty()) return {};
    auto f = [](Color c) { return ColorF{float(c.r), float(c.g), float(c.b), float(c.a)}; };
    // The negated test also sends NaN to the first colour.
    if (!(x >= stops_.front().position)) return f(stops_.front().colour);
    if (x >= stops_.back().position) return f(stops_.back().colour);
    // Bisection for the first stop whose position is above x: stops lo and hi = lo + 1 surround x.
    std::size_t lo = 0, hi = stops_.size() - 1;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (x < stops_[mid].position)
            hi = mid;
        else
            lo = mid;
    }
    const Stop& a = stops_[lo];
    const Stop& b = stops_[hi];
    const float span = b.position - a.position;
    // A zero span yields the upper stop's colour.
    const float t = span > 0 ? (x - a.position) / span : 1.0f;
    const ColorF ca = f(a.colour), cb = f(b.colour);
    return {ca.r + (cb.r - ca.r) * t, ca.g + (cb.g - ca.g) * t, ca.b + (cb.b - ca.b) * t,
            ca.a + (cb.a - ca.a) * t};
}

bool Gradient::isOpaque() const noexcept {
    // An empty gradient counts as not opaque.
    if (stops_.empty()) return false;
    return std::all_of(stops_.begin(), stops_.end(), [](const Stop& s) { return s.colour.a == 255; });
}

Gradient Gradient::withOpacity(int opacity) const {
    opacity = std::clamp(opacity, 0, 255);
    Gradient g = *this;
    for (Stop& s : g.stops_)
        s.colour.a = std::uint8_t((s.colour.a * opacity + 127) / 255);
    return g;
}

} // namespace gui
