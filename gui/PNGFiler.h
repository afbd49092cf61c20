#pragma once
// Image decoding: the abstract decoder (gui::BitmapFiler), our PNG decoder on zlib (gui::PNGFiler), the
// factory that picks it, and decodeImage, which tries every registered decoder. Errors are gui::EBitmap:
// "Unknown file format", "Invalid PNG image", "Unsupported PNG format". Thread: any (no shared state).

#include "gui/Bitmap.h"

#include <cstdint>
#include <memory>
#include <span>

namespace gui {

class BitmapFiler {
public:
    virtual ~BitmapFiler() = default;
    // The decoded image: premultiplied pixels, resolution factor 1, opaque flag set. Throws EBitmap.
    virtual BitmapRef decode(std::span<const std::uint8_t> bytes) = 0;
};

// 8-bit RGB and RGBA PNG images without interlace. Red, green and blue go through a gamma table with the
// exponent 45454.547 / gAMA (1.010101 without a gAMA chunk) times the display gamma factor; alpha does
// not. Images whose pixel buffer would exceed kMaxPixels are refused as unsupported.
class PNGFiler : public BitmapFiler {
public:
    static constexpr std::uint64_t kMaxPixels = 64u * 1024u * 1024u;
    explicit PNGFiler(double displayGamma = 1.0) : displayGamma_(displayGamma) {}
    BitmapRef decode(std::span<const std::uint8_t> bytes) override;

private:
    double displayGamma_;
};

class PNGFilerFactory {
public:
    // True when bytes start with the 8-byte PNG signature.
    static bool accepts(std::span<const std::uint8_t> bytes) noexcept;
    // A PNG decoder for bytes, or null when they are not PNG.
    static std::unique_ptr<BitmapFiler> create(std::span<const std::uint8_t> bytes);
};

// Decodes with the first registered filer that accepts the bytes; none: EBitmap("Unknown file format").
BitmapRef decodeImage(std::span<const std::uint8_t> bytes);

} // namespace gui
