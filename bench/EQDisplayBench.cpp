// The EQ display's costs, in µs:
//
//   BandCurve            recomputing one band's response (design, squared magnitudes on the 854-column grid,
//                        dB, rows) and the result curve it belongs to, as one step of a drag does
//   BandCurvePlain       the baseline: one log10 per column of the same grid
//   EQDisplayPaint/1,/2  a full paint of the display with 24 bands in use, all selected (fills, lines, stems,
//                        handles, three result curves), 850 × 524 at backing scale 1 and 2
//   EQDisplayPlain/1,/2  the baseline: a memset of the same bitmap

#include <benchmark/benchmark.h>

#include "editor/EQController.h"
#include "editor/EQCurve.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"

#include <cmath>
#include <cstring>
#include <vector>

#if !defined(_WIN32)
#include "editor/GenericPluginInterface.h"
#include "gui/RootControl.h"
#include "gui/UserInterface.h"
#include "product/VireoPlugin.h"
#include "tests/gui/FakePlatform.h"
#include "tests/support/ScratchFolder.h"
// The display-paint benchmark is built only off Windows, where the plugin, UI, fake platform and
// scratch-folder headers above are included; this macro gates it below.
#define VIREO_BENCH_DISPLAY 1
#endif

namespace {

// Only the display size is set; every other geometry field keeps its default.
EQDisplayGeometry geometry850() {
    EQDisplayGeometry g;
    g.width = 850.0f;
    g.height = 524.0f;
    return g;
}

// Twenty-four enabled bands get shapes cycling 0..7, frequencies stepping 0.4 from 5, and gains
// and slopes cycling over nine values; one full update before the loop means each iteration pays
// only for band 5's change.
void BandCurve(benchmark::State& state) {
    EQCurveSet set;
    set.setGeometry(geometry850());
    for (int b = 0; b < 24; ++b) {
        EQBandCurve& c = set.band(b);
        c.setValue(EQBandCurve::kShape, float(b % 8));
        c.setValue(EQBandCurve::kFrequency, 5.0f + 0.4f * float(b));
        c.setValue(EQBandCurve::kGain, float(b % 9) - 4.0f);
        c.setValue(EQBandCurve::kSlope, float(b % 9));
        c.setValue(EQBandCurve::kState, EQBandCurve::kEnabled);
    }
    set.update(false);
    float f = 8.0f;
    for (auto _ : state) {
        // Frequency climbs by 0.01 from 8 and wraps back to 8 once past 12, so every iteration
        // sets a new value, about 400 per sweep.
        f = f > 12.0f ? 8.0f : f + 0.01f;
        set.band(5).setValue(EQBandCurve::kFrequency, f);
        // Band 5 is marked changed before update(false); reading result(2)'s rows keeps the
        // computed curve observable to the optimiser.
        set.bandChanged(5);
        set.update(false);
        benchmark::DoNotOptimize(set.result(2).rows().data());
    }
}
BENCHMARK(BandCurve)->Unit(benchmark::kMicrosecond);

void BandCurvePlain(benchmark::State& state) {
    std::vector<float> values(854, 1.5f), out(854);
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i)
            out[i] = 10.0f * std::log10(values[i] + float(i));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BandCurvePlain)->Unit(benchmark::kMicrosecond);

#ifdef VIREO_BENCH_DISPLAY
// Host-side listener stub: every resize is accepted and every context-menu request declined.
struct NoEmbedding : GenericPluginInterface::InterfaceListener {
    bool requestResize(int, int) override { return true; }
    bool showParameterContextMenu(int, float, float) override { return false; }
};

void EQDisplayPaint(benchmark::State& state) {
    const float scale = float(state.range(0));
    vireo_test::ScratchHome home;
    std::unique_ptr<VireoPlugin> plugin = VireoPlugin::create();
    guitest::FakePlatform platform;
    {
        gui::UserInterface ui{platform, platform.clock()};
        ui.root().setSize(850.0f, 524.0f);
        NoEmbedding embedding;
        std::unique_ptr<GenericPluginInterface> window = createPluginInterface(*plugin, ui, &embedding);
        std::array<EQController::BandParameters, 24> bands{};
        for (int b = 0; b < 24; ++b) {
            // Maps a per-band parameter to band b's global parameter index.
            auto at = [b](VireoParameters::BandParameter p) {
                return VireoParameters::bandParameterIndex(b, p);
            };
            bands[size_t(b)] = {
                at(VireoParameters::kBandFrequency), at(VireoParameters::kBandGain),
                at(VireoParameters::kBandQ),         at(VireoParameters::kBandShape),
                at(VireoParameters::kBandSlope),     at(VireoParameters::kBandStereoPlacement),
                at(VireoParameters::kBandState)};
            // Same shape, frequency and gain pattern as BandCurve; state 1 enables the band.
            plugin->parameterAt(bands[size_t(b)].shape)->setPlain(float(b % 8), 0);
            plugin->parameterAt(bands[size_t(b)].frequency)->setPlain(5.0f + 0.4f * float(b), 0);
            plugin->parameterAt(bands[size_t(b)].gain)->setPlain(float(b % 9) - 4.0f, 0);
            plugin->parameterAt(bands[size_t(b)].state)->setPlain(1.0f, 0);
        }
        EQController* eq = ui.root().create<EQController>(*window, bands);
        eq->setBounds(0, 0, 850, 524);
        // Called once with -1, then every band is selected, so each paint draws all 24 bands
        // selected.
        eq->parameterChanged(-1);
        eq->selectAll();
        // The bitmap is in backing pixels: 850 × 524 at scale 1, 1700 × 1048 at scale 2.
        gui::Bitmap target(int(850 * scale), int(524 * scale));
        for (auto _ : state) {
            // A new Canvas per iteration, so its construction is timed together with the paint.
            gui::Canvas canvas(target, scale);
            eq->paint(canvas);
            benchmark::DoNotOptimize(target.pixels().data());
        }
        // The window is closed while the UI it was created with still exists.
        window->close();
    }
}
BENCHMARK(EQDisplayPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
#endif

void EQDisplayPlain(benchmark::State& state) {
    const int scale = int(state.range(0));
    gui::Bitmap target(850 * scale, 524 * scale);
    for (auto _ : state) {
        // Fills the whole bitmap, size_bytes() bytes, with 0x20: the floor any paint of this size
        // must pay.
        std::memset(target.pixels().data(), 0x20, target.pixels().size_bytes());
        benchmark::DoNotOptimize(target.pixels().data());
    }
}
BENCHMARK(EQDisplayPlain)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
