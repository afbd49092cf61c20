#pragma once
// A bitmap in device pixels: premultiplied 32-bit pixels (one uint32_t each, 0xAARRGGBB with the colour
// channels premultiplied by alpha), the resolution factor of its source image (1 or 2; its logical size is
// its pixel size divided by it) and an opaque flag. Shared between the controls that draw it through
// std::shared_ptr. Thread: the editor thread.

#include "gui/Geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace gui {

// Image loading and decoding failures: "Resource not found", "Unknown file format", "Invalid PNG image",
// "Unsupported PNG format".
class EBitmap : public std::runtime_error {
public:
    explicit EBitmap(const std::string& message) : std::runtime_error(message) {}
};

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, int resolution = 1);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    int resolution() const noexcept { return resolution_; }
    void setResolution(int factor) noexcept { resolution_ = factor; }
    float logicalWidth() const noexcept { return float(width_) / float(resolution_); }
    float logicalHeight() const noexcept { return float(height_) / float(resolution_); }
    bool opaque() const noexcept { return opaque_; }
    void setOpaque(bool opaque) noexcept { opaque_ = opaque; }
    // Bumped by every change of the pixels through the toolkit, so caches can tell a bitmap changed.
    std::uint32_t generation() const noexcept { return generation_; }
    void touch() noexcept { ++generation_; }

    // Keeps the pixels where they overlap; new pixels are transparent.
    void resize(int width, int height);
    void clear(std::uint32_t premultipliedArgb = 0);

    std::uint32_t* row(int y) noexcept { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    const std::uint32_t* row(int y) const noexcept {
        return pixels_.data() + std::size_t(y) * std::size_t(width_);
    }
    std::span<std::uint32_t> pixels() noexcept { return pixels_; }
    std::span<const std::uint32_t> pixels() const noexcept { return pixels_; }
    // The colour at a device pixel, un-premultiplied (for probes and the text field's background).
    Color colorAt(int x, int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    int resolution_ = 1;
    bool opaque_ = false;
    std::uint32_t generation_ = 0;
    std::vector<std::uint32_t> pixels_;
};

using BitmapRef = std::shared_ptr<Bitmap>;

} // namespace gui
