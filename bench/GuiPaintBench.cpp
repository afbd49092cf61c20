// Painting a representative full editor window (850 × 524 logical pixels) into its bitmap, in µs per frame.
//
//   Paint/1, Paint/2   the whole window at backing scale 1 and 2: an opaque background, 300 grid lines,
//                      6 anti-aliased curves of 850 points (3 with region fills, one with a gradient),
//                      30 handle images with alpha, 40 texts (the Linux FreeType text, prebuilt)
//   Plain/1, Plain/2   the baseline: a memset of the bitmap and a memcpy of a background over it

#include <benchmark/benchmark.h>

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Gradient.h"
#if __has_include("platform/linux/gui/FreeTypeText.h") && !defined(_WIN32)
#include "platform/linux/gui/FreeTypeText.h"
// Defined only when the FreeType header is present and the build is not Windows; the texts member
// and both text loops compile only under it, so elsewhere Paint omits the 40 texts.
#define VIREO_BENCH_TEXT 1
#endif

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kWidth = 850.0f, kHeight = 524.0f;

// All drawing inputs are built once in the constructor, so the timed paint() excludes curve
// generation, handle rendering and text setup.
struct Window {
    float scale;
    gui::Bitmap target;
    gui::Bitmap handle;
    std::vector<std::vector<gui::Point>> curves;
    gui::Gradient fill{gui::Color(90, 160, 255, 110), gui::Color(90, 160, 255, 10)};
#ifdef VIREO_BENCH_TEXT
    std::vector<std::unique_ptr<gui::FreeTypeText>> texts;
#endif

    // The target is kWidth × kHeight times the scale, for example 1700 × 1048 at scale 2. The
    // handle canvas uses scale 1, so its ellipse is given in device pixels as 24·s.
    explicit Window(float s)
        : scale(s), target(int(kWidth * s), int(kHeight * s)), handle(int(24 * s), int(24 * s), int(s)) {
        // A round handle image with soft edges.
        gui::Canvas hc(handle, 1.0f);
        hc.fillEllipse(gui::Rect{1, 1, 24 * s - 1, 24 * s - 1}, gui::Color(240, 180, 40, 230));
        hc.strokeEllipse(gui::Rect{1, 1, 24 * s - 1, 24 * s - 1}, gui::Color(255, 255, 255), 1.5f * s);
        for (int c = 0; c < 6; ++c) {
            std::vector<gui::Point> pts;
            // One point per x from 0 to 849 around y = 262, with up to 120 of amplitude damped by
            // exp(−2|f − 0.5|) toward both ends. Curve c has frequency (c + 1)·0.7 cycles and
            // phase c.
            for (int x = 0; x < 850; ++x) {
                const float f = float(x) / 850.0f;
                pts.push_back(
                    {float(x), 262.0f + 120.0f * std::sin(6.2832f * f * float(c + 1) * 0.7f + float(c)) *
                                            std::exp(-2.0f * std::fabs(f - 0.5f))});
            }
            curves.push_back(std::move(pts));
        }
#ifdef VIREO_BENCH_TEXT
        for (int i = 0; i < 40; ++i) {
            auto t = std::make_unique<gui::FreeTypeText>(s);
            gui::TextStyle style;
            style.size = 8.0f;
            style.colour = gui::Color(200, 200, 200);
            t->setStyle(style);
            t->setText(std::to_string(20 * (i + 1)) + (i % 2 ? " Hz" : " dB"));
            // The result is discarded; calling it here moves any measuring work into setup instead
            // of the timed paint.
            t->measuredSize();
            texts.push_back(std::move(t));
        }
#endif
    }

    void paint() {
        gui::Canvas c(target, scale);
        c.fillRect(gui::Rect{0, 0, kWidth, kHeight}, gui::Color(30, 32, 36));
        // 1/scale logical pixels is one device pixel at either scale.
        const float line = 1.0f / scale;
        // 200 vertical lines at floor(i·4.25) up to x = 845 and 100 horizontal ones at
        // floor(i·5.2) up to y = 514 make the 300 grid lines.
        for (int i = 0; i < 200; ++i)
            c.verticalLine(std::floor(float(i) * 4.25f), 20, 500, gui::Color(255, 255, 255, 40), line);
        for (int i = 0; i < 100; ++i)
            c.horizontalLine(0, kWidth, std::floor(float(i) * 5.2f), gui::Color(255, 255, 255, 30), line);
        // Curve 0 is filled with the gradient and curves 1 and 2 with a flat colour, and then all
        // six are stroked, so the strokes lie over the fills.
        for (std::size_t i = 0; i < curves.size(); ++i) {
            if (i == 0)
                c.fillRegion(curves[i], 262.0f, fill);
            else if (i < 3)
                c.fillRegion(curves[i], 262.0f, gui::Color(255, 120, 60, 60));
            c.strokePolyline(curves[i], gui::Color(255, 255, 255, 220), 1.0f);
        }
        for (int i = 0; i < 30; ++i) {
            // x steps 27.5 from 10 to 807.5; y = 100 + (37·i mod 300) scatters the handles between
            // 100 and 399.
            const float x = 10.0f + float(i) * 27.5f, y = 100.0f + float((i * 37) % 300);
            c.drawImage(handle, gui::Rect{x, y, x + 24, y + 24});
        }
#ifdef VIREO_BENCH_TEXT
        // Ten texts per row, 80 apart and 120 between rows: i = 13 lands at (260, 150).
        for (std::size_t i = 0; i < texts.size(); ++i)
            c.drawText(*texts[i], gui::Point{float(i % 10) * 80.0f + 20.0f, float(i / 10) * 120.0f + 30.0f});
#endif
    }
};

void Paint(benchmark::State& state) {
    Window w(float(state.range(0)));
    for (auto _ : state) {
        w.paint();
        // Marking the first row as used and clobbering memory keeps the painted pixels from being
        // dropped as dead stores.
        benchmark::DoNotOptimize(w.target.row(0));
        benchmark::ClobberMemory();
    }
}

void Plain(benchmark::State& state) {
    Window w(float(state.range(0)));
    // One background value for each pixel of the target, so the memcpy below covers the whole
    // bitmap.
    std::vector<std::uint32_t> background(w.target.pixels().size(), 0xFF1E2024u);
    for (auto _ : state) {
        // ClobberMemory after the memset keeps the zeroing even though the memcpy overwrites it at
        // once.
        std::memset(w.target.row(0), 0, w.target.pixels().size_bytes());
        benchmark::ClobberMemory();
        std::memcpy(w.target.row(0), background.data(), w.target.pixels().size_bytes());
        benchmark::DoNotOptimize(w.target.row(0));
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(Paint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Plain)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
