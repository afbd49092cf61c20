/*
 * Turns contours into directed edges and sweeps them row by row into pixel coverage for
 * Rasterizer::render. moveTo, lineTo, close and addPolygon build the edges, and addEdge cuts
 * far-off ones. prepare buckets the edges by first row and sizes the per-pixel buffers. sweepRow
 * activates and retires edges, finds their crossings with 16 sub-scanlines, turns them into spans
 * by winding and folds the spans into pieces of per-pixel or constant coverage. After each row it
 * leaves area_, cover_ and marked_ zeroed for the next; sinCos is a separate trigonometry helper.
 */
#include "gui/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gui {

void sinCos(double angle, double& s, double& c) noexcept {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kHalfPi = kPi / 2;
    // Reduce to [-π/4, π/4] and a quadrant; the series then converges to double precision in 11 terms.
    const double q = std::floor(angle / kHalfPi + 0.5);
    const double r = angle - q * kHalfPi;
    const double r2 = r * r;
    double sr = r, cr = 1.0, ts = r, tc = 1.0;
    for (int k = 1; k <= 10; ++k) {
        ts *= -r2 / double((2 * k) * (2 * k + 1));
        tc *= -r2 / double((2 * k - 1) * (2 * k));
        sr += ts;
        cr += tc;
    }
    // C++ % keeps the sign of q, so a negative q is brought into 0..3: angle −π/2 gives q = −1,
    // quadrant 3, so s = −cr = −1 and c = sr = 0.
    long long quadrant = (long long)q % 4;
    if (quadrant < 0) quadrant += 4;
    switch (quadrant) {
    case 0:
        s = sr, c = cr;
        break;
    case 1:
        s = cr, c = -sr;
        break;
    case 2:
        s = -sr, c = -cr;
        break;
    default:
        s = -cr, c = sr;
        break;
    }
}

void Rasterizer::reset(const IntRect& clip) {
    clip_ = clip;
    edges_.clear();
    open_ = false;
    minY_ = std::numeric_limits<float>::max();
    maxY_ = -std::numeric_limits<float>::max();
}

void Rasterizer::moveTo(float x, float y) {
    close();
    startX_ = lastX_ = x;
    startY_ = lastY_ = y;
    open_ = true;
}

void Rasterizer::lineTo(float x, float y) {
    if (!open_) {
        moveTo(x, y);
        return;
    }
    const float x0 = lastX_, y0 = lastY_;
    lastX_ = x;
    lastY_ = y;
    // The last point still moves on when a coordinate is not finite; only edges touching that
    // point are dropped, so the contour resumes from the next finite segment.
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x) && std::isfinite(y))) return;
    addEdge(x0, y0, x, y);
}

void Rasterizer::addEdge(float x0, float y0, float x1, float y1) {
    if (y0 == y1) return; // horizontal edges cross no sub-scanline
    // Far-off edges are cut to a box well outside any clip, in double: the parts above or below it cross
    // no row of the clip, and the parts left or right of it become vertical edges on its sides, which
    // cover the rows they span exactly as before (everything left of the clip counts fully, everything
    // right of it not at all). Keeps the float arithmetic of the sweep exact enough.
    constexpr double kFar = 1.0e6;
    // Example: (−2e6, 0) to (0, 10) has slope 2e5 and crosses x = −1e6 at y = 5, so it becomes a
    // vertical edge at x = −1e6 for y 0..5 plus the piece (−1e6, 5)–(0, 10).
    if (std::fabs(x0) > kFar || std::fabs(x1) > kFar || std::fabs(y0) > kFar || std::fabs(y1) > kFar) {
        double ax = x0, ay = y0, bx = x1, by = y1;
        if (ay > by) std::swap(ax, bx), std::swap(ay, by);
        if (by <= -kFar || ay >= kFar) return;
        const double slope = (bx - ax) / (by - ay);
        if (ay < -kFar) ax += (-kFar - ay) * slope, ay = -kFar;
        if (by > kFar) bx -= (by - kFar) * slope, by = kFar;
        // Split where the edge crosses x = ±kFar; clamp the pieces.
        double cuts[4] = {ay, by, by, by};
        int count = 1;
        for (double side : {-kFar, kFar})
            if ((ax - side) * (bx - side) < 0) cuts[count++] = ay + (side - ax) / slope;
        cuts[count++] = by;
        // When both sides are crossed the two cuts may be out of order; only the cuts between the
        // two ends are sorted.
        std::sort(cuts + 1, cuts + count - 1);
        // Pieces are computed with ay < by but pushed in the edge's own direction, so their
        // winding sign is kept.
        const bool up = y0 < y1;
        for (int i = 0; i + 1 < count; ++i) {
            const double ya = cuts[i], yb = cuts[i + 1];
            if (!(yb > ya)) continue;
            const double xa = std::clamp(ax + (ya - ay) * slope, -kFar, kFar);
            const double xb = std::clamp(ax + (yb - ay) * slope, -kFar, kFar);
            if (up)
                pushEdge(float(xa), float(ya), float(xb), float(yb));
            else
                pushEdge(float(xb), float(yb), float(xa), float(ya));
        }
        return;
    }
    pushEdge(x0, y0, x1, y1);
}

void Rasterizer::pushEdge(float x0, float y0, float x1, float y1) {
    if (y0 == y1) return;
    Edge e;
    // Stored top to bottom; dir is +1 for an edge drawn towards larger y and −1 otherwise, and
    // sweepRow sums it as the winding.
    if (y0 < y1)
        e = {x0, y0, x1, y1, 0, 1};
    else
        e = {x1, y1, x0, y0, 0, -1};
    e.dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
    minY_ = std::min(minY_, e.y0);
    maxY_ = std::max(maxY_, e.y1);
    edges_.push_back(e);
}

void Rasterizer::close() {
    if (!open_) return;
    // Only a contour whose end differs from its start gets a closing edge; open_ is cleared
    // afterwards because lineTo needs it set.
    if (lastX_ != startX_ || lastY_ != startY_) lineTo(startX_, startY_);
    open_ = false;
}

void Rasterizer::addPolygon(std::span<const Point> points) {
    if (points.size() < 3) return;
    moveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        lineTo(points[i].x, points[i].y);
    close();
}

void Rasterizer::prepare() {
    rowBegin_ = std::max(clip_.top, int(std::floor(minY_)));
    rowEnd_ = std::min(clip_.bottom, int(std::ceil(maxY_)));
    // Edges in order of their first row (a counting sort; rows above the clip count as its first row).
    const int rows = std::max(1, rowEnd_ - rowBegin_ + 1);
    // rows has one bucket past the last swept row: edges starting at or below the clip's bottom
    // land there and are never activated.
    rowStart_.assign(std::size_t(rows) + 1, 0);
    auto firstRow = [&](const Edge& e) {
        const float r = std::floor(e.y0) - float(rowBegin_);
        return r <= 0 ? 0 : r >= float(rows - 1) ? rows - 1 : int(r);
    };
    for (const Edge& e : edges_)
        ++rowStart_[std::size_t(firstRow(e)) + 1];
    // Prefix sums turn counts into starts: rowStart_[r] is the first position in order_ of the
    // edges whose first row is r.
    for (int r = 0; r < rows; ++r)
        rowStart_[std::size_t(r) + 1] += rowStart_[std::size_t(r)];
    order_.resize(edges_.size());
    std::vector<std::uint32_t>& fill = scratch_;
    fill.assign(rowStart_.begin(), rowStart_.end() - 1);
    for (std::uint32_t i = 0; i < edges_.size(); ++i)
        order_[fill[std::size_t(firstRow(edges_[i]))]++] = i;
    // Two extra entries: a span ending at the clip's right edge reaches index width, and addSpan
    // also writes cover_ at ia + 1.
    const std::size_t w = std::size_t(std::max(0, clip_.width())) + 2;
    area_.assign(w, 0);
    cover_.assign(w, 0);
    coverage_.assign(w, 0);
    marked_.assign(w, 0);
    active_.clear();
    next_ = 0;
}

// a and b are positions on one sub-scanline in 1/256 pixel from the clip's left edge. End pixels
// get area, and the pixels between get cover that the running sum in sweepRow spreads. Example: a
// = 300, b = 900 gives area 212 to pixel 1, 256 to pixel 2 through cover and 132 to pixel 3.
void Rasterizer::addSpan(int a, int b) {
    if (b <= a) return;
    const int ia = a >> 8, ib = b >> 8;
    touch(ia);
    if (ia == ib) {
        area_[std::size_t(ia)] += b - a;
    } else {
        area_[std::size_t(ia)] += 256 - (a & 255);
        cover_[std::size_t(ia) + 1] += 256;
        cover_[std::size_t(ib)] -= 256;
        area_[std::size_t(ib)] += b & 255;
        touch(ia + 1);
        touch(ib);
    }
}

bool Rasterizer::sweepRow(int y) {
    const float top = float(y);
    const std::size_t rowEnd = rowStart_[std::size_t(std::min(y - rowBegin_ + 1, int(rowStart_.size()) - 1))];
    const std::size_t before = active_.size();
    while (next_ < rowEnd) {
        const std::uint32_t i = order_[next_++];
        if (edges_[i].y1 > top) active_.push_back(i);
    }
    const std::size_t added = active_.size() - before;
    std::size_t kept = 0;
    for (std::uint32_t i : active_)
        if (edges_[i].y1 > top) active_[kept++] = i;
    active_.resize(kept);
    if (active_.empty()) return false;
    // Active edges in order of their x at the middle of the row, so that each sub-scanline's crossings
    // arrive nearly sorted. The order changes little from row to row: insertion sort.
    const float middle = top + 0.5f;
    keys_.resize(active_.size());
    for (std::size_t k = 0; k < active_.size(); ++k) {
        const Edge& e = edges_[active_[k]];
        keys_[k] = e.x0 + (std::clamp(middle, e.y0, e.y1) - e.y0) * e.dxdy;
    }
    // Many newly added edges arrive unordered and would make insertion sort quadratic, so they are
    // sorted fully first.
    if (added > 32) {
        sortScratch_.clear();
        for (std::size_t k = 0; k < active_.size(); ++k)
            sortScratch_.push_back({keys_[k], active_[k]});
        std::sort(sortScratch_.begin(), sortScratch_.end(),
                  [](const KeyedEdge& a, const KeyedEdge& b) { return a.key < b.key; });
        for (std::size_t k = 0; k < active_.size(); ++k) {
            keys_[k] = sortScratch_[k].key;
            active_[k] = sortScratch_[k].edge;
        }
    }
    for (std::size_t k = 1; k < active_.size(); ++k) {
        const float key = keys_[k];
        const std::uint32_t edge = active_[k];
        std::size_t j = k;
        while (j > 0 && keys_[j - 1] > key) {
            keys_[j] = keys_[j - 1];
            active_[j] = active_[j - 1];
            --j;
        }
        keys_[j] = key;
        active_[j] = edge;
    }

    const float left = float(clip_.left), right = float(clip_.right);
    touched_.clear();
    touchedMin_ = std::numeric_limits<int>::max();
    touchedMax_ = -1;
    // Each edge's crossings with the 16 sub-scanlines at top + (s + 0.5) / 16 that lie in y0 <= y < y1;
    // sub-scanline s keeps its crossings in crossings_[s × n ...] (an edge crosses it at most once).
    const std::size_t n = active_.size();
    if (crossings_.size() < 16 * n) crossings_.resize(16 * n);
    std::size_t counts[16] = {};
    for (std::uint32_t i : active_) {
        const Edge& e = edges_[i];
        // Sub-scanlines s0 ≤ s < s1 are those whose sample lies in y0 ≤ y < y1, so a vertex shared
        // by two edges is counted once; y0 = top, y1 = top + 0.5 gives s0 = 0, s1 = 8.
        const int s0 = std::max(0, int(std::ceil((e.y0 - top) * 16.0f - 0.5f)));
        const int s1 = std::min(16, int(std::ceil((e.y1 - top) * 16.0f - 0.5f)));
        if (s0 >= s1) continue;
        const float xFirst = e.x0 + (top + (float(s0) + 0.5f) * (1.0f / 16.0f) - e.y0) * e.dxdy;
        const float xLast = e.x0 + (top + (float(s1 - 1) + 0.5f) * (1.0f / 16.0f) - e.y0) * e.dxdy;
        // Fixed point is used only when both end crossings lie inside the clip, so every crossing
        // between them does too. A width under 30000 keeps x × 65536 below 2^31 (about 1.97e9),
        // and the slope bound keeps the step in range.
        if (std::min(xFirst, xLast) >= left && std::max(xFirst, xLast) <= right &&
            std::fabs(e.dxdy) < 1.0e4f && right - left < 30000.0f) {
            // Inside the clip: step along the edge in 16.16 fixed point.
            std::int32_t x = std::int32_t((xFirst - left) * 65536.0f);
            // dxdy / 16 per sub-scanline in 16.16 is dxdy × 4096; (x + 128) >> 8 then rounds to
            // 1/256 pixel.
            const std::int32_t step = std::int32_t(e.dxdy * 4096.0f);
            for (int s = s0; s < s1; ++s, x += step)
                crossings_[std::size_t(s) * n + counts[s]++] = {std::max(0, (x + 128) >> 8), e.dir};
        } else {
            for (int s = s0; s < s1; ++s) {
                const float sy = top + (float(s) + 0.5f) * (1.0f / 16.0f);
                // Crossings outside the clip are clamped to its sides, so a span from the left
                // starts at the clip's left edge and anything right of it covers nothing drawn.
                const float x = std::clamp(e.x0 + (sy - e.y0) * e.dxdy, left, right);
                crossings_[std::size_t(s) * n + counts[s]++] = {int((x - left) * 256.0f + 0.5f), e.dir};
            }
        }
    }
    for (int s = 0; s < 16; ++s) {
        const std::size_t count = counts[s];
        if (count < 2) continue;
        Crossing* crossings = crossings_.data() + std::size_t(s) * n;
        std::size_t moves = 0;
        // Insertion sort with a budget of 4 × count moves; past it, std::sort finishes the partly
        // sorted run.
        for (std::size_t i = 1; i < count && moves <= 4 * count; ++i) {
            const Crossing c = crossings[i];
            std::size_t j = i;
            while (j > 0 && crossings[j - 1].x > c.x) {
                crossings[j] = crossings[j - 1];
                --j;
                ++moves;
            }
            crossings[j] = c;
        }
        if (moves > 4 * count) // far from the expected order: sort properly
            std::sort(crossings, crossings + count,
                      [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        // Non-zero rule: +1 at 10, +1 at 20, −1 at 30, −1 at 40 gives winding 1, 2, 1, 0 and one
        // span 10..40, so the overlap counts once.
        int winding = 0, start = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const Crossing& c = crossings[k];
            const int before = winding;
            winding += c.dir;
            if (before == 0 && winding != 0)
                start = c.x;
            else if (before != 0 && winding == 0)
                addSpan(start, c.x);
        }
    }
    const int width = clip_.width();
    if (touched_.empty()) return false;
    pieces_.clear();
    std::int32_t running = 0;
    int used = 0;
    // Touched pixels at index width lie outside the clip and are not emitted.
    const int lo = touchedMin_, hi = std::min(touchedMax_, width - 1);
    if (touched_.size() * 8 > std::size_t(touchedMax_ - touchedMin_ + 1)) {
        // Dense: one pass over the touched range.
        for (int t : touched_)
            marked_[std::size_t(t)] = 0;
        for (int p = lo; p <= hi; ++p) {
            running += cover_[std::size_t(p)];
            coverage_[std::size_t(used++)] = std::min(kFull, running + area_[std::size_t(p)]);
        }
        // Only touched pixels can be non-zero, so clearing them leaves the buffers zero for the
        // next row.
        for (int t : touched_)
            cover_[std::size_t(t)] = area_[std::size_t(t)] = 0;
        if (hi >= lo) pieces_.push_back({lo, hi + 1, 0, 0});
        return !pieces_.empty();
    }
    // Sparse: between the touched pixels coverage is constant.
    std::sort(touched_.begin(), touched_.end());
    int previous = -1;
    for (const int t : touched_) {
        marked_[std::size_t(t)] = 0;
        const int runEnd = std::min(t, width);
        // A constant run lies between two touched pixels and stops at the clip edge; zero coverage
        // gives no piece.
        if (previous >= 0 && runEnd > previous + 1 && running > 0)
            pieces_.push_back({previous + 1, runEnd, -1, std::min(kFull, running)});
        if (t >= width) {
            cover_[std::size_t(t)] = area_[std::size_t(t)] = 0;
            previous = t;
            continue;
        }
        running += cover_[std::size_t(t)];
        const std::int32_t value = std::min(kFull, running + area_[std::size_t(t)]);
        cover_[std::size_t(t)] = area_[std::size_t(t)] = 0;
        // Adjacent touched pixels extend one per-pixel piece; a constant run is never extended.
        if (!pieces_.empty() && pieces_.back().offset >= 0 && pieces_.back().x1 == t) {
            ++pieces_.back().x1;
        } else {
            pieces_.push_back({t, t + 1, used, 0});
        }
        coverage_[std::size_t(used++)] = value;
        previous = t;
    }
    return !pieces_.empty();
}

} // namespace gui
