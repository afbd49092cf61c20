#pragma once
// Points, rectangles and colours of the toolkit. Coordinates are logical pixels (floats) unless a name
// says device pixels; the backing scale turns one into the other only at the platform boundary.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gui {

template <class T> struct BasicPoint {
    T x{}, y{};
    constexpr BasicPoint() = default;
    constexpr BasicPoint(T px, T py) : x(px), y(py) {}
    constexpr BasicPoint operator+(BasicPoint o) const { return {x + o.x, y + o.y}; }
    constexpr BasicPoint operator-(BasicPoint o) const { return {x - o.x, y - o.y}; }
    constexpr bool operator==(const BasicPoint&) const = default;
};

// left, top inclusive; right, bottom exclusive. Empty when right <= left or bottom <= top.
template <class T> struct BasicRect {
    T left{}, top{}, right{}, bottom{};
    constexpr BasicRect() = default;
    constexpr BasicRect(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
    static constexpr BasicRect fromSize(T l, T t, T w, T h) { return {l, t, l + w, t + h}; }

    constexpr T width() const { return right - left; }
    constexpr T height() const { return bottom - top; }
    constexpr bool isEmpty() const { return !(right > left) || !(bottom > top); }
    constexpr bool contains(BasicPoint<T> p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr BasicRect translated(T dx, T dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr BasicRect intersected(const BasicRect& o) const {
        BasicRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                    std::min(bottom, o.bottom)};
        return r.isEmpty() ? BasicRect{} : r;
    }
    // The union; an empty operand is ignored.
    constexpr BasicRect united(const BasicRect& o) const {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    constexpr bool intersects(const BasicRect& o) const { return !intersected(o).isEmpty(); }
    constexpr bool operator==(const BasicRect&) const = default;
};

using Point = BasicPoint<float>;
using Rect = BasicRect<float>;
using IntRect = BasicRect<int>;

// Equal within 0.001 on every edge (the toolkit's "did it move" rule).
inline bool nearlyEqual(const Rect& a, const Rect& b, float tolerance = 0.001f) {
    return std::fabs(a.left - b.left) <= tolerance && std::fabs(a.top - b.top) <= tolerance &&
           std::fabs(a.right - b.right) <= tolerance && std::fabs(a.bottom - b.bottom) <= tolerance;
}

// Red, green, blue, alpha, one byte each, not premultiplied.
struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr Color() = default;
    constexpr Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}
    // 0xAARRGGBB.
    static constexpr Color fromArgb(std::uint32_t v) {
        return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 24)};
    }
    constexpr Color withAlpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
    constexpr bool operator==(const Color&) const = default;
};

enum class Orientation { Horizontal = 0, Vertical = 1 };
// Text and cell alignment: 0 left (or top), 1 centre, 2 right (or bottom).
enum class Alignment { Left = 0, Center = 1, Right = 2 };

// Property equality (found by argument-dependent lookup from Property<T>::assign): points and rectangles
// are equal when every component differs by no more than 0.001, so sub-pixel jitter notifies nobody.
inline bool propertyValuesEqual(const Point& a, const Point& b) {
    return std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.y - b.y) <= 0.001f;
}
inline bool propertyValuesEqual(const Rect& a, const Rect& b) {
    return nearlyEqual(a, b);
}

} // namespace gui
