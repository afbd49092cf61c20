#include "editor/SpectrumPlotter.h"

#include "editor/FrequencySpectrumDisplay.h"
#include "framework/SpectrumSource.h"
#include "gui/Canvas.h"

#include <algorithm>
#include <cmath>

SpectrumPlotter::SpectrumPlotter(gui::UserInterface& ui, FrequencySpectrumDisplay& display,
                                 SpectrumSource* source)
    : gui::Component(ui), display_(display), source_(source) {}

SpectrumPlotter::~SpectrumPlotter() = default;

void SpectrumPlotter::synchronize() {
    const int w = std::max(0, int(std::lround(display_.width())));
    presenter_.lowestOctave.assign(display_.octaveForX(0.0f));
    presenter_.highestOctave.assign(display_.octaveForX(float(w - 1)));
    presenter_.sampleRate.assign(display_.sampleRate.value());
    presenter_.columnCount.assign(w);
    // The floor lies two pixels below the bottom edge (half the label strip higher with the zoom strip), so
    // a falling spectrum leaves the view.
    float floorRow = display_.height() + 2.0f;
    if (display_.zoomStripEnabled.value()) floorRow -= display_.labelStripHeight() * 0.5f;
    presenter_.floorLevel.assign(display_.spectrumLevelForRow(floorRow));
    floorRow_ = floorRow;
}

bool SpectrumPlotter::update(float elapsedMs) {
    synchronize();
    bool changed;
    if (source_) {
        source_->lock();
        changed = presenter_.update(source_, elapsedMs);
        source_->unlock();
    } else {
        changed = presenter_.update(nullptr, elapsedMs);
    }
    const bool wasVisible = anyVisible_;
    computeRows();
    return changed && (anyVisible_ || wasVisible);
}

void SpectrumPlotter::computeRows() {
    const int w = presenter_.columnCount.value();
    rows_.assign(std::size_t(std::max(w, 0) + 4), display_.height());
    anyVisible_ = false;
    if (w <= 0) return;
    const float* out = presenter_.output();
    // A row counts as shown when it lies above the display's bottom and above the floor's row (with the
    // zoom strip the floor lies inside the strip, where a spectrum at rest would otherwise keep the display
    // repainting).
    const float shown = std::min(display_.height(), floorRow_ - 0.5f);
    for (int x = 0; x < w; ++x) {
        const float y = display_.spectrumRowForLevel(out[x]);
        rows_[std::size_t(x + 2)] = y;
        if (y < shown) anyVisible_ = true;
    }
    rows_[0] = rows_[1] = rows_[2];
    rows_[std::size_t(w + 2)] = rows_[std::size_t(w + 3)] = rows_[std::size_t(w + 1)];
}

void SpectrumPlotter::draw(gui::Canvas& canvas, int alpha) {
    if (rows_.empty() || !anyVisible_) return;
    const int n = int(rows_.size());
    points_.resize(std::size_t(n));
    const float bottom = display_.height();
    for (int i = 0; i < n; ++i)
        points_[std::size_t(i)] = {float(i - 2), std::min(rows_[std::size_t(i)], bottom + 2.0f)};
    canvas.fillRegion(points_, bottom, fillColor.value(), lineColor.value(), lineWidth.value(), alpha);
}
