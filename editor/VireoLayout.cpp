/*
 * Turns a window size, analyser range and piano-roll setting into the figures of VireoLayout,
 * taking the analyser scale from a per-range table chosen by height. It also supplies the band
 * colours, the Gain knob's piecewise-linear position map and the slope index for a filter order.
 * Every lookup goes through two helpers: row picks the first table row whose height limit covers
 * h, and interpolate walks ascending breakpoints and holds the end values outside them.
 */
#include "editor/VireoLayout.h"

#include "gui/ImageOps.h"

#include <algorithm>
#include <cmath>

namespace {

// Each table is ordered by ascending limit and ends with a 1e9 row, so any finite height finds a
// row.
struct Scale {
    float limit; // largest height of the row
    float c, b;
};

// Spectrum bottom c and alternative b by height, for the 60 and 120 dB ranges.
constexpr Scale k60[] = {{533, -60, -40}, {602, -65, -45},  {804, -60, -45},
                         {862, -65, -50}, {1151, -60, -50}, {1e9f, -60, -55}};
constexpr Scale k120[] = {{533, -120, -80},  {602, -130, -90},   {804, -120, -90},
                          {862, -130, -100}, {1151, -120, -100}, {1e9f, -120, -110}};
constexpr Scale k90[] = {
    {533, -90, -60}, {619, -100, -70}, {879, -90, -70}, {959, -100, -80}, {1e9f, -90, -80}};

// A height above every limit, or NaN (every comparison is false), falls through to the last row.
template <size_t N> const Scale& row(const Scale (&table)[N], float h) {
    for (const Scale& s : table)
        if (h <= s.limit) return s;
    return table[N - 1];
}

// xs must ascend; an x below xs[0] or above xs[n-1] gets the end value, so the maps built on this
// clamp by themselves.
float interpolate(const float* xs, const float* ys, int n, float x) {
    if (x <= xs[0]) return ys[0];
    for (int i = 1; i < n; ++i)
        if (x <= xs[i]) return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
    return ys[n - 1];
}

constexpr float kKnobPositions[] = {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 1.0f};
// Positions 0.4..0.6 span only the values 7/15..8/15 (slope 1/3), while 0..0.2 spans 0..0.3 (slope
// 1.5); e.g. position 0.45 gives 7/15 + 1/60 ≈ 0.483.
constexpr float kKnobValues[] = {0.0f, 0.3f, 0.4f, 7.0f / 15.0f, 0.5f, 8.0f / 15.0f, 0.6f, 0.7f, 1.0f};

} // namespace

VireoLayout VireoLayout::compute(float w, float h, int analyzerRange, bool pianoRoll) noexcept {
    VireoLayout l;
    l.width = w;
    l.height = h;
    // e.g. h = 700: floor(176 / 8) = 22; heights up to 531 give 0, and 764 or more give the full
    // 30.
    l.m = std::clamp(std::floor((h - 524.0f) / 8.0f), 0.0f, 30.0f);
    l.displayWidth = w - 28.0f;
    l.bandControlReserve = h < 465.0f ? 4.0f : 143.0f + l.m;

    float step = 10.0f;
    const Scale* s = nullptr;
    // The 90 dB range keeps a 10 dB label step; the others use a twelfth of the bottom level's
    // magnitude, truncated, so -60 or -65 gives 5 and -120 or -130 gives 10.
    if (analyzerRange == kRange90) {
        s = &row(k90, h);
    } else {
        s = analyzerRange == kRange120 ? &row(k120, h) : &row(k60, h);
        step = std::trunc(-s->c / 12.0f);
    }
    l.labelStep = int(step);
    l.alternativeBottom = s->b;
    // Below 465 px the band-control reserve shrinks to 4 px, and the gain area ends at the
    // spectrum level c itself instead of b.
    l.scaleBottom = h < 465.0f ? s->c : s->b;
    // Under the piano roll the spectrum ends one label step higher, making room for the keys.
    l.spectrumBottom = pianoRoll ? s->c + step : s->c;

    l.bandControlsTop = h - std::floor(l.m / 2.0f) - 183.0f;
    l.outputOptionsTop = h - 142.0f;
    // e.g. h = 700: 50 + 50 * 0.08 = 54 px; the height grows from 50 px at 650 to its 80 px cap at
    // 1025.
    l.pianoHeight = std::min(std::max(h - 650.0f, 0.0f) * 0.08f, 30.0f) + 50.0f;
    l.bottomBarTop = h - 27.0f;
    l.pianoTop = l.bottomBarTop - l.pianoHeight;
    // The analyser panel (184 high) ends 4 px below the bottom bar's top.
    l.analyzerPanelTop = l.bottomBarTop + 4.0f - 184.0f;
    return l;
}

gui::Color VireoLayout::bandColour(int band) noexcept {
    static constexpr gui::Color kTable[8] = {{53, 200, 29},   {33, 137, 225},  {198, 51, 229},
                                             {248, 103, 103}, {141, 103, 248}, {225, 255, 144},
                                             {144, 222, 255}, {0, 255, 168}};
    // Out-of-range bands take the nearest end's colour; e.g. band 10 is table entry 2 with its
    // saturation halved.
    band = std::clamp(band, 0, 23);
    const gui::Color c = kTable[band % 8];
    if (band < 8) return c;
    gui::Hsl hsl = gui::toHsl(c.r, c.g, c.b);
    hsl.s *= band < 16 ? 0.5f : 0.25f;
    return gui::fromHsl(hsl, 255);
}

float VireoLayout::gainValueForPosition(float p) noexcept {
    return interpolate(kKnobPositions, kKnobValues, 9, std::clamp(p, 0.0f, 1.0f));
}

float VireoLayout::gainPositionForValue(float v) noexcept {
    return interpolate(kKnobValues, kKnobPositions, 9, std::clamp(v, 0.0f, 1.0f));
}

int VireoLayout::slopeIndexForOrder(float n) noexcept {
    if (!std::isfinite(n)) return -1;
    const float rounded = std::round(n);
    // Orders within 0.001 of a whole number snap to it, so 2.0004 gives the same index as 2.
    if (std::fabs(n - rounded) <= 0.001f) n = rounded;
    const float d = 6.0f * n;
    if (!(d > 0.0f)) return -1;
    static constexpr float xs[] = {0.0f, 36.0f, 48.0f, 72.0f, 96.0f, 100.0f};
    static constexpr float ys[] = {-1.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    // Whole orders 1..6 fall on the first segment and give 0..5 (n = 3: d = 18, -1 + 6 * 18 / 36 =
    // 2); 8 gives 6, 12 gives 7 and 16 gives 8, while d = 60 gives 6.5, which lround takes to 7.
    const float index = interpolate(xs, ys, 6, d);
    return int(std::lround(std::clamp(index, -1.0f, 8.0f)));
}
