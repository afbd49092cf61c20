#pragma once
// Premultiplied 0xAARRGGBB pixel arithmetic shared by the canvas and the image operations. Integer only,
// so every system computes the same pixels. Thread: any.

#include "gui/Geometry.h"

#include <cstdint>

namespace gui::pixels {

// x × a / 255 rounded, for x, a in 0..255.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t a) noexcept {
    const std::uint32_t t = x * a + 128;
    return (t + (t >> 8)) >> 8;
}

// Every channel of a premultiplied pixel times a / 255.
inline std::uint32_t scale255(std::uint32_t p, std::uint32_t a) noexcept {
    std::uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Every channel times m / 256, m in 0..256.
inline std::uint32_t scale256(std::uint32_t p, std::uint32_t m) noexcept {
    const std::uint32_t rb = (((p & 0x00FF00FFu) * m + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = ((((p >> 8) & 0x00FF00FFu) * m + 0x00800080u)) & 0xFF00FF00u;
    return rb | ag;
}

// Premultiplied source over destination.
inline std::uint32_t over(std::uint32_t dst, std::uint32_t src) noexcept {
    const std::uint32_t sa = src >> 24;
    if (sa == 255) return src;
    if (src == 0) return dst;
    return src + scale255(dst, 255 - sa);
}

// The colour premultiplied by its alpha times opacity / 255.
inline std::uint32_t premultiply(Color c, int opacity = 255) noexcept {
    const std::uint32_t a = mul255(c.a, std::uint32_t(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity));
    return (a << 24) | (mul255(c.r, a) << 16) | (mul255(c.g, a) << 8) | mul255(c.b, a);
}

// Linear interpolation a → b by t / 256, t in 0..256 (per channel).
inline std::uint32_t lerp256(std::uint32_t a, std::uint32_t b, std::uint32_t t) noexcept {
    const std::uint32_t u = 256 - t;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * u + (b & 0x00FF00FFu) * t) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * u + ((b >> 8) & 0x00FF00FFu) * t) & 0xFF00FF00u;
    return rb | ag;
}

} // namespace gui::pixels
