/*
 * Adds a gain axis over the frequency spectrum display. Gain in dB maps to rows between the
 * insets, symmetric around 0 dB over plus or minus range_, with horizontal grid lines, gain labels
 * and a spectrum-level scale at the right. range_ is the range shown and targetDisplayRange the
 * range wanted. propertyChanged animates range_ toward the target, so every mapping and drawing
 * follows the animation step by step. All horizontal lines come from one cached, edge-faded line
 * bitmap, rebuilt after a size, scale or colour change.
 */
#include "editor/FrequencyGainDisplay.h"

#include "gui/Animation.h"
#include "gui/Canvas.h"
#include "gui/Pixels.h"
#include "gui/Text.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kScaleTextMargin = 4.0f;
}

FrequencyGainDisplay::FrequencyGainDisplay(gui::UserInterface& ui) : FrequencySpectrumDisplay(ui) {}

FrequencyGainDisplay::~FrequencyGainDisplay() {
    // Stops any running range animation, so it never writes to range_ after this object is gone.
    animator().cancel(&range_);
}

// --- Display range ---

void FrequencyGainDisplay::setDisplayRangeIndex(int index, bool animate) {
    // An out-of-range index clamps to the first or last entry of kDisplayRanges. When animated,
    // only the target is set, and propertyChanged starts the animation.
    const float dB = kDisplayRanges[std::size_t(std::clamp(index, 0, int(kDisplayRanges.size()) - 1))];
    if (animate)
        targetDisplayRange.assign(dB);
    else
        setDisplayRangeNow(dB);
}

bool FrequencyGainDisplay::displayRangeAnimating() const noexcept {
    return range_.value() != targetDisplayRange.value();
}

void FrequencyGainDisplay::setDisplayRangeNow(float dB) {
    animator().cancel(&range_);
    targetDisplayRange.assign(dB);
    // Assigning the target just started an animation through propertyChanged. Cancelling it again
    // lets range_ jump straight to dB.
    animator().cancel(&range_);
    range_.assign(dB);
}

// --- Gain mapping ---

float FrequencyGainDisplay::usableHeight() const noexcept {
    // The space the gain grid spans; the left inset is subtracted twice, once above and once below
    // the grid.
    return height() - 2 * leftInset.value() - bandControlReserve.value() - topInset.value() -
           bottomInset.value();
}

float FrequencyGainDisplay::pixelsPerDb() const noexcept {
    const float R = range_.value();
    // Half the usable height less one pixel, floored. Example: 201 px and a 12 dB range give 100 /
    // 12 ≈ 8.33 px per dB, with +12 dB at the top line and -12 dB 200 px lower.
    const float half = std::floor((usableHeight() - 1.0f) * 0.5f);
    return R > 0 ? std::max(half, 0.0f) / R : 0.0f;
}

float FrequencyGainDisplay::yForGain(float dB) const noexcept {
    return topInset.value() + leftInset.value() + (range_.value() - dB) * pixelsPerDb();
}

float FrequencyGainDisplay::gainForY(float y) const noexcept {
    const float p = pixelsPerDb();
    // A zero, negative or not-a-number scale gives no mapping, and 0 dB is returned.
    if (!(p > 0)) return 0.0f;
    return range_.value() - (y - leftInset.value() - topInset.value()) / p;
}

float FrequencyGainDisplay::gainStep() const {
    const float R = range_.value();
    // Tall grids use fixed steps chosen by range. Short ones keep the whole range or half of it as
    // the step: range 12 gives step 6 (12, 6, 0, -6, -12), range 15 gives step 15 (15, 0, -15).
    if (usableHeight() >= 140.0f) {
        if (R < 7) return 1;
        if (R < 13) return 3;
        if (R < 20) return 6;
        return 10;
    }
    const long rounded = std::lround(R);
    return (rounded % 2 != 0) ? R : R * 0.5f;
}

std::vector<int> FrequencyGainDisplay::gainLines() const {
    std::vector<int> out;
    const int R = int(std::lround(range_.value()));
    const int step = std::max(1, int(std::lround(gainStep())));
    if (R <= 0) return out;
    // Runs from +R down to -R in whole steps. Example: range 12 with step 3 gives nine lines, 12
    // to -12.
    for (int g = R; g >= -R; g -= step)
        out.push_back(g);
    return out;
}

std::string FrequencyGainDisplay::gainLabelText(int dB) {
    // Positive values get a "+", while 0 and negatives print as they are: 6 gives "+6", -6 gives
    // "-6".
    return dB >= 1 ? "+" + std::to_string(dB) : std::to_string(dB);
}

std::vector<int> FrequencyGainDisplay::spectrumScaleLevels() const {
    std::vector<int> out;
    const int k = spectrumLabelStep.value();
    if (k <= 0) return out;
    const float bottom = spectrumBottomLevel.value();
    // The cap of 1000 entries bounds the loop when the levels span a huge range.
    for (int v = int(std::lround(spectrumTopLevel.value())); float(v) >= bottom && out.size() < 1000; v -= k)
        out.push_back(v);
    return out;
}

std::vector<int> FrequencyGainDisplay::spectrumGridLevels() const {
    std::vector<int> out;
    const int k = spectrumLabelStep.value();
    if (k <= 0) return out;
    // start is the spectrum level at the row of the lowest gain line. Only levels strictly below
    // it are listed, so these lines carry the grid on under the gain grid.
    const float start = spectrumLevelForRow(yForGain(-range_.value()));
    if (!std::isfinite(start)) return out;
    int v = int(std::floor(start / float(k))) * k;
    // Example: start -55 with step 10 gives floor(-5.5) = -6, so -60. Start -60 with step 12 gives
    // -60, which equals start, so v moves to -72.
    if (float(v) >= start) v -= k;
    const float bottom = spectrumBottomLevel.value();
    for (; float(v) >= bottom && out.size() < 1000; v -= k)
        out.push_back(v);
    return out;
}

// --- Drawing ---

const gui::Bitmap& FrequencyGainDisplay::horizontalLineImage() {
    const float scale = backingScale();
    const int w = std::max(1, int(std::lround((width() - labelRightMargin.value()) * scale)));
    // The bitmap is reused until it is invalidated or the device width changes.
    if (hLineValid_ && hLine_.width() == w) return hLine_;
    hLineValid_ = true;
    hLine_ = gui::Bitmap(w, 1);
    const gui::Color c = gridColor.value().withAlpha(std::uint8_t(scaledGridAlpha()));
    const float fade = std::min(edgeFadeLength.value() * scale, w * 0.5f);
    std::uint32_t* row = hLine_.row(0);
    for (int x = 0; x < w; ++x) {
        // Distance from the pixel centre to the nearer end. Alpha ramps up over fade device px,
        // capped at half the width; with fade 20, x = 0 gets alpha 6.
        const float distance = std::min(float(x) + 0.5f, float(w) - float(x) - 0.5f);
        const int a = fade > 0 && distance < fade ? int(std::lround(255.0f * distance / fade)) : 255;
        row[x] = gui::pixels::premultiply(c, a);
    }
    hLine_.touch();
    return hLine_;
}

namespace {
// The alpha of a horizontal line near the top or bottom edge: base, or at most q * num / den + offset.
int verticalEdgeAlpha(float y, float height, float fade, int base, int divisor, int offset) {
    const float distance = std::min(y, height - y);
    if (!(fade > 0) || distance >= fade) return base;
    const int q = std::clamp(int(std::lround(std::max(distance, 0.0f) * 255.0f / fade)), 0, 255);
    return std::min(base, q / divisor + offset);
}
} // namespace

void FrequencyGainDisplay::drawGainGrid(gui::Canvas& canvas) {
    const gui::Bitmap& line = horizontalLineImage();
    const float scale = backingScale();
    const float fade = edgeFadeLength.value();
    for (int g : gainLines()) {
        const float y = std::floor(yForGain(float(g)) * scale) / scale;
        // The 0 dB line is fully opaque away from the edges and other gain lines about half
        // opaque; all fade near the top and bottom.
        const int a = verticalEdgeAlpha(y, height(), fade, g == 0 ? 255 : 127, 4, 64);
        canvas.drawDeviceImage(line, {0, y}, a);
    }
    for (int v : spectrumGridLevels()) {
        const float y = std::floor(spectrumRowForLevel(float(v)) * scale) / scale;
        // Spectrum lines that fall below the control are skipped.
        if (y >= height()) continue;
        const int a = verticalEdgeAlpha(y, height(), fade, 47, 8, 16);
        canvas.drawDeviceImage(line, {0, y}, a);
    }
}

void FrequencyGainDisplay::drawScaleLabels(gui::Canvas& canvas) {
    if (!showScale.value()) return;
    const float spectrumWidth =
        spectrumLabelMode.value() == 2 ? kSpectrumStripWidth : kWideSpectrumStripWidth;
    const float spectrumRight = width();
    const float gainRight = width() - spectrumWidth;
    const int R = int(std::lround(range_.value()));
    auto drawRight = [&](const std::string& s, gui::Color c, float right, float y) {
        gui::Text& t = cachedText(s, c);
        const gui::Point size = t.measuredSize();
        // Rounded positions keep text on whole pixels, and each label is centred vertically on its
        // line.
        canvas.drawText(t, {std::round(right - kScaleTextMargin - size.x), std::round(y - size.y * 0.5f)});
    };
    // Gain labels, every line but the top one.
    for (int g : gainLines())
        if (g < R) drawRight(gainLabelText(g), gainLabelColor.value(), gainRight, yForGain(float(g)));
    // The spectrum scale.
    if (spectrumLabelStep.value() > 0) {
        for (int v : spectrumScaleLevels()) {
            const float y = spectrumRowForLevel(float(v));
            if (y > height()) continue;
            drawRight(gainLabelText(v), labelColor.value(), spectrumRight, y);
        }
    } else {
        for (int g : gainLines()) {
            const float y = yForGain(float(g));
            // Without a label step, the spectrum scale reuses the gain lines. The top one reads
            // "Spectrum" and the others show the rounded spectrum level at their row.
            const std::string s =
                g >= R ? std::string("Spectrum") : gainLabelText(int(std::lround(spectrumLevelForRow(y))));
            drawRight(s, labelColor.value(), spectrumRight, y);
        }
    }
}

void FrequencyGainDisplay::paint(gui::Canvas& canvas) {
    // Layers draw back to front: grids, then spectra at full opacity, then labels, zoom edges and
    // the hover label on top.
    gui::Control::paint(canvas);
    drawFrequencyGrid(canvas);
    drawGainGrid(canvas);
    drawSpectra(canvas, 255);
    drawFrequencyLabels(canvas);
    drawScaleLabels(canvas);
    drawZoomEdges(canvas);
    drawHoverLabel(canvas);
}

// --- Changes ---

void FrequencyGainDisplay::resized() {
    FrequencySpectrumDisplay::resized();
    hLineValid_ = false;
}

void FrequencyGainDisplay::backingScaleChanged(float scale) {
    FrequencySpectrumDisplay::backingScaleChanged(scale);
    hLineValid_ = false;
}

void FrequencyGainDisplay::propertyChanged(AbstractProperty* which) {
    if (which == &targetDisplayRange) {
        // Each new target starts an animation from the current range_ over kRangeAnimationMs.
        // Listeners hear of it at once, and again on each change of range_.
        gui::animateProperty(&animator(), range_, targetDisplayRange.value(), this, kRangeAnimationMs);
        displayRangeChanged.fire(this);
    } else if (which == &range_) {
        displayRangeChanged.fire(this);
        repaint();
    } else if (which == &bandControlReserve || which == &gainLabelColor || which == &showScale ||
               which == &spectrumLabelStep || which == &spectrumLabelMode || which == &scaleAlignment) {
        repaint();
    } else {
        // These change the line bitmap's colour, length or fade, so the cache is rebuilt on the
        // next draw.
        if (which == &gridColor || which == &labelRightMargin || which == &edgeFadeLength || which == &bounds)
            hLineValid_ = false;
        FrequencySpectrumDisplay::propertyChanged(which);
    }
}
