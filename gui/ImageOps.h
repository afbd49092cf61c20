#pragma once
// Image operations: tinting in four modes, mirroring, copying and scaling into another bitmap. Targets are
// resized to fit and take the source's resolution factor. Thread: the editor thread (no shared state).

#include "gui/Bitmap.h"

namespace gui {

// How tint() recolours (hue 0..360, saturation and lightness 0..255, standard HSL):
// Colorize (0): the tint's hue, saturation min(source, tint), lightness kept;
// ColorizeDarken (1): as Colorize, and lightness min(source, tint);
// Multiply (2): every channel, alpha included, source × tint / 255;
// Remap (3): the tint's hue; saturation and lightness re-mapped so the reference colour's become the tint's
// and the ranges below and above stretch linearly.
enum class ColorizeMode { Colorize = 0, ColorizeDarken = 1, Multiply = 2, Remap = 3 };

// A tinted copy of source in target (same size, premultiplied, source alpha kept except in Multiply).
void tint(Bitmap& target, const Bitmap& source, Color colour, ColorizeMode mode, Color reference = {});

// Mirror flags: bit 0 flips left-right, bit 1 flips top-bottom.
enum MirrorFlags { MirrorHorizontal = 1, MirrorVertical = 2 };
void mirror(Bitmap& target, const Bitmap& source, int flags);

// Copies the source pixels (replacing, not blending) with their top-left corner at device pixel (x, y) of
// target, cut to the target.
void copyInto(Bitmap& target, const Bitmap& source, int x, int y);
// Replaces the device rectangle dest of target with source scaled to it (bilinear filtering).
void scaleInto(Bitmap& target, const Bitmap& source, const IntRect& dest);

// HSL of a colour channel triple: hue 0..360, saturation and lightness 0..255 (floats).
struct Hsl {
    float h = 0, s = 0, l = 0;
};
Hsl toHsl(int r, int g, int b);
Color fromHsl(const Hsl& hsl, std::uint8_t alpha = 255);

} // namespace gui
