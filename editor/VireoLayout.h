#pragma once
// The equaliser window's geometry for a window size, as plain figures (the window applies them), and the
// fixed colours and maps its panels share: the band colours and the Gain knob's position map.
// Thread: any (pure functions).

#include "gui/Geometry.h"

struct VireoLayout {
    // Analyser ranges (the "Analyzer Range" parameter's values).
    enum AnalyzerRange : int { kRange60 = 0, kRange90 = 1, kRange120 = 2 };

    float width = 0.0f, height = 0.0f;
    // Extra room of the larger sizes: clamp(floor((h - 524) / 8), 0, 30), px.
    float m = 0.0f;
    // The EQ display: (0, 0) to (w - 28, h); its band-control reserve, px.
    float displayWidth = 0.0f;
    float bandControlReserve = 0.0f;
    // The analyser scale: the spectrum's bottom level c (lowered by one label step under the piano
    // roll), the alternative b and the level C at the gain area's lower end, dB; the label step, dB.
    float spectrumBottom = 0.0f;
    float alternativeBottom = 0.0f;
    float scaleBottom = 0.0f;
    int labelStep = 0;
    // The spectrum scale's height as a share of the gain area's height (c / C).
    float spectrumScaleRatio() const noexcept {
        return scaleBottom != 0.0f ? spectrumBottom / scaleBottom : 1.0f;
    }
    // Tops (px from the window's top) and heights.
    float bandControlsTop = 0.0f;
    float outputOptionsTop = 0.0f;
    float pianoHeight = 0.0f;
    float pianoTop = 0.0f;
    float bottomBarTop = 0.0f;
    float analyzerPanelTop = 0.0f;

    static VireoLayout compute(float width, float height, int analyzerRange, bool pianoRoll) noexcept;

    // Band i (0..23): colour i mod 8 of the table, its HSL saturation halved for bands 8..15 and
    // quartered for 16..23.
    static gui::Color bandColour(int band) noexcept;
    // The band controls' tint when several bands are selected.
    static constexpr gui::Color kNeutralTint{128, 128, 128, 255};

    // The Gain knob: position p (0..1) to the Gain parameter's normalised value and back, piecewise
    // linear (fine steps around 0 dB).
    static float gainValueForPosition(float p) noexcept;
    static float gainPositionForValue(float v) noexcept;

    // The slope list index for a filter order n (6n dB/oct through the slope list's points), clamped to
    // -1..8; -1 when the slope is not positive.
    static int slopeIndexForOrder(float n) noexcept;
};
