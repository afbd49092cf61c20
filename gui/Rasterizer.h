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

    // Calls row(y, x0, x1, coverage, value) for the pixels x0 <= x < x1 of every row that has coverage: with
    // coverage[i] (0..kFull) for pixel x0 + i, or, where coverage is null, the same value for every pixel
    // of the run (the inside of a shape).
    template <class RowFn> void render(RowFn&& row) {
        close();
        if (edges_.empty()) return;
        prepare();
        for (int y = rowBegin_; y < rowEnd_; ++y) {
            if (!sweepRow(y)) continue;
            for (const Piece& p : pieces_)
                row(y, clip_.left + p.x0, clip_.left + p.x1,
                    p.offset < 0 ? (const std::int32_t*)nullptr : coverage_.data() + p.offset, p.value);
        }
    }

private:
    struct Edge {
        float x0, y0, x1, y1; // y0 < y1
        float dxdy;
        int dir;
    };
    void addEdge(float x0, float y0, float x1, float y1);
    void pushEdge(float x0, float y0, float x1, float y1);
    void prepare();
    bool sweepRow(int y);
    void addSpan(int a, int b);

    IntRect clip_;
    std::vector<Edge> edges_;
    std::vector<std::uint32_t> order_, rowStart_, scratch_;
    std::vector<std::uint32_t> active_;
    std::vector<float> keys_;
    struct KeyedEdge {
        float key;
        std::uint32_t edge;
    };
    std::vector<KeyedEdge> sortScratch_;
    std::vector<std::int32_t> area_, cover_, coverage_;
    // The pixels whose cover or area a span changed; between them coverage is constant.
    std::vector<int> touched_;
    std::vector<std::uint8_t> marked_;
    int touchedMin_ = 0, touchedMax_ = -1;
    void touch(int p) {
        if (marked_[std::size_t(p)]) return;
        marked_[std::size_t(p)] = 1;
        touched_.push_back(p);
        touchedMin_ = std::min(touchedMin_, p);
        touchedMax_ = std::max(touchedMax_, p);
    }
    struct Piece {
        int x0, x1; // relative to the clip's left edge
        int offset; // into coverage_, or -1 for a constant run
        std::int32_t value;
    };
    std::vector<Piece> pieces_;
    struct Crossing {
        int x;
        int dir;
    };
    std::vector<Crossing> crossings_;
    std::size_t next_ = 0;
    int rowBegin_ = 0, rowEnd_ = 0;
    float startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
    bool open_ = false;
    float minY_ = 0, maxY_ = 0;
};

} // namespace gui
