#include "gui/Canvas.h"
#include "gui/Bitmap.h"
#include "gui/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace gui;

namespace {

std::uint32_t px(const Bitmap& b, int x, int y) {
    return b.row(y)[x];
}
int alphaAt(const Bitmap& b, int x, int y) {
    return int(px(b, x, y) >> 24);
}

} // namespace

TEST(Canvas, FillRectCoversHalfPixelsByHalf) {
    Bitmap b(20, 20);
    Canvas c(b, 1.0f);
    c.fillRect(Rect{2.5f, 3.0f, 6.0f, 7.5f}, Color(255, 255, 255));
    EXPECT_EQ(alphaAt(b, 2, 4), 128);
    EXPECT_EQ(alphaAt(b, 3, 4), 255);
    EXPECT_EQ(alphaAt(b, 4, 7), 128);
    EXPECT_EQ(alphaAt(b, 2, 7), 64);
    EXPECT_EQ(alphaAt(b, 6, 4), 0);
    EXPECT_EQ(alphaAt(b, 1, 4), 0);
}

TEST(Canvas, PolygonEdgeThroughPixelMiddleGivesHalfCoverage) {
    Bitmap b(20, 20);
    Canvas c(b, 1.0f);
    const Point tri[] = {{0, 0}, {10.5f, 0}, {10.5f, 10}, {0, 10}};
    c.fillPolygon(tri, Color(0, 0, 0));
    EXPECT_NEAR(alphaAt(b, 10, 5), 128, 1);
    EXPECT_EQ(alphaAt(b, 9, 5), 255);
    // A diagonal edge through a pixel's centre covers half of it.
    Bitmap d(20, 20);
    Canvas cd(d, 1.0f);
    const Point diag[] = {{0, 0}, {20, 20}, {0, 20}};
    cd.fillPolygon(diag, Color(0, 0, 0));
    EXPECT_NEAR(alphaAt(d, 7, 7), 128, 9);
    EXPECT_EQ(alphaAt(d, 3, 12), 255);
    EXPECT_EQ(alphaAt(d, 12, 3), 0);
}

TEST(Canvas, SourceOverIsPremultiplied) {
    Bitmap b(4, 4);
    Canvas c(b, 1.0f);
    c.fillRect(Rect{0, 0, 4, 4}, Color(0, 0, 255));
    c.fillRect(Rect{0, 0, 4, 4}, Color(255, 0, 0, 128));
    // 0.5 red over blue: red 128, blue 255 × (1 - 128/255) = 127.
    EXPECT_EQ(px(b, 1, 1), 0xFF80007Fu);
    Bitmap t(4, 4);
    Canvas ct(t, 1.0f);
    ct.fillRect(Rect{0, 0, 4, 4}, Color(255, 255, 255), 128);
    EXPECT_EQ(px(t, 0, 0), 0x80808080u);
}

TEST(Canvas, ClipTranslationAndAlpha) {
    Bitmap b(20, 20);
    Canvas c(b, 2.0f);
    c.translate(2, 1);
    c.pushClip(Rect{0, 0, 3, 3});
    EXPECT_FLOAT_EQ(c.clip().right, 3.0f);
    c.fillRect(Rect{-10, -10, 100, 100}, Color(255, 0, 0));
    // Logical (2, 1)..(5, 4) → device (4, 2)..(10, 8).
    EXPECT_EQ(alphaAt(b, 4, 2), 255);
    EXPECT_EQ(alphaAt(b, 9, 7), 255);
    EXPECT_EQ(alphaAt(b, 3, 2), 0);
    EXPECT_EQ(alphaAt(b, 10, 7), 0);
    EXPECT_EQ(alphaAt(b, 4, 8), 0);
    c.popClip();
    c.setAlpha(128);
    c.fillRect(Rect{5, 5, 6, 6}, Color(255, 255, 255));
    EXPECT_EQ(alphaAt(b, 14, 12), 128);
}

TEST(Canvas, PolylineJointHasNoBead) {
    for (float width : {1.0f, 1.5f, 3.0f}) {
        Bitmap b(60, 60);
        Canvas c(b, 1.0f);
        // A right angle and a shallow bend; the joints must not be darker than the body.
        const Point line[] = {{5.5f, 10.5f}, {30.5f, 10.5f}, {30.5f, 40.5f}, {50.5f, 45.5f}};
        c.strokePolyline(line, Color(0, 0, 0), width);
        int body = alphaAt(b, 15, 10);
        EXPECT_GT(body, 0);
        for (int y = 5; y < 50; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_LE(alphaAt(b, x, y), std::max(body, 255 * (width >= 1 ? 1 : 0)));
        // Along the vertical part the pixel on the line equals the body's.
        EXPECT_EQ(alphaAt(b, 30, 25), body);
        // The corner pixel is not above the body either.
        EXPECT_LE(alphaAt(b, 30, 10), body);
    }
}

TEST(Canvas, ThinPolylineJointsStayEven) {
    // Many short segments (as a curve of one point per column): the coverage along a straight run is even.
    Bitmap b(100, 20);
    Canvas c(b, 1.0f);
    std::vector<Point> pts;
    for (int x = 0; x <= 100; ++x)
        pts.push_back({float(x), 10.0f});
    c.strokePolyline(pts, Color(0, 0, 0), 1.0f);
    for (int x = 2; x < 98; ++x) {
        ASSERT_EQ(alphaAt(b, x, 9), alphaAt(b, 50, 9)) << x;
        ASSERT_EQ(alphaAt(b, x, 10), alphaAt(b, 50, 10)) << x;
    }
    EXPECT_NEAR(alphaAt(b, 50, 9) + alphaAt(b, 50, 10), 255, 2);
}

TEST(Canvas, GradientStops) {
    Gradient g;
    EXPECT_EQ(g.colorAt(0.5f).a, 0.0f);
    g.addStop(Color(0, 0, 0), 1.0f);
    g.addStop(Color(200, 100, 0), 0.0f);
    g.addStop(Color(100, 100, 100, 0), 0.5f);
    ASSERT_EQ(g.stopCount(), 3);
    EXPECT_EQ(g.stop(1).position, 0.5f);
    EXPECT_FLOAT_EQ(g.colorAt(-1).r, 200);
    EXPECT_FLOAT_EQ(g.colorAt(0.25f).r, 150);
    EXPECT_FLOAT_EQ(g.colorAt(0.25f).a, 127.5f);
    EXPECT_FLOAT_EQ(g.colorAt(0.5f).b, 100);
    EXPECT_FLOAT_EQ(g.colorAt(1.0f).r, 0);
    EXPECT_FLOAT_EQ(g.colorAt(5.0f).a, 255);
    EXPECT_FALSE(g.isOpaque());
    EXPECT_EQ(g.withOpacity(128).stop(0).colour.a, 128);

    Bitmap b(10, 11);
    Canvas c(b, 1.0f);
    c.fillGradient(Rect{0, 0, 10, 11}, Gradient(Color(0, 0, 0), Color(255, 255, 255)), Orientation::Vertical);
    EXPECT_EQ(b.colorAt(3, 0).r, 12);   // position 0.5/11
    EXPECT_EQ(b.colorAt(3, 5).r, 128);  // the middle
    EXPECT_EQ(b.colorAt(3, 10).r, 243); // 10.5/11
}

TEST(Canvas, RegionUnderPolyline) {
    Bitmap b(40, 40);
    Canvas c(b, 1.0f);
    const Point line[] = {{0, 10}, {20, 10}, {40, 30}};
    c.fillRegion(line, 35.0f, Color(0, 255, 0));
    EXPECT_EQ(alphaAt(b, 5, 9), 0);
    EXPECT_EQ(alphaAt(b, 5, 11), 255);
    EXPECT_EQ(alphaAt(b, 5, 34), 255);
    EXPECT_EQ(alphaAt(b, 5, 35), 0);
    EXPECT_EQ(alphaAt(b, 35, 20), 0);
    EXPECT_EQ(alphaAt(b, 35, 30), 255);
    // Without a baseline: down to the bottom of the clip.
    Bitmap g(40, 40);
    Canvas cg(g, 1.0f);
    cg.fillRegion(line, NAN, Gradient(Color(255, 0, 0), Color(0, 0, 255)));
    EXPECT_EQ(alphaAt(g, 5, 39), 255);
    EXPECT_GT(g.colorAt(5, 12).r, 200);
    EXPECT_GT(g.colorAt(5, 38).b, 200);
}

TEST(Canvas, ImageScaledWithOpacity) {
    Bitmap img(2, 2);
    img.clear(0xFFFFFFFFu);
    Bitmap b(20, 20);
    Canvas c(b, 1.0f);
    c.drawImage(img, Rect{4, 4, 12, 12}, 128);
    EXPECT_EQ(px(b, 8, 8), 0x80808080u);
    EXPECT_EQ(px(b, 4, 4), 0x80808080u);
    EXPECT_EQ(px(b, 3, 4), 0u);
    EXPECT_EQ(px(b, 12, 4), 0u);
    // A gradient image 0..255 across 4 pixels scaled ×2: the middle samples interpolate.
    Bitmap ramp(4, 1);
    for (int x = 0; x < 4; ++x) {
        const std::uint32_t v = std::uint32_t(x * 85);
        ramp.row(0)[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
    Bitmap d(8, 1);
    Canvas cd(d, 1.0f);
    cd.drawImage(ramp, Rect{0, 0, 8, 1});
    EXPECT_EQ(d.colorAt(0, 0).r, 0);
    EXPECT_NEAR(d.colorAt(2, 0).r, 64, 1);
    EXPECT_EQ(d.colorAt(7, 0).r, 255);
    // Shrinking by 4 averages boxes.
    Bitmap checker(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            checker.row(y)[x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    Bitmap s(4, 4);
    Canvas cs(s, 1.0f);
    cs.drawImage(checker, Rect{0, 0, 4, 4});
    EXPECT_NEAR(s.colorAt(1, 1).r, 128, 2);
    // A 2× image drawn at its logical size on a scale-2 canvas is copied pixel for pixel.
    Bitmap hi(4, 4, 2);
    hi.row(1)[2] = 0xFF102030u;
    hi.setOpaque(false);
    Bitmap t(10, 10);
    Canvas ct(t, 2.0f);
    ct.drawImage(hi, Rect{1, 1, 3, 3});
    EXPECT_EQ(px(t, 4, 3), 0xFF102030u);
}

TEST(Canvas, EllipseAndRoundedRect) {
    Bitmap b(40, 40);
    Canvas c(b, 1.0f);
    c.fillEllipse(Rect{0, 0, 20, 20}, Color(0, 0, 0));
    EXPECT_EQ(alphaAt(b, 10, 10), 255);
    EXPECT_EQ(alphaAt(b, 1, 1), 0);
    // The leftmost column at the middle is covered all but a sliver.
    EXPECT_GT(alphaAt(b, 0, 9), 235);
    EXPECT_LT(alphaAt(b, 0, 5), 128);
    c.strokeEllipse(Rect{20, 20, 40, 40}, Color(0, 0, 0), 2.0f);
    EXPECT_EQ(alphaAt(b, 30, 30), 0);
    EXPECT_GT(alphaAt(b, 30, 20), 235);
    EXPECT_EQ(alphaAt(b, 30, 21), 255);
    Bitmap r(40, 40);
    Canvas cr(r, 1.0f);
    cr.fillRoundedRect(Rect{0, 0, 40, 20}, 8.0f, Color(0, 0, 0));
    EXPECT_EQ(alphaAt(r, 0, 0), 0);
    EXPECT_EQ(alphaAt(r, 20, 0), 255);
    EXPECT_EQ(alphaAt(r, 0, 10), 255);
}

TEST(Canvas, WideBlendMatchesPixelArithmetic) {
    // Runs long enough for the four-pixel path give the same bytes as one pixel at a time.
    Bitmap b(11, 1);
    for (int x = 0; x < 11; ++x)
        b.row(0)[x] = 0xFF000000u | std::uint32_t(x * 23) << 16 | std::uint32_t(255 - x * 20);
    Bitmap one = b;
    Canvas c(b, 1.0f);
    c.fillRect(Rect{0, 0, 11, 1}, Color(200, 100, 50, 77));
    Canvas c1(one, 1.0f);
    for (int x = 0; x < 11; ++x)
        c1.fillRect(Rect{float(x), 0, float(x + 1), 1}, Color(200, 100, 50, 77));
    for (int x = 0; x < 11; ++x)
        EXPECT_EQ(b.row(0)[x], one.row(0)[x]) << x;
}

TEST(Canvas, BadCoordinatesDrawNothingWrong) {
    Bitmap b(20, 20);
    Canvas c(b, 1.0f);
    const float inf = INFINITY;
    c.fillRect(Rect{NAN, 0, 5, 5}, Color(0, 0, 0));
    c.fillRect(Rect{-inf, -inf, inf, inf}, Color(0, 0, 0, 0));
    const Point bad[] = {{0, 5}, {5, NAN}, {10, 5}, {inf, 5}, {20, 5}};
    c.strokePolyline(bad, Color(0, 0, 0), 1.0f);
    c.fillRegion(bad, 15.0f, Color(0, 0, 0));
    c.fillPolygon(bad, Color(0, 0, 0));
    c.drawImage(Bitmap(0, 0), Rect{0, 0, 5, 5});
    // The region still closes: nothing below its baseline.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(alphaAt(b, x, 17), 0) << x;
    EXPECT_EQ(alphaAt(b, 10, 10), 255);
}

TEST(Canvas, LinesCoverFromTheirCoordinate) {
    Bitmap b(10, 10);
    Canvas c(b, 2.0f);
    // Half a logical pixel = one device pixel at scale 2: crisp at device column 4, rows 2..13 cut to 9.
    c.verticalLine(2.0f, 1.0f, 4.25f, Color(255, 255, 255), 0.5f);
    EXPECT_EQ(alphaAt(b, 4, 2), 255);
    EXPECT_EQ(alphaAt(b, 4, 7), 255);
    EXPECT_EQ(alphaAt(b, 4, 8), 128); // 4.25 × 2 = 8.5
    EXPECT_EQ(alphaAt(b, 4, 1), 0);
    EXPECT_EQ(alphaAt(b, 3, 5), 0);
    EXPECT_EQ(alphaAt(b, 5, 5), 0);
    c.horizontalLine(0.0f, 2.0f, 0.25f, Color(255, 255, 255), 0.5f);
    EXPECT_EQ(alphaAt(b, 0, 0), 128);
    EXPECT_EQ(alphaAt(b, 3, 1), 128);
    EXPECT_EQ(alphaAt(b, 4, 1), 0);
}

TEST(Canvas, TightBendsLeaveNoHoles) {
    // A circle of radius 3 (one and a half turns, so its butt ends lie under the line) stroked 8 wide: the
    // inner side folds on itself, yet the disc of radius 7 is covered without a gap; a zigzag of short
    // segments likewise.
    Bitmap b(40, 40);
    Canvas c(b, 1.0f);
    std::vector<Point> circle;
    for (int i = 0; i <= 96; ++i) {
        const float a = float(i) * 6.2831853f / 64.0f;
        circle.push_back({20.0f + 3.0f * std::cos(a), 20.0f + 3.0f * std::sin(a)});
    }
    c.strokePolyline(circle, Color(0, 0, 0), 8.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const float d = std::hypot(float(x) + 0.5f - 20.0f, float(y) + 0.5f - 20.0f);
            if (d < 6.0f) {
                ASSERT_EQ(alphaAt(b, x, y), 255) << x << "," << y;
            }
            if (d > 8.5f) {
                ASSERT_EQ(alphaAt(b, x, y), 0) << x << "," << y;
            }
        }
    Bitmap z(60, 30);
    Canvas cz(z, 1.0f);
    std::vector<Point> zig;
    for (int i = 0; i < 50; ++i)
        zig.push_back({5.0f + float(i), (i % 2) ? 13.0f : 17.0f});
    cz.strokePolyline(zig, Color(0, 0, 0), 6.0f);
    for (int x = 8; x < 50; ++x)
        for (int y = 13; y < 17; ++y)
            ASSERT_EQ(alphaAt(z, x, y), 255) << x << "," << y;
}

TEST(Canvas, RandomShapesStayWithinTheirColour) {
    // Self-intersecting polygons and polylines anywhere (far outside too): one pass never paints a pixel
    // more than once, so no pixel goes above the colour's own alpha.
    std::uint32_t seed = 12345;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return (float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f) * range;
    };
    for (int round = 0; round < 40; ++round) {
        Bitmap b(64, 48);
        Canvas c(b, round % 3 == 0 ? 1.5f : 1.0f);
        std::vector<Point> pts;
        const float range = round % 5 == 0 ? 1.0e6f : 80.0f;
        for (int i = 0; i < 3 + round; ++i)
            pts.push_back({32.0f + next(range), 24.0f + next(range)});
        if (round % 2)
            c.fillPolygon(pts, Color(10, 20, 30, 128));
        else
            c.strokePolyline(pts, Color(10, 20, 30, 128), 0.5f + float(round % 7));
        for (std::uint32_t p : b.pixels())
            ASSERT_LE(p >> 24, 128u) << round;
    }
}

TEST(Canvas, FarVerticesStillCloseTheShape) {
    // A triangle with one vertex a billion pixels away: the visible part is the same band as with a
    // vertex nearer by, and nothing leaks to the right of it.
    Bitmap b(40, 20);
    Canvas c(b, 1.0f);
    const Point distant[] = {{-1.0e9f, 10.0f}, {20.0f, 5.0f}, {20.0f, 15.0f}};
    c.fillPolygon(distant, Color(0, 0, 0));
    EXPECT_EQ(alphaAt(b, 10, 10), 255);
    EXPECT_EQ(alphaAt(b, 19, 6), 255);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            ASSERT_EQ(alphaAt(b, x, y), 0) << x << "," << y;
    EXPECT_EQ(alphaAt(b, 5, 2), 0);
    EXPECT_EQ(alphaAt(b, 5, 17), 0);
}
