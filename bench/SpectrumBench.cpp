// Spectrum display costs on the editor thread, per animation tick.
//
// One plotter's update on an 850 px wide display at an analysis size of 8192: the presenter reading a new
// frame (bins reduced to one record per distinct bin before any logarithm), the ballistics, the per-pixel
// cubic interpolation, running maximum and smoothing, then the plotter's rows. Against a plain baseline:
// a per-pixel log10 of the largest magnitude of the same bins (no ballistics, no smoothing).

#include <benchmark/benchmark.h>

#include "editor/FrequencySpectrumDisplay.h"
#include "editor/SpectrumPlotter.h"
#include "framework/SpectrumSource.h"
#include "gui/OpenSaveDialog.h"
#include "gui/PlatformDelegate.h"
#include "gui/PopupMenu.h"
#include "gui/SelectFolderDialog.h"
#include "gui/Text.h"
#include "gui/TextEditor.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 8192;
constexpr int kWidth = 850;

// A platform that offers nothing (the bench never shows a window).
class NullPlatform : public gui::PlatformDelegate {
public:
    std::unique_ptr<gui::OpenSaveDialog> createOpenSaveDialog(bool) override { return nullptr; }
    std::unique_ptr<gui::PopupMenu> createPopupMenu() override { return nullptr; }
    std::unique_ptr<gui::SelectFolderDialog> createFolderDialog() override { return nullptr; }
    std::unique_ptr<gui::Text> createText() override { return nullptr; }
    std::unique_ptr<gui::TextEditor> createTextEditor(gui::UserInterface&) override { return nullptr; }
    gui::Point usableScreenSize() override { return {1920, 1080}; }
    std::string readClipboardText() override { return {}; }
    void writeClipboardText(const std::string&) override {}
    float doubleClickDistance() override { return 4; }
    int doubleClickTime() override { return 500; }
    bool messageBox(const std::string&, int, std::function<void()>) override { return false; }
    std::unique_ptr<gui::Timer> createTimer() override { return nullptr; }
};

// An analyser output with a new, slightly different frame at every read.
class BenchSource : public SpectrumSource {
public:
    BenchSource() : bins_(kSize / 2 + 1) {
        for (std::size_t i = 0; i < bins_.size(); ++i)
            bins_[i] = 0.5f / (1.0f + 0.01f * float(i)) * (1.0f + 0.3f * std::sin(0.37f * float(i)));
    }
    void lock() override {}
    void unlock() override {}
    const float* data() const override { return bins_.data(); }
    int32_t size() const override { return kSize; }
    int32_t frameCounter() const override { return frames_; }
    void next() {
        ++frames_;
        bins_[std::size_t(frames_ % 100)] *= 1.0001f;
    }

private:
    std::vector<float> bins_;
    int32_t frames_ = 0;
};

void BM_SpectrumPlainLogBaseline(benchmark::State& state) {
    BenchSource source;
    std::vector<float> out(kWidth);
    const float lo = 4.321928f, hi = 14.287712f;
    for (auto _ : state) {
        source.next();
        const float* d = source.data();
        int previous = -1;
        for (int x = 0; x < kWidth; ++x) {
            const float o = lo + float(x) * (hi - lo) / float(kWidth - 1);
            const int bin = std::min(int(float(kSize) * std::exp2(o) / 44100.0f), kSize / 2 - 1);
            float m = d[bin];
            for (int b = previous + 1; b < bin; ++b)
                m = std::max(m, d[b]);
            previous = bin;
            out[std::size_t(x)] = 20.0f * std::log10(m + 1e-10f);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpectrumPlainLogBaseline);

void BM_SpectrumPresenterAndRows(benchmark::State& state) {
    NullPlatform platform;
    gui::UserInterface ui(platform, [] { return std::uint32_t(0); });
    BenchSource source;
    {
        FrequencySpectrumDisplay display(ui);
        display.setBounds(0, 0, kWidth, 400);
        display.leftInset.assign(16);
        SpectrumPlotter& plotter = display.addPlotter(&source);
        plotter.visible.assign(true);
        plotter.update(16); // the mapping
        for (auto _ : state) {
            source.next();
            benchmark::DoNotOptimize(plotter.update(16));
            benchmark::DoNotOptimize(plotter.rows());
        }
    }
}
BENCHMARK(BM_SpectrumPresenterAndRows);

} // namespace
