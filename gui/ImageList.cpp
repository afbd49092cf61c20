/*
 * Turns image file names into resource names and loads the 2× or the 1× resource depending on the
 * backing scale. Decoded bitmaps are cached under the lower-case name until the scale changes.
 */
#include "gui/ImageList.h"

#include "base/Platform.h"
#include "gui/PNGFiler.h"

#include <vector>

namespace gui {

std::string imageResourceName(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // Only the last extension is removed: "a.b.png" gives "a.b", and a name with no dot stays as
    // it is.
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

BitmapRef loadImage(std::string_view fileName, float scale) {
    const std::string base = imageResourceName(fileName);
    std::vector<std::uint8_t> bytes;
    // The 2× variant is always looked up first. It is kept when the scale is not 1, or when no 1×
    // variant exists.
    const bool hasDouble = Platform::findResource(base + "_2x", bytes);
    bool useDouble = hasDouble;
    // At scale 1, or without a 2×, the 1× bytes replace it when found. At scale 1 with only a 2×,
    // the 2× is decoded with resolution 2.
    if (scale == 1.0f || !hasDouble) {
        std::vector<std::uint8_t> single;
        if (Platform::findResource(base, single)) {
            bytes.swap(single);
            useDouble = false;
        } else if (!hasDouble) {
            throw EBitmap("Resource not found");
        }
    }
    BitmapRef bitmap = decodeImage(bytes);
    bitmap->setResolution(useDouble ? 2 : 1);
    return bitmap;
}

void ImageList::setScale(float scale) {
    // The floats are compared exactly; only a different scale drops the cache.
    if (scale == scale_) return;
    scale_ = scale;
    images_.clear();
}

BitmapRef ImageList::image(std::string_view fileName) {
    std::string key = imageResourceName(fileName);
    // Only ASCII letters are lowered, so "CurvePeak.png" and "curvepeak.PNG" share the key
    // "curvepeak".
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    auto it = images_.find(key);
    if (it != images_.end()) return it->second;
    // A load that throws propagates the exception and caches nothing.
    BitmapRef bitmap = loadImage(fileName, scale_);
    images_.emplace(key, bitmap);
    return bitmap;
}

} // namespace gui
