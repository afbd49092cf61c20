/*
 * Pixel operations between bitmaps. tint converts each pixel to HSL, changes it by mode and
 * converts it back, storing the result premultiplied. mirror, copyInto and scaleInto move pixel
 * words without changing colours. The writers resize the target to the source where needed and
 * call touch on it when done.
 */
#include "gui/ImageOps.h"

#include "gui/Canvas.h"
#include "gui/Pixels.h"

#include <algorithm>
#include <cmath>

namespace gui {

using namespace pixels;

Hsl toHsl(int r, int g, int b) {
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsl out;
    // Lightness is the mean of the largest and smallest channel on the 0..255 scale; a grey
    // returns hue and saturation 0.
    out.l = float(mx + mn) * 0.5f;
    if (mx == mn) return out;
    const float d = float(mx - mn);
    // For example, pure red (255, 0, 0) has l = 127.5, so the second formula gives 255 × 255 /
    // (510 − 255) = 255. Its hue is (0 − 0) / 255 = 0.
    out.s = out.l < 127.5f ? d * 255.0f / float(mx + mn) : d * 255.0f / float(510 - mx - mn);
    float h;
    if (mx == r)
        h = float(g - b) / d;
    else if (mx == g)
        h = 2.0f + float(b - r) / d;
    else
        h = 4.0f + float(r - g) / d;
    h *= 60.0f;
    // A negative hue wraps: (255, 0, 128) gives −128 / 255 × 60 ≈ −30.1, which becomes about
    // 329.9.
    if (h < 0) h += 360.0f;
    out.h = h;
    return out;
}

Color fromHsl(const Hsl& hsl, std::uint8_t alpha) {
    const float l = std::clamp(hsl.l, 0.0f, 255.0f) / 255.0f;
    const float s = std::clamp(hsl.s, 0.0f, 255.0f) / 255.0f;
    // Rounds half up and clamps to one byte.
    auto byte = [](float v) { return std::uint8_t(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
    if (s <= 0) return {byte(l), byte(l), byte(l), alpha};
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    const float h = hsl.h / 360.0f;
    auto channel = [&](float t) {
        // The third offsets keep t within −1/3..4/3, so one wrap is enough to bring it into 0..1.
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0f / 6) return p + (q - p) * 6 * t;
        if (t < 0.5f) return q;
        if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
        return p;
    };
    return {byte(channel(h + 1.0f / 3)), byte(channel(h)), byte(channel(h - 1.0f / 3)), alpha};
}

namespace {

// Below the reference, 0..ref stretches onto 0..tint; above it, ref..255 stretches onto tint..255.
// For example, with ref 100 and tint 200, src 50 gives 100 and src 180 gives 80 × 55 / 155 + 200 ≈
// 228.4. A reference of 255 or more maps everything to tint, which avoids dividing by zero.
float remap(float src, float ref, float tint) {
    if (src <= ref && ref > 0) return src * tint / ref;
    if (ref >= 255) return tint;
    return (src - ref) * (255 - tint) / (255 - ref) + tint;
}

void sizeLike(Bitmap& target, const Bitmap& source) {
    // The target is reallocated only when the size differs, but its resolution factor is always
    // copied.
    if (target.width() != source.width() || target.height() != source.height())
        target = Bitmap(source.width(), source.height(), source.resolution());
    target.setResolution(source.resolution());
}

} // namespace

void tint(Bitmap& target, const Bitmap& source, Color colour, ColorizeMode mode, Color reference) {
    sizeLike(target, source);
    const Hsl t = toHsl(colour.r, colour.g, colour.b);
    const Hsl ref = toHsl(reference.r, reference.g, reference.b);
    bool opaque = true;
    for (int y = 0; y < source.height(); ++y) {
        const std::uint32_t* s = source.row(y);
        std::uint32_t* d = target.row(y);
        for (int x = 0; x < source.width(); ++x) {
            // The HSL modes take their alpha from the top byte of the stored source word, not from
            // c.
            const Color c = source.colorAt(x, y);
            Color out;
            if (mode == ColorizeMode::Multiply) {
                out = {std::uint8_t(mul255(c.r, colour.r)), std::uint8_t(mul255(c.g, colour.g)),
                       std::uint8_t(mul255(c.b, colour.b)), std::uint8_t(mul255(c.a, colour.a))};
            } else {
                Hsl h = toHsl(c.r, c.g, c.b);
                h.h = t.h;
                if (mode == ColorizeMode::Remap) {
                    h.s = remap(h.s, ref.s, t.s);
                    h.l = remap(h.l, ref.l, t.l);
                } else {
                    // Colorize only caps saturation at the tint's and keeps lightness;
                    // ColorizeDarken also caps lightness.
                    h.s = std::min(h.s, t.s);
                    if (mode == ColorizeMode::ColorizeDarken) h.l = std::min(h.l, t.l);
                }
                out = fromHsl(h, std::uint8_t(s[x] >> 24));
            }
            // A single pixel with alpha below 255 clears the opaque flag; an empty source leaves
            // it set.
            if (out.a < 255) opaque = false;
            d[x] = premultiply(out);
        }
    }
    target.setOpaque(opaque);
    target.touch();
}

void mirror(Bitmap& target, const Bitmap& source, int flags) {
    sizeLike(target, source);
    const int w = source.width(), h = source.height();
    for (int y = 0; y < h; ++y) {
        // Flags 3 flips both ways, which is a half-turn rotation.
        const std::uint32_t* s = source.row((flags & MirrorVertical) ? h - 1 - y : y);
        std::uint32_t* d = target.row(y);
        if (flags & MirrorHorizontal)
            std::reverse_copy(s, s + w, d);
        else
            std::copy_n(s, w, d);
    }
    target.setOpaque(source.opaque());
    target.touch();
}

void copyInto(Bitmap& target, const Bitmap& source, int x, int y) {
    // For example, a 10×10 source at (−3, 5) in an 8×8 target gives the area {0, 5, 7, 8}: rows
    // 5..7 take source rows 0..2, starting at source column 3.
    const IntRect area = IntRect{x, y, x + source.width(), y + source.height()}.intersected(
        IntRect{0, 0, target.width(), target.height()});
    for (int row = area.top; row < area.bottom; ++row)
        std::copy_n(source.row(row - y) + (area.left - x), area.width(), target.row(row) + area.left);
    target.touch();
}

void scaleInto(Bitmap& target, const Bitmap& source, const IntRect& dest) {
    const IntRect area = dest.intersected(IntRect{0, 0, target.width(), target.height()});
    // The clipped destination is cleared first, so transparent parts of the scaled source leave 0
    // instead of old pixels.
    for (int row = area.top; row < area.bottom; ++row)
        std::fill_n(target.row(row) + area.left, area.width(), 0u);
    // With canvas scale 1, the device rectangle dest is also the canvas rectangle, while the
    // source rectangle is given in logical units.
    Canvas canvas(target, 1.0f);
    canvas.drawImagePart(source, Rect{0, 0, source.logicalWidth(), source.logicalHeight()},
                         Rect{float(dest.left), float(dest.top), float(dest.right), float(dest.bottom)});
}

} // namespace gui
