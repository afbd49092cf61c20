#pragma once
// The drawing interface of a target. Every coordinate is logical (after the canvas translation) and
// clipped to the current clip rectangle; every operation takes an opacity 0..255 that multiplies the
// colours' alphas and the canvas alpha. Colours are composited premultiplied, source-over, with
// anti-aliasing by exact area coverage. Thread: the editor thread (or whichever thread owns the target).

#include "gui/Geometry.h"

#include <memory>
#include <span>
#include <vector>

namespace gui {

class Bitmap;
class Gradient;
class Text;

class Canvas {
public:
    // Draws into bitmap (device pixels) with the given backing scale: logical × scale = device.
    Canvas(Bitmap& target, float scale);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    float scale() const noexcept;
    Bitmap& target() noexcept;

    // Translation of the logical origin.
    void translate(float dx, float dy);
    Point origin() const noexcept;
    void setOrigin(Point origin);

    // Clip stack; pushClip intersects with the current clip (rectangle in current coordinates).
    void pushClip(const Rect& rect);
    void popClip();
    // The current clip in current (translated) logical coordinates.
    Rect clip() const;

    // Canvas alpha 0..255, multiplied into every operation's opacity.
    int alpha() const noexcept;
    void setAlpha(int alpha);

    void fillRect(const Rect& rect, Color colour, int opacity = 255);
    // A rectangle's outline of the given width, drawn inside the rectangle.
    void strokeRect(const Rect& rect, Color colour, float width, int opacity = 255);
    // Axis-parallel lines: vertical from y0 to y1 covering x .. x + width, horizontal from x0 to x1 covering
    // y .. y + width (so a line at a snapped coordinate with a one-device-pixel width is crisp).
    void verticalLine(float x, float y0, float y1, Color colour, float width, int opacity = 255);
    void horizontalLine(float x0, float x1, float y, Color colour, float width, int opacity = 255);
    // A polyline with clean joins (one coverage pass over the whole path: no beads at the joints).
    void strokePolyline(std::span<const Point> points, Color colour, float width, int opacity = 255);
    // The region between the polyline and the horizontal baseline y (or the bottom of the clip when
    // baseline is NaN), filled with a colour or a vertical gradient, with an optional outline.
    void fillRegion(std::span<const Point> polyline, float baseline, Color fill, int opacity = 255);
    // A gradient fill runs vertically: position 0 at the polyline's highest point, 1 at the baseline.
    void fillRegion(std::span<const Point> polyline, float baseline, const Gradient& fill, int opacity = 255);
    // The same, then the polyline stroked with line colour and width (none when the width is 0).
    void fillRegion(std::span<const Point> polyline, float baseline, Color fill, Color line, float lineWidth,
                    int opacity = 255);
    void fillRegion(std::span<const Point> polyline, float baseline, const Gradient& fill, Color line,
                    float lineWidth, int opacity = 255);
    // Gradient positions 0..1 run across the rectangle's width (horizontal) or height (vertical).
    void fillGradient(const Rect& rect, const Gradient& gradient, Orientation direction, int opacity = 255);
    // Filled and stroked ellipses and rounded rectangles (handles, buttons, icons); strokes lie inside the
    // bounds.
    void fillEllipse(const Rect& bounds, Color colour, int opacity = 255);
    void strokeEllipse(const Rect& bounds, Color colour, float width, int opacity = 255);
    void fillRoundedRect(const Rect& rect, float radius, Color colour, int opacity = 255);
    void strokeRoundedRect(const Rect& rect, float radius, Color colour, float width, int opacity = 255);
    // A closed polygon filled with the non-zero rule.
    void fillPolygon(std::span<const Point> points, Color colour, int opacity = 255);

    // Images: the whole bitmap into dest (its logical size is pixels / resolution factor), or a part
    // (source rectangle in the bitmap's logical coordinates), scaled with filtering.
    void drawImage(const Bitmap& image, const Rect& dest, int opacity = 255);
    void drawImagePart(const Bitmap& image, const Rect& source, const Rect& dest, int opacity = 255);

    // A bitmap already in device pixels (text renderings), unscaled, its top-left corner at the device pixel
    // nearest to position.
    void drawDeviceImage(const Bitmap& image, Point position, int opacity = 255);

    void drawText(Text& text, Point position, int opacity = 255);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace gui
