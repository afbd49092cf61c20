#pragma once
// A frequency display with live spectrum curves (one SpectrumPlotter each), frequency labels along the
// bottom edge, an optional hover frequency readout and an optional zoom strip: dragging in the strip
// zooms (vertically) or pans (horizontally) the octave range, a double click shows the full range, the
// wheel zooms around the pointer. Levels are in dB, positions in local logical px. Thread: editor.

#include "editor/FrequencyDisplay.h"
#include "gui/Animator.h"
#include "gui/Bitmap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SpectrumPlotter;
class SpectrumSource;

namespace gui {
class Text;
} // namespace gui

class FrequencySpectrumDisplay : public FrequencyDisplay, public gui::AnimatedObject {
public:
    // The default frequency range: 10 Hz to 30 kHz.
    static constexpr float kDefaultLowestOctave = 3.321928f;
    static constexpr float kDefaultHighestOctave = 14.872674f;
    // A label within this distance of the pointer catches the zoom anchor (px).
    static constexpr float kLabelSnapDistance = 20.0f;
    // The smallest span of the zoom (octaves).
    static constexpr float kMinimumSpan = 2.0f;

    explicit FrequencySpectrumDisplay(gui::UserInterface& ui);
    ~FrequencySpectrumDisplay() override;

    // Bottom inset B (px) and the zoom strip switch.
    Property<float> bottomInset{this, 0.0f};
    Property<bool> zoomStripEnabled{this, false};
    // Grid lines and labels fade out within this distance of the display edges (px).
    Property<float> edgeFadeLength{this, 40.0f};
    // The alpha (0..255) of the frequency grid lines.
    Property<int> gridLineStrength{this, 128};
    // Space kept free at the right of the labels and lines (px); extra height of the label strip (px).
    Property<float> labelRightMargin{this, 0.0f};
    Property<float> labelStripExtraHeight{this, 0.0f};
    Property<gui::Color> labelColor{this, gui::Color(0, 0, 0, 255)};
    // Layout values of the label strip, kept for the window's layout (not used by the drawing here).
    Property<float> labelStripValue{this, 4.0f};
    Property<int> labelStripLevel{this, 255};
    // Labels stop at this frequency (Hz).
    Property<float> highestLabelledFrequency{this, 20000.0f};
    // The levels at the top and bottom of the spectrum area (dB).
    Property<float> spectrumTopLevel{this, 0.0f};
    Property<float> spectrumBottomLevel{this, -60.0f};
    Property<gui::Color> hoverLabelColor{this, gui::Color(0, 0, 0, 255)};
    Property<bool> showFrequencyOnHover{this, false};
    // Spectrum top inset and top inset T (px).
    Property<float> spectrumTopInset{this, 0.0f};
    Property<float> topInset{this, 0.0f};
    // The sample rate of the analysed signal (Hz), given to every plotter's presenter.
    Property<float> sampleRate{this, 44100.0f};

    // --- Plotters ---
    // Adds a plotter (owned) reading source (may be null, set later on the plotter).
    SpectrumPlotter& addPlotter(SpectrumSource* source);
    int plotterCount() const noexcept { return int(plotters_.size()); }
    SpectrumPlotter& plotter(int i) const { return *plotters_[std::size_t(i)]; }

    // --- Zoom ---
    // The zoom strip's rectangle (empty when the strip is off), local px.
    gui::Rect zoomStripRect() const;
    bool inZoomStrip(gui::Point local) const;
    // Sets the range so that anchorOctave lies at anchorFraction (0..1) of a span of span octaves (at
    // least 2), limited to the octave limits.
    void setFrequencyRange(float anchorOctave, float anchorFraction, float span);
    // The full range of the limits (0 .. 17 octaves).
    void resetFrequencyRange();
    // The octave of the first label within 20 px of octave, else octave itself.
    float snapToLabel(float octave) const;

    // --- Rows ---
    // y = T + L + (top - v) * (height - 2L - spectrumTopInset - B - T - 1) / (top - bottom).
    float spectrumRowForLevel(float dB) const;
    float spectrumLevelForRow(float y) const;

    // --- Labels ---
    // The frequencies (Hz) labelled at the current width and range, left to right.
    const std::vector<float>& labelFrequencies() const;
    const std::vector<std::string>& labelTexts() const;
    // "20", "500", "1k", "20k": the text of a label frequency.
    static std::string labelText(float hz);
    // The height of the label strip (text line plus the extra height), px.
    float labelStripHeight() const;
    // The hover readout ("1.23 kHz"-style three significant digits then " Hz"), empty when none shows.
    std::string hoverText() const;
    static std::string hoverTextFor(float hz);

    // --- Drawing steps ---
    void drawSpectra(gui::Canvas& canvas, int alpha);
    void drawFrequencyLabels(gui::Canvas& canvas);
    void drawZoomEdges(gui::Canvas& canvas);
    // The frequency grid as prebuilt vertical line images, faded near the edges.
    void drawFrequencyGrid(gui::Canvas& canvas) override;
    void drawHoverLabel(gui::Canvas& canvas);
    // Grid, spectra, labels, zoom edges, hover label.
    void paint(gui::Canvas& canvas) override;

    // Updates every visible plotter with the milliseconds since the previous tick; repaints when needed.
    void animationTick(gui::Animator& animator) override;
    // Ticks are needed while the display is shown and a spectrum shows above its floor, or the probe
    // says sound arrived (without a probe: always).
    bool needsAnimationTicks() const override;
    // Tells whether sound (not silence) reached the display's sources since it was last asked.
    void setSoundProbe(std::function<bool()> probe) { soundProbe_ = std::move(probe); }
    // Updates every visible plotter by elapsedMs (the tick's work; tests call it directly). True when a
    // plotter changed.
    bool updatePlotters(float elapsedMs);

    void mouseDown(int button, gui::Point p, int flags) override;
    void mouseMoved(gui::Point p, int flags) override;
    void mouseUp(int button, gui::Point p, int flags) override;
    void mouseExited() override;
    void doubleClicked() override;
    bool wheelSpeed(gui::Point p, int flags, float amount, int axis) override;
    void resized() override;
    void backingScaleChanged(float scale) override;
    void propertyChanged(AbstractProperty* which) override;

    // The zoom drag in progress (tests).
    bool zoomDragging() const noexcept { return zoom_.active; }

protected:
    void frequencyRangeChanged() override;
    // The alpha of a line image at x: grid line strength scaled by the distance to the edges.
    int edgeAlpha(float x, int strength) const;
    // The vertical line image (rebuilt lazily), one device px wide.
    const gui::Bitmap& verticalLineImage();
    void invalidateImages();
    // Starts (press) or re-takes the zoom anchor at p.
    void takeZoomAnchor(gui::Point p);
    void updateHover(gui::Point p);
    // A text object for s in colour (kept between paints; the platform caches its rendering).
    gui::Text& cachedText(const std::string& s, gui::Color colour);
    void clearTextCache();

private:
    void rebuildLabels() const;

    std::vector<std::unique_ptr<SpectrumPlotter>> plotters_;
    std::map<std::pair<std::string, std::uint32_t>, std::unique_ptr<gui::Text>> textCache_;
    // Labels (rebuilt lazily when the range, the width or the label colour changes).
    mutable std::vector<float> labelHz_;
    mutable std::vector<std::string> labelTexts_;
    mutable bool labelsValid_ = false;
    gui::Bitmap vLine_;
    bool vLineValid_ = false;
    // Zoom drag.
    struct ZoomDrag {
        bool active = false;
        bool vertical = true;
        gui::Point press;
        gui::Point last;
        float anchor = 0, fraction = 0, span = 0;
        float mx = 0, my = 0;
    } zoom_;
    // Hover readout.
    std::unique_ptr<gui::Text> hoverLabel_;
    gui::Point hoverPointer_;
    bool hoverPointerInside_ = false;
    gui::Point hoverPlaced_;
    bool hoverPlacedValid_ = false;
    float hoverHz_ = 0;
    int hoverOpacity_ = 0;
    int hoverTargetOpacity_ = 0;
    // The previous animation tick's clock reading.
    std::uint32_t lastTick_ = 0;
    bool lastTickValid_ = false;
    bool showing_ = true; // the last update left a spectrum in view
    std::function<bool()> soundProbe_;
};
