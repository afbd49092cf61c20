/*
 * Stores premultiplied 0xAARRGGBB pixels row-major in one vector of width × height values.
 * Negative sizes clamp to zero. resize() and clear() call touch() to bump the generation counter,
 * and colorAt() undoes the premultiplication.
 */
#include "gui/Bitmap.h"

#include <algorithm>

namespace gui {

// A resolution below 1 becomes 1, and every pixel starts at 0 (transparent).
Bitmap::Bitmap(int width, int height, int resolution)
    : width_(std::max(0, width)), height_(std::max(0, height)), resolution_(resolution < 1 ? 1 : resolution),
      pixels_(std::size_t(width_) * std::size_t(height_), 0u) {}

void Bitmap::resize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    // Resizing to the same size returns early without bumping the generation.
    if (width == width_ && height == height_) return;
    std::vector<std::uint32_t> next(std::size_t(width) * std::size_t(height), 0u);
    // Only the overlap is copied. For example, going from 4×3 to 2×5 copies 2 pixels from each of
    // 3 rows, and the other rows stay transparent. The opaque flag is left unchanged.
    const int w = std::min(width, width_);
    const int h = std::min(height, height_);
    for (int y = 0; y < h; ++y)
        std::copy_n(pixels_.data() + std::size_t(y) * std::size_t(width_), w,
                    next.data() + std::size_t(y) * std::size_t(width));
    pixels_.swap(next);
    width_ = width;
    height_ = height;
    touch();
}

void Bitmap::clear(std::uint32_t premultipliedArgb) {
    std::fill(pixels_.begin(), pixels_.end(), premultipliedArgb);
    // Only a fill with alpha 255 marks the bitmap opaque.
    opaque_ = (premultipliedArgb >> 24) == 255;
    touch();
}

Color Bitmap::colorAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint32_t p = row(y)[x];
    const unsigned a = p >> 24;
    if (a == 0) return {};
    // The division rounds to nearest and is clamped to 255. For example, with a=128 and c=64,
    // (16320+64)/128 gives 128.
    auto un = [a](unsigned c) { return std::uint8_t(std::min(255u, (c * 255u + a / 2) / a)); };
    return {un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255), std::uint8_t(a)};
}

} // namespace gui
