#pragma once
// Images found by file name among the program's named resources (the run-time map first, then the
// compiled-in blocks; names ignore case). "CurvePeak.png" is the resource CURVEPEAK; its 2× variant
// CURVEPEAK_2X is used when it exists and either the backing scale is not 1 or there is no 1× variant
// (the bitmap's resolution factor is then 2). Errors are gui::EBitmap ("Resource not found" and the
// decoders' messages). Thread: the editor thread.

#include "gui/Bitmap.h"
#include "gui/DeviceBacking.h"

#include <map>
#include <string>
#include <string_view>

namespace gui {

// The resource names of an image file name: the name without its extension, and that with "_2x".
std::string imageResourceName(std::string_view fileName);

// Loads and decodes the image for the given backing scale (no caching).
BitmapRef loadImage(std::string_view fileName, float scale);

// A cache of loaded images for one backing scale; a change of scale drops every image so each is loaded
// again for the new scale (as a backing-scale listener of a DeviceBacking, or through setScale).
class ImageList : public DeviceBacking::BackingScaleListener {
public:
    explicit ImageList(float scale = 1.0f) : scale_(scale) {}

    float scale() const noexcept { return scale_; }
    void setScale(float scale);
    void backingScaleChanged(float scale) override { setScale(scale); }

    // The image for fileName at the current scale, loaded on first use.
    BitmapRef image(std::string_view fileName);
    void clear() { images_.clear(); }

private:
    float scale_;
    std::map<std::string, BitmapRef> images_; // by lower-case resource name
};

} // namespace gui
