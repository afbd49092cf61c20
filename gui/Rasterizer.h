#pragma once
// The toolkit's scanline rasteriser: closed paths in device pixels are filled by the non-zero winding rule
// in one coverage pass over the whole path (so overlapping parts of one path never add up). Each pixel row
// is sampled on 16 sub-scanlines; along each sub-scanline the span ends are exact to 1/256 pixel, so a
// pixel's coverage is its covered area to within 1/16 vertically and 1/256 horizontally. Integer
// arithmetic from the crossings on, so results are the same on every compiler. Thread: any (one
// rasteriser per thread).

#include "gui/Geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace gui {

// sin and cos of an angle in radians by our own polynomial (the C runtime's may differ between systems).
void sinCos(double angle, double& s, double& c) noexcept;

class Rasterizer {
public:
    // Full coverage of one pixel.
    static constexpr int kFull = 16 * 256;

    // Starts a new path clipped to the device rectangle clip.
    void reset(const IntRect& clip);
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    // Closes the current contour (also done by moveTo and render).
    void close();
    void addPolygon(std::span<const Point> points);
    bool empty() const noexcept { return edges_.empty(); }

    // Calls row(y, x0, x1, coverage) for every pixel row that has coverage, with coverage[i] (0..kFull)
    // for the pixel x0 + i, x0 <= x < x1.
    template <class RowFn> void render(RowFn&& row) {
        close();
        if (edges_.empty()) return;
        prepare();
        for (int y = rowBegin_; y < rowEnd_; ++y) {
            int x0 = 0, x1 = 0;
            if (sweepRow(y, x0, x1)) row(y, x0, x1, (const std::int32_t*)coverage_.data());
        }
    }

private:
    struct Edge {
        float x0, y0, x1, y1; // y0 < y1
        float dxdy;
        int dir;
    };
    void prepare();
    bool sweepRow(int y, int& x0, int& x1);
    void addSpan(int a, int b);

    IntRect clip_;
    std::vector<Edge> edges_;
    std::vector<std::uint32_t> order_;
    std::vector<std::uint32_t> active_;
    std::vector<std::int32_t> area_, cover_, coverage_;
    struct Crossing {
        int x;
        int dir;
    };
    std::vector<Crossing> crossings_;
    std::size_t next_ = 0;
    int rowBegin_ = 0, rowEnd_ = 0;
    int spanMin_ = 0, spanMax_ = 0;
    float startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
    bool open_ = false;
    float minY_ = 0, maxY_ = 0;
};

} // namespace gui
