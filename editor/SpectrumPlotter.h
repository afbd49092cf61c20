#pragma once
// One drawn spectrum of a FrequencySpectrumDisplay: reads an analyser output through its presenter,
// turns the presenter's levels into a row per column and draws the filled curve. Thread: editor.

#include "editor/SpectrumPresenter.h"
#include "gui/Component.h"
#include "gui/Geometry.h"

#include <vector>

class FrequencySpectrumDisplay;
class SpectrumSource;

namespace gui {
class Canvas;
}

class SpectrumPlotter : public gui::Component {
public:
    enum class Representation { Rows = 0, Normalised = 1 };

    SpectrumPlotter(gui::UserInterface& ui, FrequencySpectrumDisplay& display, SpectrumSource* source);
    ~SpectrumPlotter() override;

    Property<gui::Color> lineColor{this, gui::Color(255, 255, 255, 90)};
    Property<bool> visible{this, false};
    Property<gui::Color> fillColor{this, gui::Color(255, 255, 255, 20)};
    Property<gui::Color> thirdColor{this, gui::Color(0, 0, 0, 0)};
    Property<float> topLevel{this, 0.0f};      // dB
    Property<float> bottomLevel{this, -60.0f}; // dB
    Property<Representation> representation{this, Representation::Rows};
    Property<float> lineWidth{this, 1.0f}; // px

    SpectrumPresenter& presenter() noexcept { return presenter_; }
    const SpectrumPresenter& presenter() const noexcept { return presenter_; }
    FrequencySpectrumDisplay& display() const noexcept { return display_; }
    void setSource(SpectrumSource* source) noexcept { source_ = source; }
    SpectrumSource* source() const noexcept { return source_; }

    // Takes the display's range, width, sample rate and floor into the presenter.
    void synchronize();
    // synchronize, then the presenter's update with the source locked, then the rows. True when the
    // display should repaint (a value changed and some row lies above the display's bottom).
    bool update(float elapsedMs);
    // Recomputes the rows from the presenter's output (after a load, or a change of the display's levels).
    void computeRows();

    // W + 4 rows: the row of the columns x = -2 .. W + 1 (index x + 2); the margins repeat the ends.
    const float* rows() const noexcept { return rows_.data(); }
    int rowCount() const noexcept { return int(rows_.size()); }
    // True when some row lies above the display's bottom edge and above the floor's row.
    bool anyRowVisible() const noexcept { return anyVisible_; }

    // The filled area down to the display's bottom in the fill colour, then the curve in the line colour;
    // both with alpha (0..255).
    void draw(gui::Canvas& canvas, int alpha);

private:
    FrequencySpectrumDisplay& display_;
    SpectrumSource* source_;
    SpectrumPresenter presenter_;
    std::vector<float> rows_;
    std::vector<gui::Point> points_;
    bool anyVisible_ = false;
    // The row of the presenter's floor at the last synchronisation.
    float floorRow_ = 1e9f;
};
