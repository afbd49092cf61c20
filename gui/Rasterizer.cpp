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
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x) && std::isfinite(y))) return;
    if (y0 == y) return; // horizontal edges cross no sub-scanline
    // Far-off coordinates are pulled in (the crossing is clamped to the clip anyway); keeps floats sane.
    constexpr float kFar = 1.0e7f;
    Edge e;
    if (y0 < y)
        e = {x0, y0, x, y, 0, 1};
    else
        e = {x, y, x0, y0, 0, -1};
    e.dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
    if (std::fabs(e.x0) > kFar || std::fabs(e.x1) > kFar || std::fabs(e.y0) > kFar || std::fabs(e.y1) > kFar)
        return;
    minY_ = std::min(minY_, e.y0);
    maxY_ = std::max(maxY_, e.y1);
    edges_.push_back(e);
}

void Rasterizer::close() {
    if (!open_) return;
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
    order_.resize(edges_.size());
    for (std::uint32_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
    std::sort(order_.begin(), order_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return edges_[a].y0 < edges_[b].y0; });
    const std::size_t w = std::size_t(std::max(0, clip_.width())) + 2;
    area_.assign(w, 0);
    cover_.assign(w, 0);
    coverage_.assign(w, 0);
    active_.clear();
    next_ = 0;
    // Edges ending above the first row never matter.
    while (next_ < order_.size() && edges_[order_[next_]].y0 < float(rowBegin_)) {
        if (edges_[order_[next_]].y1 > float(rowBegin_)) active_.push_back(order_[next_]);
        ++next_;
    }
}

void Rasterizer::addSpan(int a, int b) {
    if (b <= a) return;
    const int ia = a >> 8, ib = b >> 8;
    if (ia == ib) {
        area_[std::size_t(ia)] += b - a;
    } else {
        area_[std::size_t(ia)] += 256 - (a & 255);
        cover_[std::size_t(ia) + 1] += 256;
        cover_[std::size_t(ib)] -= 256;
        area_[std::size_t(ib)] += b & 255;
    }
    spanMin_ = std::min(spanMin_, a);
    spanMax_ = std::max(spanMax_, b);
}

bool Rasterizer::sweepRow(int y, int& x0, int& x1) {
    const float top = float(y), bottom = float(y + 1);
    while (next_ < order_.size() && edges_[order_[next_]].y0 < bottom)
        active_.push_back(order_[next_++]);
    active_.erase(
        std::remove_if(active_.begin(), active_.end(), [&](std::uint32_t i) { return edges_[i].y1 <= top; }),
        active_.end());
    if (active_.empty()) return false;

    const float left = float(clip_.left), right = float(clip_.right);
    const int width = clip_.width();
    spanMin_ = std::numeric_limits<int>::max();
    spanMax_ = std::numeric_limits<int>::min();
    for (int s = 0; s < 16; ++s) {
        const float sy = top + (float(s) + 0.5f) * (1.0f / 16.0f);
        crossings_.clear();
        for (std::uint32_t i : active_) {
            const Edge& e = edges_[i];
            if (!(e.y0 <= sy && sy < e.y1)) continue;
            float x = e.x0 + (sy - e.y0) * e.dxdy;
            x = std::clamp(x, left, right);
            crossings_.push_back({int((x - left) * 256.0f + 0.5f), e.dir});
        }
        if (crossings_.size() < 2) continue;
        // Insertion sort: the lists are short and nearly sorted.
        for (std::size_t i = 1; i < crossings_.size(); ++i) {
            const Crossing c = crossings_[i];
            std::size_t j = i;
            while (j > 0 && crossings_[j - 1].x > c.x) {
                crossings_[j] = crossings_[j - 1];
                --j;
            }
            crossings_[j] = c;
        }
        int winding = 0, start = 0;
        for (const Crossing& c : crossings_) {
            const int before = winding;
            winding += c.dir;
            if (before == 0 && winding != 0)
                start = c.x;
            else if (before != 0 && winding == 0)
                addSpan(start, c.x);
        }
    }
    if (spanMin_ >= spanMax_) return false;
    const int pa = spanMin_ >> 8;
    const int pb = std::min(width - 1, (spanMax_ - 1) >> 8);
    std::int32_t running = 0;
    for (int p = pa; p <= pb; ++p) {
        running += cover_[std::size_t(p)];
        coverage_[std::size_t(p - pa)] = std::min(kFull, running + area_[std::size_t(p)]);
    }
    const int clearEnd = std::min(width + 1, pb + 2);
    for (int p = pa; p <= clearEnd; ++p)
        area_[std::size_t(p)] = cover_[std::size_t(p)] = 0;
    x0 = clip_.left + pa;
    x1 = clip_.left + pb + 1;
    return pb >= pa;
}

} // namespace gui
