// Stand-in for the bitmap implementation while gui/Bitmap.cpp is not in this tree. Linked into the
// toolkit tests only when gui/Bitmap.cpp is missing (tests/CMakeLists.txt).

#include "gui/Bitmap.h"

namespace gui {

// Sizes below 1 become 0 and a resolution below 1 becomes 1; every pixel starts as 0, with alpha
// 0.
Bitmap::Bitmap(int width, int height, int resolution)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0),
      resolution_(resolution > 0 ? resolution : 1), pixels_(std::size_t(width_) * std::size_t(height_), 0u) {}

// Keeps the overlapping top-left region and zeroes the rest. The copy reads the old buffer through
// row(), so the sizes and buffer change only after it.
void Bitmap::resize(int width, int height) {
    std::vector<std::uint32_t> next(std::size_t(width) * std::size_t(height), 0u);
    for (int y = 0; y < std::min(height, height_); ++y)
        for (int x = 0; x < std::min(width, width_); ++x)
            next[std::size_t(y) * std::size_t(width) + std::size_t(x)] = row(y)[x];
    width_ = width;
    height_ = height;
    pixels_ = std::move(next);
    touch();
}

void Bitmap::clear(std::uint32_t premultipliedArgb) {
    std::fill(pixels_.begin(), pixels_.end(), premultipliedArgb);
    touch();
}

// Undoes premultiplication: outside the bitmap or at alpha 0 it returns an empty Color. With alpha
// 128, a stored 50 becomes 50 × 255 / 128 = 99, and results are capped at 255.
Color Bitmap::colorAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint32_t p = row(y)[x];
    const std::uint8_t a = std::uint8_t(p >> 24);
    if (a == 0) return {};
    auto un = [a](std::uint32_t c) {
        return std::uint8_t(std::min<std::uint32_t>(255, (c & 255) * 255 / a));
    };
    return {un(p >> 16), un(p >> 8), un(p), a};
}

} // namespace gui
