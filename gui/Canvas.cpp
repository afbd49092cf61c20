/*
 * Implements Canvas drawing onto a Bitmap of 32-bit premultiplied pixels whose top byte is alpha.
 * State holds the logical-to-device mapping ((x + origin) × scale), a stack of clip entries whose
 * bottom entry covers the whole bitmap, the canvas alpha, a Rasterizer and scratch point buffers
 * reused between calls. Axis-aligned rectangles, gradients and images are written pixel by pixel
 * with exact edge coverage. Strokes, regions, ellipses, rounded rectangles and polygons are
 * instead built as device-space polygons for the Rasterizer. Those shapes need a fixed order:
 * begin() with the current device clip, one or more addPolygon calls, then paint() or paintRows(),
 * which composite each covered span source-over.
 */
#include "gui/Canvas.h"

#include "gui/Bitmap.h"
#include "gui/Gradient.h"
#include "gui/Pixels.h"
#include "gui/Rasterizer.h"
#include "gui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gui {

using namespace pixels;

namespace {

// One clip level. The logical rectangle is kept unrounded for clip(), while the device rectangle,
// rounded to pixel boundaries, is what drawing actually cuts to; both are already intersected with
// the level below.
struct ClipEntry {
    Rect logical; // absolute logical coordinates (before translation)
    IntRect device;
};

// Device edge from a logical one: nearest pixel boundary.
int deviceEdge(float v) {
    // floor(v + 0.5) rounds half up: 2.5 gives 3, 2.49 gives 2 and -0.5 gives 0.
    const float d = std::floor(v + 0.5f);
    // The clamp keeps huge logical values from overflowing the int conversion.
    return int(std::clamp(d, -1.0e8f, 1.0e8f));
}

// Coverage (0..256) of pixel [p, p + 1) by the interval [a, b).
inline std::uint32_t coverage256(int p, float a, float b) {
    // The overlap of the interval with the pixel, rounded to 1/256 steps. For p = 3, a = 3.25 and
    // b = 10, lo is 3.25 and hi is 4, so the result is 0.75 × 256 = 192.
    const float lo = std::max(a, float(p)), hi = std::min(b, float(p + 1));
    if (hi <= lo) return 0;
    return std::uint32_t((hi - lo) * 256.0f + 0.5f);
}

// A float rectangle in device pixels cut to a clip; gives the pixel range and the edge coverages.
struct DeviceSpan {
    float a = 0, b = 0;
    int p0 = 0, p1 = 0; // pixels p0 <= p < p1
    // Cuts [from, to) to the clip range and returns false when nothing remains. For from 2.3, to
    // 5.6 and a wide clip, p0 = 2 and p1 = 6, with cov(2) = 179 and cov(5) = 154.
    bool set(float from, float to, int clipFrom, int clipTo) {
        a = std::max(from, float(clipFrom));
        b = std::min(to, float(clipTo));
        // Written as !(b > a) so that a NaN edge also yields an empty span.
        if (!(b > a)) return false;
        p0 = int(std::floor(a));
        p1 = int(std::ceil(b));
        return p1 > p0;
    }
    std::uint32_t cov(int p) const { return coverage256(p, a, b); }
};

// A run of pixels under one premultiplied colour: src + d × (255 - src alpha) / 255 per channel.
void blendRun(std::uint32_t* d, int n, std::uint32_t src) {
    int i = 0;
    // An opaque source replaces the destination outright, four pixels per SSE2 store where
    // available and the rest one by one.
    if ((src >> 24) == 255) {
#if defined(__SSE2__)
        const __m128i v = _mm_set1_epi32(int(src));
        for (; i + 4 <= n; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
#endif
        for (; i < n; ++i)
            d[i] = src;
        return;
    }
    // A zero premultiplied source, with every channel zero, leaves the destination unchanged.
    if (src == 0) return;
    const std::uint32_t inv = 255 - (src >> 24);
    // Runs shorter than one vector go straight to the scalar loop; without SSE2, the loop at the
    // end handles the whole run.
    if (n < 4) {
        for (; i < n; ++i)
            d[i] = src + scale255(d[i], inv);
        return;
    }
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: the same integer arithmetic as scale255.
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(short(inv));
    const __m128i round = _mm_set1_epi16(128);
    const __m128i source = _mm_set1_epi32(int(src));
    // Each 16-bit lane holds one channel. x × inv + 128, plus its own high byte, shifted down
    // eight bits, divides by 255 with rounding.
    auto scale = [&](__m128i x) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, factor), round);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // Unpacking against zero widens the bytes of the low and the high two pixels into 16-bit
        // lanes.
        const __m128i lo = scale(_mm_unpacklo_epi8(p, zero)), hi = scale(_mm_unpackhi_epi8(p, zero));
        // Packs back to bytes with unsigned saturation, then adds the source bytewise. With a
        // premultiplied source each channel's sum stays within 255, so the wrapping byte add does
        // not carry.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi8(_mm_packus_epi16(lo, hi), source));
    }
#endif
    for (; i < n; ++i)
        d[i] = src + scale255(d[i], inv);
}

} // namespace

// Holds the target reference, the logical-to-device mapping, the clip stack and the canvas alpha,
// plus the Rasterizer and scratch vectors that drawing calls clear and refill.
struct Canvas::State {
    Bitmap& target;
    float scale;
    Point origin{0, 0};
    // Never empty: the constructor pushes the full-bitmap entry and popClip refuses to remove it,
    // so clips.back() is always valid.
    std::vector<ClipEntry> clips;
    int alpha = 255;
    Rasterizer raster;
    // path, side and lineColours are scratch storage. A drawing call clears whichever it uses, so
    // their contents carry no meaning between calls.
    std::vector<Point> path;
    std::vector<Point> side;
    std::vector<std::uint32_t> lineColours;

    // A zero, negative or NaN scale falls back to 1, which keeps 1 / scale finite.
    State(Bitmap& t, float s) : target(t), scale(s > 0 ? s : 1.0f) {
        const float inv = 1.0f / scale;
        // The base clip is the whole bitmap. For example, 200 × 100 device pixels at scale 2 give
        // a logical 100 × 50 rectangle.
        clips.push_back({Rect{0, 0, float(t.width()) * inv, float(t.height()) * inv},
                         IntRect{0, 0, t.width(), t.height()}});
    }

    const IntRect& deviceClip() const { return clips.back().device; }
    // Logical to device: the translation is added first and then the sum is scaled, so origin is
    // in logical units.
    float dx(float x) const { return (x + origin.x) * scale; }
    float dy(float y) const { return (y + origin.y) * scale; }
    // Clamps the operation's opacity to 0..255 and combines it with the canvas alpha through
    // mul255. A result of 0 makes most callers return early.
    int opacity(int op) const {
        op = std::clamp(op, 0, 255);
        return int(mul255(std::uint32_t(op), std::uint32_t(alpha)));
    }

    // Fills the rasteriser's path with a premultiplied colour, or with one colour per device row.
    static void paintPixels(std::uint32_t* d, int n, const std::int32_t* cov, std::int32_t value,
                            std::uint32_t src) {
        // A null coverage array means the whole run shares value. Full coverage goes to blendRun
        // unchanged; partial coverage scales the source first, with value shifted down four bits
        // for scale256.
        if (!cov) {
            if (value >= Rasterizer::kFull)
                blendRun(d, n, src);
            else
                blendRun(d, n, scale256(src, std::uint32_t(value) >> 4));
            return;
        }
        // Only an opaque source at full coverage may overwrite a pixel; anything else is
        // composited with over.
        const bool solid = (src >> 24) == 255;
        for (int i = 0; i < n; ++i) {
            const std::int32_t c = cov[i];
            if (c <= 0) continue;
            if (c >= Rasterizer::kFull && solid)
                d[i] = src;
            else
                d[i] = over(d[i], scale256(src, std::uint32_t(c) >> 4));
        }
    }
    // Composites the rasterised path with one colour. It must follow begin() and the addPolygon
    // calls for the current shape.
    void paint(std::uint32_t src) {
        Bitmap& bmp = target;
        raster.render([&](int y, int x0, int x1, const std::int32_t* cov, std::int32_t value) {
            paintPixels(bmp.row(y) + x0, x1 - x0, cov, value, src);
        });
        bmp.touch();
    }
    // Works like paint, but each colour comes from rows, indexed by device row minus rowOffset.
    void paintRows(int rowOffset, const std::vector<std::uint32_t>& rows) {
        Bitmap& bmp = target;
        raster.render([&](int y, int x0, int x1, const std::int32_t* cov, std::int32_t value) {
            // Rows outside the table take its nearest end entry, so the table need only cover the
            // clip's rows. The caller checks that the table is not empty before calling.
            const int r = std::clamp(y - rowOffset, 0, int(rows.size()) - 1);
            paintPixels(bmp.row(y) + x0, x1 - x0, cov, value, rows[std::size_t(r)]);
        });
        bmp.touch();
    }

    // Each shape calls this before adding polygons, which hands the rasterizer the current device
    // clip.
    void begin() { raster.reset(deviceClip()); }
    // Adds a polygon given in logical coordinates.
    void addLogicalPolygon(std::span<const Point> pts, bool reverse = false) {
        path.clear();
        for (const Point& p : pts)
            if (std::isfinite(p.x) && std::isfinite(p.y)) path.push_back({dx(p.x), dy(p.y)});
        // Reversing flips the winding. Under the non-zero rule an inner contour then cancels the
        // outer one and leaves a hole, which strokeRect relies on.
        if (reverse) std::reverse(path.begin(), path.end());
        raster.addPolygon(path);
    }
    void addStroke(std::span<const Point> logical, float width);
    // The polygon between a polyline and a baseline (points that are not finite left out).
    void addRegion(std::span<const Point> polyline, float base) {
        path.clear();
        for (const Point& p : polyline)
            if (std::isfinite(p.x) && std::isfinite(p.y)) path.push_back({dx(p.x), dy(p.y)});
        // Fewer than two finite points, or a non-finite baseline, adds nothing.
        if (path.size() < 2 || !std::isfinite(base)) return;
        const float first = path.front().x, last = path.back().x;
        // Closes the shape straight down from the last point to the baseline, across to the first
        // point's x, and implicitly back up to the first point.
        path.push_back({last, dy(base)});
        path.push_back({first, dy(base)});
        raster.addPolygon(path);
    }
    void strokeSide(const std::vector<Point>& pts, float hw);
};

namespace {

// Appends the arc from unit vector u to unit vector v (the shorter way, or a half turn toward turn's
// side) around centre c with radius r, excluding both ends, subdivided until the chord is within 0.1 px.
void appendArc(std::vector<Point>& out, Point c, float r, Point u, Point v, int depth = 0) {
    // m is the sum of the two unit vectors. Its direction bisects the arc, and its length is twice
    // the cosine of half the angle.
    float mx = u.x + v.x, my = u.y + v.y;
    // For r = 10 and a quarter turn, |u + v| ≈ 1.414, so the sagitta is 10 × (1 − 0.707) ≈ 2.93 px
    // and the arc splits further.
    const float len = std::sqrt(mx * mx + my * my);
    // |u + v| / 2 is the cosine of half the angle; the chord's sagitta is r × (1 - cos(θ / 2)).
    if (depth > 0 && r * (1.0f - len * 0.5f) <= 0.1f) return;
    // Depth 0 always splits once, so every arc adds at least its midpoint. The depth cap bounds
    // one arc at 2^13 − 1 points.
    if (depth > 12) return;
    Point m;
    // When u and v are nearly opposite, their sum has no usable direction. A perpendicular is
    // picked instead, on the side given by the sign of the cross product.
    if (len < 1e-4f) {
        m = {-u.y, u.x}; // a half turn: go through the perpendicular on the left of u
        if (u.x * v.y - u.y * v.x > 0) m = {u.y, -u.x};
    } else {
        m = {mx / len, my / len};
    }
    // Left half, then the midpoint, then the right half keeps the points in order from u to v.
    appendArc(out, c, r, u, m, depth + 1);
    out.push_back({c.x + m.x * r, c.y + m.y * r});
    appendArc(out, c, r, m, v, depth + 1);
}

} // namespace

// One side of the stroke outline of pts (device coordinates): the left offset, with round joins on the
// outer side of each bend and a pass through the joint on the inner side (the overlap this makes is
// harmless under the non-zero rule).
void Canvas::State::strokeSide(const std::vector<Point>& pts, float hw) {
    // Appends to side without clearing it, so addStroke can add the second side after the first.
    const std::size_t n = pts.size();
    // Returns the unit left normal of segment i and, through length, the segment's length.
    // addStroke drops coincident consecutive points, so length is not zero.
    auto normal = [&](std::size_t i, float& length) {
        const float ex = pts[i + 1].x - pts[i].x, ey = pts[i + 1].y - pts[i].y;
        length = std::sqrt(ex * ex + ey * ey);
        return Point{-ey / length, ex / length};
    };
    float lengthA = 0, lengthB = 0;
    Point na = normal(0, lengthA);
    // The outline starts at the first point pushed out by the first segment's normal. Together
    // with the reverse pass, this gives flat ends across each end point.
    side.push_back({pts[0].x + na.x * hw, pts[0].y + na.y * hw});
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const Point nb = normal(j, lengthB);
        const Point p = pts[j];
        // Direction of travel is the normal turned back; cross of the directions equals cross of normals.
        const float cross = na.x * nb.y - na.y * nb.x;
        const float dot = na.x * nb.x + na.y * nb.y;
        // cos and sin of half the turn.
        const float c = std::sqrt(std::max(0.0f, (1.0f + dot) * 0.5f));
        const float sn = std::sqrt(std::max(0.0f, (1.0f - dot) * 0.5f));
        // outer means the bend opens a gap between the two offset lines on this side. A path
        // doubling straight back (cross 0, dot negative) is treated as outer too.
        const bool outer = cross < 0 || (cross == 0 && dot < 0);
        if (c > 1e-3f) {
            // The miter point: where the two offset lines meet.
            const float k = hw / (2.0f * c * c);
            const Point miter{p.x + (na.x + nb.x) * k, p.y + (na.y + nb.y) * k};
            // Outer side: a miter that stays within 0.1 px of the round join; inner side: the meeting point,
            // when it lies within the nearer half of both segments (so that the inner points of neighbouring
            // joints never pass each other, which would fold the outline and open a hole).
            if (outer ? hw * (1.0f / c - 1.0f) <= 0.1f : hw * sn <= 0.5f * c * std::min(lengthA, lengthB)) {
                side.push_back(miter);
                na = nb;
                lengthA = lengthB;
                continue;
            }
        }
        // Otherwise this emits the offset of the incoming segment's end, then the join, then the
        // offset of the outgoing segment's start.
        side.push_back({p.x + na.x * hw, p.y + na.y * hw});
        if (outer)
            appendArc(side, p, hw, na, nb); // round join
        else if (cross > 0)
            side.push_back(
                p); // through the joint: the overlap this makes is harmless under the non-zero rule
        side.push_back({p.x + nb.x * hw, p.y + nb.y * hw});
        na = nb;
        lengthA = lengthB;
    }
    // Ends at the last point pushed out by the last segment's normal.
    side.push_back({pts[n - 1].x + na.x * hw, pts[n - 1].y + na.y * hw});
}

void Canvas::State::addStroke(std::span<const Point> logical, float width) {
    // Half the width in device pixels; a zero, negative or NaN width draws nothing.
    const float hw = width * scale * 0.5f;
    if (!(hw > 0) || logical.empty()) return;
    path.clear();
    for (const Point& p : logical) {
        const Point d{dx(p.x), dy(p.y)};
        if (!std::isfinite(d.x) || !std::isfinite(d.y)) continue;
        // Points within 1e-4 device pixels of the previous one are dropped, so no segment has zero
        // length for the normal computation to divide by.
        if (!path.empty() && std::fabs(path.back().x - d.x) < 1e-4f && std::fabs(path.back().y - d.y) < 1e-4f)
            continue;
        path.push_back(d);
    }
    if (path.size() < 2) return;
    // Traces the left side forward, then the left side of the reversed path, which is the right
    // side walked back. Together they form one closed outline, added as a single polygon.
    side.clear();
    strokeSide(path, hw);
    std::reverse(path.begin(), path.end());
    strokeSide(path, hw);
    raster.addPolygon(side);
}

Canvas::Canvas(Bitmap& target, float scale) : state_(std::make_unique<State>(target, scale)) {}
Canvas::~Canvas() = default;

float Canvas::scale() const noexcept {
    return state_->scale;
}
Bitmap& Canvas::target() noexcept {
    return state_->target;
}

// Translations accumulate in logical units; setOrigin replaces the total.
void Canvas::translate(float dx, float dy) {
    state_->origin.x += dx;
    state_->origin.y += dy;
}
Point Canvas::origin() const noexcept {
    return state_->origin;
}
void Canvas::setOrigin(Point origin) {
    state_->origin = origin;
}

void Canvas::pushClip(const Rect& rect) {
    State& s = *state_;
    // Converts to absolute logical coordinates so the entry stays valid after later translations.
    const Rect abs = rect.translated(s.origin.x, s.origin.y);
    const Rect logical = abs.intersected(s.clips.back().logical);
    // Each edge rounds to the nearest device pixel boundary. For example, left 10.3 at scale 2 is
    // 20.6, so the clip starts at pixel 21.
    IntRect dev{deviceEdge(abs.left * s.scale), deviceEdge(abs.top * s.scale),
                deviceEdge(abs.right * s.scale), deviceEdge(abs.bottom * s.scale)};
    // Intersecting with the parent keeps a nested clip within its enclosing clip.
    dev = dev.intersected(s.clips.back().device);
    s.clips.push_back({logical, dev});
}

void Canvas::popClip() {
    // The base full-bitmap entry is never popped, so an unmatched popClip is ignored.
    if (state_->clips.size() > 1) state_->clips.pop_back();
}

Rect Canvas::clip() const {
    const State& s = *state_;
    return s.clips.back().logical.translated(-s.origin.x, -s.origin.y);
}

int Canvas::alpha() const noexcept {
    return state_->alpha;
}
void Canvas::setAlpha(int alpha) {
    state_->alpha = std::clamp(alpha, 0, 255);
}

void Canvas::fillRect(const Rect& rect, Color colour, int opacity) {
    State& s = *state_;
    // The colour is premultiplied with the combined opacity; a zero result means nothing is
    // visible.
    const std::uint32_t src = premultiply(colour, s.opacity(opacity));
    if (src == 0) return;
    const IntRect& c = s.deviceClip();
    DeviceSpan sx, sy;
    // Both axes are cut to the device clip, and an empty or NaN extent in either returns.
    if (!sx.set(s.dx(rect.left), s.dx(rect.right), c.left, c.right)) return;
    if (!sy.set(s.dy(rect.top), s.dy(rect.bottom), c.top, c.bottom)) return;
    Bitmap& bmp = s.target;
    // Coverages of the first and last columns. For x from 2.3 to 5.6, cl = 179 and cr = 154, and
    // the full-coverage run is pixels 3 and 4.
    const std::uint32_t cl = sx.cov(sx.p0), cr = sx.cov(sx.p1 - 1);
    int inner0 = sx.p0, inner1 = sx.p1;
    if (cl < 256) ++inner0;
    // When one column holds both edges with partial coverage, inner0 has already reached p1 and
    // the run stays empty; that pixel is blended once, through cl.
    if (cr < 256 && inner1 > inner0) --inner1;
    const std::uint32_t topCover = sy.cov(sy.p0), bottomCover = sy.cov(sy.p1 - 1);
    // Requires at least three rows, so the top and bottom rows are different pixels with at least
    // one row between them.
    if (sx.p1 - sx.p0 == 1 && sy.p1 - sy.p0 > 2) {
        // One column (a vertical line): the rows between the first and the last take the same colour.
        const std::uint32_t colSrc = cl >= 256 ? src : scale256(src, cl);
        const std::size_t stride = std::size_t(bmp.width());
        std::uint32_t* d = bmp.row(sy.p0) + sx.p0;
        *d = over(*d, topCover >= 256 ? colSrc : scale256(colSrc, topCover));
        d += stride;
        for (int y = sy.p0 + 1; y < sy.p1 - 1; ++y, d += stride)
            *d = over(*d, colSrc);
        *d = over(*d, bottomCover >= 256 ? colSrc : scale256(colSrc, bottomCover));
        bmp.touch();
        return;
    }
    for (int y = sy.p0; y < sy.p1; ++y) {
        std::uint32_t* d = bmp.row(y);
        // A single-row rectangle takes topCover, which then already spans both its top and bottom
        // edges.
        const std::uint32_t cy = y == sy.p0 ? topCover : y == sy.p1 - 1 ? bottomCover : 256;
        const std::uint32_t rowSrc = cy >= 256 ? src : scale256(src, cy);
        // Edge pixels get the product of the row's and the column's coverage, applied as two
        // scalings.
        if (cl < 256) d[sx.p0] = over(d[sx.p0], scale256(rowSrc, cl));
        if (inner1 > inner0) blendRun(d + inner0, inner1 - inner0, rowSrc);
        // The second test keeps a one-column rectangle from being blended twice.
        if (cr < 256 && sx.p1 - 1 > sx.p0) d[sx.p1 - 1] = over(d[sx.p1 - 1], scale256(rowSrc, cr));
    }
    bmp.touch();
}

void Canvas::strokeRect(const Rect& rect, Color colour, float width, int opacity) {
    // A non-positive or NaN width, or an empty rectangle, draws nothing.
    if (!(width > 0) || rect.isEmpty()) return;
    State& s = *state_;
    // The width is capped at half the shorter side so the inner rectangle cannot turn inside out.
    // At the cap the inner rectangle is empty and the whole rectangle is filled.
    const float w = std::min(width, std::min(rect.width(), rect.height()) * 0.5f);
    const Rect in{rect.left + w, rect.top + w, rect.right - w, rect.bottom - w};
    s.begin();
    const Point outer[] = {
        {rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}};
    s.addLogicalPolygon(outer);
    if (!in.isEmpty()) {
        const Point inner[] = {
            {in.left, in.top}, {in.right, in.top}, {in.right, in.bottom}, {in.left, in.bottom}};
        // The reversed inner contour cuts the hole, leaving a frame of width w inside rect.
        s.addLogicalPolygon(inner, true);
    }
    s.paint(premultiply(colour, s.opacity(opacity)));
}

void Canvas::verticalLine(float x, float y0, float y1, Color colour, float width, int opacity) {
    // min and max let the endpoints come in either order. The line is the filled rectangle to the
    // right of x, or below y for horizontal lines.
    fillRect(Rect{x, std::min(y0, y1), x + width, std::max(y0, y1)}, colour, opacity);
}

void Canvas::horizontalLine(float x0, float x1, float y, Color colour, float width, int opacity) {
    fillRect(Rect{std::min(x0, x1), y, std::max(x0, x1), y + width}, colour, opacity);
}

void Canvas::strokePolyline(std::span<const Point> points, Color colour, float width, int opacity) {
    State& s = *state_;
    const std::uint32_t src = premultiply(colour, s.opacity(opacity));
    if (src == 0) return;
    // The whole path becomes one polygon, so overlapping segments and joints are covered once
    // rather than blended twice.
    s.begin();
    s.addStroke(points, width);
    s.paint(src);
}

namespace {

float regionBase(const Canvas& canvas, float baseline) {
    // NaN selects the bottom of the current clip, in the caller's coordinates.
    return std::isnan(baseline) ? canvas.clip().bottom : baseline;
}

} // namespace

void Canvas::fillRegion(std::span<const Point> polyline, float baseline, Color fill, int opacity) {
    State& s = *state_;
    const std::uint32_t src = premultiply(fill, s.opacity(opacity));
    // The size test counts raw points; addRegion checks again after non-finite points are dropped.
    if (src == 0 || polyline.size() < 2) return;
    const float base = regionBase(*this, baseline);
    s.begin();
    s.addRegion(polyline, base);
    s.paint(src);
}

void Canvas::fillRegion(std::span<const Point> polyline, float baseline, const Gradient& fill, int opacity) {
    State& s = *state_;
    const int op = s.opacity(opacity);
    if (op == 0 || polyline.size() < 2 || fill.stopCount() == 0) return;
    const float base = regionBase(*this, baseline);
    float top = base;
    // The top is the smallest y among points with a finite x, starting from the baseline. A
    // polyline lying wholly below the baseline therefore gives span 0, and every row takes
    // position 0.
    for (const Point& p : polyline)
        if (std::isfinite(p.x) && p.y < top) top = p.y;
    s.begin();
    s.addRegion(polyline, base);
    // One colour per device row: position 0 at the region's top, 1 at the baseline.
    const IntRect& c = s.deviceClip();
    s.lineColours.clear();
    const float span = base - top;
    for (int y = c.top; y < c.bottom; ++y) {
        // Maps the row centre back to logical units. With scale 1, origin 0, top 10 and baseline
        // 50, device row 29 gives ly 29.5 and t = 19.5 / 40 ≈ 0.49.
        const float ly = (float(y) + 0.5f) / s.scale - s.origin.y;
        const float t = span != 0 ? (ly - top) / span : 0.0f;
        s.lineColours.push_back(premultiply(fill.colorAt(t).toColor(), op));
    }
    // An empty clip gives no rows, and paintRows needs at least one.
    if (s.lineColours.empty()) return;
    s.paintRows(c.top, s.lineColours);
}

void Canvas::fillRegion(std::span<const Point> polyline, float baseline, Color fill, Color line,
                        float lineWidth, int opacity) {
    // The outline is a second pass, composited over the fill with the same opacity.
    fillRegion(polyline, baseline, fill, opacity);
    if (lineWidth > 0) strokePolyline(polyline, line, lineWidth, opacity);
}

void Canvas::fillRegion(std::span<const Point> polyline, float baseline, const Gradient& fill, Color line,
                        float lineWidth, int opacity) {
    fillRegion(polyline, baseline, fill, opacity);
    if (lineWidth > 0) strokePolyline(polyline, line, lineWidth, opacity);
}

void Canvas::fillGradient(const Rect& rect, const Gradient& gradient, Orientation direction, int opacity) {
    State& s = *state_;
    const int op = s.opacity(opacity);
    if (op == 0 || gradient.stopCount() == 0) return;
    const IntRect& c = s.deviceClip();
    DeviceSpan sx, sy;
    if (!sx.set(s.dx(rect.left), s.dx(rect.right), c.left, c.right)) return;
    if (!sy.set(s.dy(rect.top), s.dy(rect.bottom), c.top, c.bottom)) return;
    const bool horizontal = direction == Orientation::Horizontal;
    // from and length select the gradient axis in logical units; colourAt maps each device pixel
    // centre back onto it.
    const float from = horizontal ? rect.left : rect.top;
    const float length = horizontal ? rect.width() : rect.height();
    auto colourAt = [&](int devicePixel) {
        const float l = (float(devicePixel) + 0.5f) / s.scale - (horizontal ? s.origin.x : s.origin.y);
        // A zero-length axis samples position 0 everywhere.
        return premultiply(gradient.colorAt(length != 0 ? (l - from) / length : 0.0f).toColor(), op);
    };
    std::vector<std::uint32_t>& cols = s.lineColours;
    cols.clear();
    // Horizontal gradients vary by column, so their colours are computed once into lineColours;
    // vertical ones compute a single colour per row.
    if (horizontal)
        for (int x = sx.p0; x < sx.p1; ++x)
            cols.push_back(colourAt(x));
    Bitmap& bmp = s.target;
    for (int y = sy.p0; y < sy.p1; ++y) {
        const std::uint32_t cy = sy.cov(y);
        const std::uint32_t rowSrc = horizontal ? 0 : colourAt(y);
        std::uint32_t* d = bmp.row(y);
        for (int x = sx.p0; x < sx.p1; ++x) {
            std::uint32_t src = horizontal ? cols[std::size_t(x - sx.p0)] : rowSrc;
            // Edge columns combine column and row coverage as (cx × cy) >> 8, so 128 and 256 give
            // 128. Inner columns use the row's coverage alone.
            const std::uint32_t cv = (x == sx.p0 || x == sx.p1 - 1) ? (sx.cov(x) * cy) >> 8 : cy;
            if (cv < 256) src = scale256(src, cv);
            d[x] = over(d[x], src);
        }
    }
    bmp.touch();
}

namespace {

// The outline of an ellipse inscribed in the device rectangle (l, t, r, b), clockwise on screen.
void ellipsePoints(std::vector<Point>& out, float l, float t, float r, float b) {
    const float cx = (l + r) * 0.5f, cy = (t + b) * 0.5f;
    const float rx = (r - l) * 0.5f, ry = (b - t) * 0.5f;
    const float radius = std::max(std::fabs(rx), std::fabs(ry));
    // Chord error r × π² / (2n²) stays below 0.05 px.
    int n = 4 * int(std::ceil(2.5f * std::sqrt(radius))) + 8;
    n = std::min(n, 1024);
    for (int i = 0; i < n; ++i) {
        double sn, cs;
        sinCos(2.0 * 3.14159265358979323846 * double(i) / double(n), sn, cs);
        out.push_back({cx + float(cs) * rx, cy + float(sn) * ry});
    }
}

// The outline of a rounded rectangle in device pixels, clockwise on screen.
void roundedPoints(std::vector<Point>& out, float l, float t, float r, float b, float radius) {
    // The radius is limited to half the shorter side so opposite corners cannot overlap; zero or
    // below gives a plain rectangle.
    radius = std::clamp(radius, 0.0f, std::min(r - l, b - t) * 0.5f);
    if (radius <= 0) {
        out.insert(out.end(), {{l, t}, {r, t}, {r, b}, {l, b}});
        return;
    }
    // Radius 9 gives ceil(7.5) + 2 = 10 steps per quarter, 11 points each and 44 in all. The
    // straight edges come from joining one quarter's end to the next quarter's start.
    const int n = std::min(256, int(std::ceil(2.5f * std::sqrt(radius))) + 2); // steps per quarter
    const Point centres[4] = {{r - radius, t + radius},
                              {r - radius, b - radius},
                              {l + radius, b - radius},
                              {l + radius, t + radius}};
    for (int q = 0; q < 4; ++q) {
        // Quarter q runs from angle -90° + 90°·q to 90°·q (screen y down: clockwise).
        for (int i = 0; i <= n; ++i) {
            double sn, cs;
            // Quarter 0 starts at −90°, the top of the top-right corner, and ends at 0°, its right
            // edge; each later quarter continues a quarter turn further.
            sinCos(3.14159265358979323846 * 0.5 * (double(q - 1) + double(i) / double(n)), sn, cs);
            out.push_back({centres[q].x + float(cs) * radius, centres[q].y + float(sn) * radius});
        }
    }
}

} // namespace

void Canvas::fillEllipse(const Rect& bounds, Color colour, int opacity) {
    State& s = *state_;
    const std::uint32_t src = premultiply(colour, s.opacity(opacity));
    if (src == 0 || bounds.isEmpty()) return;
    s.begin();
    s.side.clear();
    // side serves as scratch for the ellipse outline, already in device coordinates.
    ellipsePoints(s.side, s.dx(bounds.left), s.dy(bounds.top), s.dx(bounds.right), s.dy(bounds.bottom));
    s.raster.addPolygon(s.side);
    s.paint(src);
}

void Canvas::strokeEllipse(const Rect& bounds, Color colour, float width, int opacity) {
    State& s = *state_;
    const std::uint32_t src = premultiply(colour, s.opacity(opacity));
    if (src == 0 || bounds.isEmpty() || !(width > 0)) return;
    // The line lies inside the bounds.
    s.begin();
    s.side.clear();
    ellipsePoints(s.side, s.dx(bounds.left), s.dy(bounds.top), s.dx(bounds.right), s.dy(bounds.bottom));
    s.raster.addPolygon(s.side);
    // The inner ellipse is the bounds inset by width on all four sides, reversed so that it cuts a
    // hole. When the inset is empty, the ellipse is filled solid.
    const Rect in{bounds.left + width, bounds.top + width, bounds.right - width, bounds.bottom - width};
    if (!in.isEmpty()) {
        s.side.clear();
        ellipsePoints(s.side, s.dx(in.left), s.dy(in.top), s.dx(in.right), s.dy(in.bottom));
        std::reverse(s.side.begin(), s.side.end());
        s.raster.addPolygon(s.side);
    }
    s.paint(src);
}

void Canvas::fillRoundedRect(const Rect& rect, float radius, Color colour, int opacity) {
    State& s = *state_;
    const std::uint32_t src = premultiply(colour, s.opacity(opacity));
    if (src == 0 || rect.isEmpty()) return;
    // A zero, negative or NaN radius takes the rectangle path with its direct edge coverage.
    if (!(radius > 0)) {
        fillRect(rect, colour, opacity);
        return;
    }
    s.begin();
    s.side.clear();
    roundedPoints(s.side, s.dx(rect.left), s.dy(rect.top), s.dx(rect.right), s.dy(rect.bottom),
                  radius * s.scale);
    s.raster.addPolygon(s.side);
    s.paint(src);
}

void Canvas::strokeRoundedRect(const Rect& rect, float radius, Color colour, float width, int opacity) {
    State& s = *state_;
    const std::uint32_t src = premultiply(colour, s.opacity(opacity));
    if (src == 0 || rect.isEmpty() || !(width > 0)) return;
    s.begin();
    s.side.clear();
    roundedPoints(s.side, s.dx(rect.left), s.dy(rect.top), s.dx(rect.right), s.dy(rect.bottom),
                  std::max(0.0f, radius) * s.scale);
    s.raster.addPolygon(s.side);
    const Rect in{rect.left + width, rect.top + width, rect.right - width, rect.bottom - width};
    if (!in.isEmpty()) {
        s.side.clear();
        roundedPoints(s.side, s.dx(in.left), s.dy(in.top), s.dx(in.right), s.dy(in.bottom),
                      std::max(0.0f, radius - width) * s.scale);
        std::reverse(s.side.begin(), s.side.end());
        s.raster.addPolygon(s.side);
    }
    s.paint(src);
}

void Canvas::fillPolygon(std::span<const Point> points, Color colour, int opacity) {
    State& s = *state_;
    const std::uint32_t src = premultiply(colour, s.opacity(opacity));
    if (src == 0 || points.size() < 3) return;
    s.begin();
    s.addLogicalPolygon(points);
    s.paint(src);
}

void Canvas::drawImage(const Bitmap& image, const Rect& dest, int opacity) {
    drawImagePart(image, Rect{0, 0, image.logicalWidth(), image.logicalHeight()}, dest, opacity);
}

namespace {

// Box-averages the pixels [x0, x1) × [y0, y1) of image by integer factors fx, fy.
Bitmap boxReduce(const Bitmap& image, int x0, int y0, int x1, int y1, int fx, int fy) {
    // The output size rounds up, so the last column and row of blocks may be partial. For example,
    // fx = 3 over 10 pixels gives 4 columns, the last averaging one pixel.
    const int w = (x1 - x0 + fx - 1) / fx, h = (y1 - y0 + fy - 1) / fy;
    Bitmap out(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* o = out.row(y);
        const int sy0 = y0 + y * fy, sy1 = std::min(y1, sy0 + fy);
        for (int x = 0; x < w; ++x) {
            const int sx0 = x0 + x * fx, sx1 = std::min(x1, sx0 + fx);
            std::uint32_t a = 0, r = 0, g = 0, b = 0, n = 0;
            for (int yy = sy0; yy < sy1; ++yy) {
                const std::uint32_t* p = image.row(yy);
                for (int xx = sx0; xx < sx1; ++xx) {
                    const std::uint32_t v = p[xx];
                    a += v >> 24;
                    r += (v >> 16) & 255;
                    g += (v >> 8) & 255;
                    b += v & 255;
                    ++n;
                }
            }
            // Every block holds at least one pixel, so n is not zero, and adding n / 2 rounds each
            // average to nearest.
            const std::uint32_t h2 = n / 2;
            o[x] = (((a + h2) / n) << 24) | (((r + h2) / n) << 16) | (((g + h2) / n) << 8) | ((b + h2) / n);
        }
    }
    return out;
}

} // namespace

void Canvas::drawImagePart(const Bitmap& image, const Rect& source, const Rect& dest, int opacity) {
    State& s = *state_;
    const int op = s.opacity(opacity);
    if (op == 0 || image.width() <= 0 || image.height() <= 0 || dest.isEmpty() || source.isEmpty()) return;
    // Logical source units times the image's resolution give image pixels.
    const float res = float(image.resolution());
    // Source rectangle in image pixels, cut to the image.
    float sx0 = source.left * res, sy0 = source.top * res, sx1 = source.right * res,
          sy1 = source.bottom * res;
    const float dl = s.dx(dest.left), dt = s.dy(dest.top), dr = s.dx(dest.right), db = s.dy(dest.bottom);
    const IntRect& c = s.deviceClip();
    DeviceSpan spx, spy;
    if (!spx.set(dl, dr, c.left, c.right) || !spy.set(dt, db, c.top, c.bottom)) return;
    Bitmap& bmp = s.target;

    // Unscaled, pixel-aligned: a straight copy or blend.
    const bool aligned = std::fabs(dl - std::round(dl)) < 1e-3f && std::fabs(dt - std::round(dt)) < 1e-3f &&
                         std::fabs((dr - dl) - (sx1 - sx0)) < 1e-3f &&
                         std::fabs((db - dt) - (sy1 - sy0)) < 1e-3f &&
                         std::fabs(sx0 - std::round(sx0)) < 1e-3f && std::fabs(sy0 - std::round(sy0)) < 1e-3f;
    // Aligned means three things, each within 1e-3: the destination's top-left is on a device
    // pixel, the destination is as large in device pixels as the source is in image pixels, and
    // the source starts on an image pixel.
    if (aligned) {
        // ox and oy map an image pixel to the device pixel it lands on.
        const int ox = int(std::round(dl)) - int(std::round(sx0)),
                  oy = int(std::round(dt)) - int(std::round(sy0));
        // Pixels are written only where the clipped destination span, the image and the rounded
        // destination rectangle overlap.
        IntRect area{std::max(spx.p0, ox), std::max(spy.p0, oy), std::min(spx.p1, ox + image.width()),
                     std::min(spy.p1, oy + image.height())};
        area = area.intersected(
            IntRect{int(std::round(dl)), int(std::round(dt)), int(std::round(dr)), int(std::round(db))});
        if (area.isEmpty()) return;
        for (int y = area.top; y < area.bottom; ++y) {
            const std::uint32_t* src = image.row(y - oy) + (area.left - ox);
            std::uint32_t* d = bmp.row(y) + area.left;
            const int n = area.width();
            // An opaque image at full opacity is copied. Otherwise each pixel is composited, and
            // scaled first when op is below 255.
            if (op == 255 && image.opaque())
                std::memcpy(d, src, std::size_t(n) * sizeof(std::uint32_t));
            else if (op == 255)
                for (int i = 0; i < n; ++i)
                    d[i] = over(d[i], src[i]);
            else
                for (int i = 0; i < n; ++i)
                    d[i] = over(d[i], scale255(src[i], std::uint32_t(op)));
        }
        bmp.touch();
        return;
    }

    // Scaled: bilinear, after a box prefilter when shrinking by more than 2×.
    const Bitmap* img = &image;
    Bitmap reduced;
    // Image pixels per device pixel along each axis; a value above 1 means the image shrinks.
    float ratioX = (sx1 - sx0) / (dr - dl), ratioY = (sy1 - sy0) / (db - dt);
    // Sample bounds, clamped so that each range holds at least one image pixel.
    int ix0 = std::clamp(int(std::floor(sx0)), 0, image.width() - 1);
    int iy0 = std::clamp(int(std::floor(sy0)), 0, image.height() - 1);
    int ix1 = std::clamp(int(std::ceil(sx1)), ix0 + 1, image.width());
    int iy1 = std::clamp(int(std::ceil(sy1)), iy0 + 1, image.height());
    if (ratioX > 2.0f || ratioY > 2.0f) {
        // int() truncates, so ratio 5.5 gives factor 5 and leaves a bilinear ratio of 1.1.
        const int fx = ratioX > 2.0f ? int(ratioX) : 1, fy = ratioY > 2.0f ? int(ratioY) : 1;
        reduced = boxReduce(image, ix0, iy0, ix1, iy1, fx, fy);
        img = &reduced;
        // Source coordinates move into the reduced bitmap, measured from its origin at ix0, iy0
        // and divided by the factor.
        sx0 = (sx0 - float(ix0)) / float(fx);
        sx1 = (sx1 - float(ix0)) / float(fx);
        sy0 = (sy0 - float(iy0)) / float(fy);
        sy1 = (sy1 - float(iy0)) / float(fy);
        ratioX /= float(fx);
        ratioY /= float(fy);
        ix0 = 0;
        iy0 = 0;
        ix1 = reduced.width();
        iy1 = reduced.height();
    }
    // Per column: the left sample index and the weight (0..256) of the right one.
    struct Tap {
        int i0, i1;
        std::uint32_t w;
    };
    auto taps = [](int p0, int p1, float d0, float s0, float ratio, int lo, int hi, std::vector<Tap>& out) {
        out.clear();
        for (int p = p0; p < p1; ++p) {
            // u is the source coordinate of the device pixel's centre, less 0.5 so that whole
            // values fall on sample centres. s0 0, d0 0, ratio 0.5 and p 3 give u 1.25, samples 1
            // and 2, and w 64.
            const float u = s0 + (float(p) + 0.5f - d0) * ratio - 0.5f;
            const float fl = std::floor(u);
            int i = int(fl);
            std::uint32_t w = std::uint32_t((u - fl) * 256.0f + 0.5f);
            // A fraction that rounds to 256 moves on to the next sample with weight 0.
            if (w >= 256) {
                ++i;
                w = 0;
            }
            // Clamping to lo..hi − 1 repeats the edge samples beyond the source rectangle.
            const int a = std::clamp(i, lo, hi - 1), b = std::clamp(i + 1, lo, hi - 1);
            out.push_back({a, b, w});
        }
    };
    std::vector<Tap> cols, rows;
    taps(spx.p0, spx.p1, dl, sx0, ratioX, ix0, ix1, cols);
    taps(spy.p0, spy.p1, dt, sy0, ratioY, iy0, iy1, rows);
    for (int y = spy.p0; y < spy.p1; ++y) {
        const Tap& ty = rows[std::size_t(y - spy.p0)];
        const std::uint32_t* r0 = img->row(ty.i0);
        const std::uint32_t* r1 = img->row(ty.i1);
        const std::uint32_t cy = spy.cov(y);
        // This is cy × op rounded: full coverage with op 255 gives (65280 + 128) >> 8 = 255, and
        // half coverage gives 128.
        const std::uint32_t rowAlpha = (cy * std::uint32_t(op) + 128) >> 8; // 0..255
        std::uint32_t* d = bmp.row(y);
        for (int x = spx.p0; x < spx.p1; ++x) {
            const Tap& tx = cols[std::size_t(x - spx.p0)];
            const std::uint32_t top = lerp256(r0[tx.i0], r0[tx.i1], tx.w);
            const std::uint32_t bottom = lerp256(r1[tx.i0], r1[tx.i1], tx.w);
            std::uint32_t p = lerp256(top, bottom, ty.w);
            std::uint32_t a = rowAlpha;
            // Edge columns also take their horizontal coverage.
            if (x == spx.p0 || x == spx.p1 - 1) a = (a * spx.cov(x) + 128) >> 8;
            if (a < 255) p = scale255(p, a);
            d[x] = over(d[x], p);
        }
    }
    bmp.touch();
}

void Canvas::drawDeviceImage(const Bitmap& image, Point position, int opacity) {
    State& s = *state_;
    const int op = s.opacity(opacity);
    if (op == 0) return;
    // Rounds the top-left to the nearest device pixel, so the image itself is not resampled.
    const int ox = int(std::floor(s.dx(position.x) + 0.5f)), oy = int(std::floor(s.dy(position.y) + 0.5f));
    const IntRect area = IntRect{ox, oy, ox + image.width(), oy + image.height()}.intersected(s.deviceClip());
    if (area.isEmpty()) return;
    Bitmap& bmp = s.target;
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint32_t* src = image.row(y - oy) + (area.left - ox);
        std::uint32_t* d = bmp.row(y) + area.left;
        for (int i = 0, n = area.width(); i < n; ++i)
            d[i] = over(d[i], op == 255 ? src[i] : scale255(src[i], std::uint32_t(op)));
    }
    bmp.touch();
}

void Canvas::drawText(Text& text, Point position, int opacity) {
    // Drawing is left to the Text object, which receives this canvas, the position and the
    // opacity.
    text.draw(*this, position, opacity);
}

} // namespace gui
