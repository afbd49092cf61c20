#pragma once
// A spectrum display with a gain axis: the display range R (dB above and below 0 dB) animates linearly
// to its target over 250 ms; gain grid lines, gain labels and the spectrum scale follow it. Positions
// are local logical px, gains dB. Thread: editor.

#include "editor/FrequencySpectrumDisplay.h"

#include <array>
#include <string>
#include <vector>

class FrequencyGainDisplay : public FrequencySpectrumDisplay {
public:
    // The "Display Range" parameter's values (dB) by index.
    static constexpr std::array<float, 4> kDisplayRanges{3.0f, 6.0f, 12.0f, 30.0f};
    static constexpr int kRangeAnimationMs = 250;
    // Widths of the gain label strip and of the spectrum label strip (mode 2, else 56), px.
    static constexpr float kGainStripWidth = 24.0f;
    static constexpr float kSpectrumStripWidth = 30.0f;
    static constexpr float kWideSpectrumStripWidth = 56.0f;

    explicit FrequencyGainDisplay(gui::UserInterface& ui);
    ~FrequencyGainDisplay() override;

    // The band-control reserve A at the bottom (px).
    Property<float> bandControlReserve{this, 0.0f};
    Property<gui::Color> gainLabelColor{this, gui::Color(0, 0, 0, 255)};
    // The target display range R_t (dB); R follows it.
    Property<float> targetDisplayRange{this, 30.0f};
    Property<bool> showScale{this, false};
    // The spectrum label step k (dB; 0 labels the gain lines with spectrum levels) and mode (2: labels
    // right-aligned in a 30 px strip; otherwise a 56 px strip).
    Property<int> spectrumLabelStep{this, 0};
    Property<int> spectrumLabelMode{this, 0};
    // Scale alignment (0: at the right edge).
    Property<int> scaleAlignment{this, 0};

    // Fired (sender: this) when R or R_t changed.
    NotifyEvent displayRangeChanged;

    // "Display Range" value 0..3 -> 3, 6, 12, 30 dB as the target (animated), or at once when animate is
    // false (a window that opens shows its range without zooming into it).
    void setDisplayRangeIndex(int index, bool animate = true);
    // R, the current (animated) range, dB.
    float displayRange() const noexcept { return range_.value(); }
    bool displayRangeAnimating() const noexcept;
    // Sets R at once (no animation; R_t too).
    void setDisplayRangeNow(float dB);

    // H = height - 2L - A - T - B, px.
    float usableHeight() const noexcept;
    // p = floor((H - 1) * 0.5) / R, px per dB.
    float pixelsPerDb() const noexcept;
    // y(g) = T + L + (R - g) * p.
    float yForGain(float dB) const noexcept;
    // g(y) = R - (y - L - T) / p.
    float gainForY(float y) const noexcept;

    // The gain grid step (dB) for the current range and usable height.
    float gainStep() const;
    // The gains of the grid lines from R down to -R.
    std::vector<int> gainLines() const;
    // "+6", "0", "-6".
    static std::string gainLabelText(int dB);
    // The spectrum scale's levels (k > 0) from the top level down to the bottom level.
    std::vector<int> spectrumScaleLevels() const;
    // The spectrum grid lines' levels (k > 0).
    std::vector<int> spectrumGridLevels() const;

    void drawGainGrid(gui::Canvas& canvas);
    void drawScaleLabels(gui::Canvas& canvas);
    // Frequency grid, gain grid, spectra, labels, scale, zoom edges.
    void paint(gui::Canvas& canvas) override;
    void propertyChanged(AbstractProperty* which) override;
    void resized() override;
    void backingScaleChanged(float scale) override;

protected:
    const gui::Bitmap& horizontalLineImage();

private:
    Property<float> range_{this, 30.0f};
    gui::Bitmap hLine_;
    bool hLineValid_ = false;
};
