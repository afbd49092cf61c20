/*
 * Draws live spectrum curves over a frequency grid, with frequency labels, a zoom strip and a
 * hover frequency readout. The label list and the vertical line image are built lazily and marked
 * stale by resizes, range changes and property changes; every reader of the labels calls
 * rebuildLabels first. Each animation tick passes the elapsed milliseconds to the visible
 * plotters, and paint then draws grid, spectra, labels, zoom-edge shades and hover label in that
 * order. A zoom drag begins in mouseDown, zooms or pans in mouseMoved and ends in mouseUp; the
 * wheel zooms at once.
 */
#include "editor/FrequencySpectrumDisplay.h"

#include "editor/SpectrumPlotter.h"
#include "gui/Animation.h"
#include "gui/Canvas.h"
#include "gui/Pixels.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kHoverMargin = 25.0f; // the hover readout keeps this far from the axis ends (px)
constexpr float kHoverFollow = 25.0f; // it follows the pointer once it moved this far (px)
constexpr int kHoverFadeMs = 350;
constexpr float kLabelBottomMargin = 4.0f;
constexpr float kLabelFontSize = 8.0f;
constexpr float kZoomEdgeWidth = 12.0f;

} // namespace

FrequencySpectrumDisplay::FrequencySpectrumDisplay(gui::UserInterface& ui) : FrequencyDisplay(ui) {
    highestOctave.assign(kDefaultHighestOctave);
    lowestOctave.assign(kDefaultLowestOctave);
    // The destructor undoes this registration.
    animator().addAnimatedObject(this);
}

FrequencySpectrumDisplay::~FrequencySpectrumDisplay() {
    animator().removeAnimatedObject(this);
    // The hover fade was started with the address of hoverOpacity_, so it is cancelled here too.
    animator().cancel(&hoverOpacity_);
}

SpectrumPlotter& FrequencySpectrumDisplay::addPlotter(SpectrumSource* source) {
    // The vector owns the plotters through unique_ptr, so the returned reference stays valid when
    // the vector grows.
    plotters_.push_back(std::make_unique<SpectrumPlotter>(userInterface(), *this, source));
    return *plotters_.back();
}

// --- Zoom ---

gui::Rect FrequencySpectrumDisplay::zoomStripRect() const {
    if (!zoomStripEnabled.value()) return {};
    // The strip covers the full width and the label strip's height at the bottom; max keeps its
    // top at 0 or below in a display shorter than the strip.
    return gui::Rect(0, std::max(0.0f, height() - labelStripHeight()), width(), height());
}

bool FrequencySpectrumDisplay::inZoomStrip(gui::Point local) const {
    return zoomStripRect().contains(local);
}

void FrequencySpectrumDisplay::setFrequencyRange(float anchorOctave, float anchorFraction, float span) {
    const float lower = lowestOctave.lower(), upper = highestOctave.upper();
    // Non-finite input leaves the range unchanged.
    if (!std::isfinite(anchorOctave) || !std::isfinite(anchorFraction) || !std::isfinite(span)) return;
    // The span is held between 2 octaves and the whole limit width: with limits 0..17, a span of
    // 30 becomes 17 and a span of 1 becomes 2.
    const float g = std::clamp(span, kMinimumSpan, upper - lower);
    // This puts the anchor at the given fraction of the span, then shifts the window back inside
    // the limits: anchor 10, fraction 0.5, span 4 gives 8..12, while anchor 1 gives -1, clamped to
    // 0..4.
    const float lo = std::clamp(anchorOctave - anchorFraction * g, lower, upper - g);
    setOctaveRange(lo, std::min(lo + g, upper));
}

void FrequencySpectrumDisplay::resetFrequencyRange() {
    setOctaveRange(lowestOctave.lower(), highestOctave.upper());
}

float FrequencySpectrumDisplay::snapToLabel(float octave) const {
    // The labels must be current, since snapping compares screen distances. Labels are tested left
    // to right, so the leftmost one within 20 px wins.
    rebuildLabels();
    const float x = xForOctave(octave);
    for (float hz : labelHz_) {
        const float o = std::log2(hz);
        if (std::fabs(xForOctave(o) - x) <= kLabelSnapDistance) return o;
    }
    return octave;
}

void FrequencySpectrumDisplay::takeZoomAnchor(gui::Point p) {
    const float lo = lowestOctave.value(), hi = highestOctave.value();
    zoom_.press = p;
    zoom_.anchor = snapToLabel(octaveForX(p.x));
    zoom_.span = hi - lo;
    // With a zero span the fraction is 0, which avoids dividing by zero.
    zoom_.fraction = zoom_.span > 0 ? (zoom_.anchor - lo) / zoom_.span : 0.0f;
}

// --- Rows ---

float FrequencySpectrumDisplay::spectrumRowForLevel(float dB) const {
    const float top = spectrumTopLevel.value(), bottom = spectrumBottomLevel.value();
    const float L = leftInset.value(), T = topInset.value();
    const float range = top - bottom;
    const float h = height() - 2 * L - spectrumTopInset.value() - bottomInset.value() - T - 1;
    // This also catches NaN. With equal top and bottom levels every level maps to the top row.
    // Example: top 0, bottom -60, h 300 and T = L = 0 put -30 dB at row 150.
    if (!(std::fabs(range) > 1e-6f)) return T + L;
    return T + L + (top - dB) * h / range;
}

float FrequencySpectrumDisplay::spectrumLevelForRow(float y) const {
    const float top = spectrumTopLevel.value(), bottom = spectrumBottomLevel.value();
    const float L = leftInset.value(), T = topInset.value();
    const float h = height() - 2 * L - spectrumTopInset.value() - bottomInset.value() - T - 1;
    // With a zero usable height every row reads as the top level.
    if (!(std::fabs(h) > 1e-6f)) return top;
    return top - (y - T - L) * (top - bottom) / h;
}

// --- Labels ---

std::string FrequencySpectrumDisplay::labelText(float hz) {
    // The frequency is rounded to whole Hz before the threshold test, so 999.6 Hz becomes "1k";
    // 2500 gives "2.5k" and 20000 gives "20k".
    const long t = std::lround(hz);
    if (t >= 1000) {
        char buf[32];
        const double k = double(t) / 1000.0;
        // Decimal without trailing zeros: 1k, 2.5k.
        std::snprintf(buf, sizeof buf, "%g", k);
        return std::string(buf) + "k";
    }
    return std::to_string(t);
}

std::string FrequencySpectrumDisplay::hoverTextFor(float hz) {
    // Zero, negative, NaN or infinite input reads "0 Hz".
    if (!(hz > 0) || !std::isfinite(hz)) return "0 Hz";
    // Three significant digits.
    const int magnitude = int(std::floor(std::log10(hz)));
    // Rounding to a unit of 10^(magnitude-2) keeps three significant digits: 45.678 has magnitude
    // 1 and unit 0.1, so it becomes "45.7 Hz", and 1234.5 becomes "1230 Hz".
    const double unit = std::pow(10.0, magnitude - 2);
    double rounded = std::round(hz / unit) * unit;
    // The decimals are taken from the rounded value, so 999.6 rounding up to 1000 gets 0 decimals
    // rather than a fourth digit.
    int decimals = std::max(0, 2 - int(std::floor(std::log10(rounded))));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f Hz", decimals, rounded);
    return buf;
}

void FrequencySpectrumDisplay::rebuildLabels() const {
    if (labelsValid_) return;
    // The flag is set before the loop, so the early returns below still leave a valid list.
    labelsValid_ = true;
    labelHz_.clear();
    labelTexts_.clear();
    const float L = leftInset.value(), W = width();
    // The density comes from the px distance between 900 and 1000 Hz times 0.05. At 40 px (density
    // 2) every multiple is labelled; at 20 px (density 1) the multiples 1, 2, 3, 5 and 7 are
    // labelled; below that only 1, 2 and 5.
    const float d0 = (xForOctave(std::log2(1000.0f)) - xForOctave(std::log2(900.0f))) * 0.05f;
    const int density = std::min(2, std::max(0, int(d0)));
    const float highest = highestLabelledFrequency.value();
    float base = 10.0f;
    // The candidates run 10, 20, …, 90, 100, … up to 900 kHz in ascending order.
    for (int decade = 0; decade < 5; ++decade, base *= 10.0f) {
        for (int m = 1; m <= 9; ++m) {
            const float t = base * float(m);
            const float x = xForOctave(std::log2(t));
            // Because the candidates ascend, the first one past the right edge or above the
            // highest labelled frequency ends the whole build.
            if (x > W - 2 * L || t > highest) return;
            bool use = false;
            switch (density) {
            case 0:
                use = m == 1 || m == 2 || m == 5;
                break;
            case 1:
                use = m == 1 || m == 2 || m == 3 || m == 5 || m == 7;
                break;
            default:
                use = true;
                break;
            }
            // Candidates left of 2L are skipped, but the loop continues past them.
            if (use && x > 2 * L) {
                labelHz_.push_back(t);
                labelTexts_.push_back(labelText(t));
            }
        }
    }
}

const std::vector<float>& FrequencySpectrumDisplay::labelFrequencies() const {
    rebuildLabels();
    return labelHz_;
}

const std::vector<std::string>& FrequencySpectrumDisplay::labelTexts() const {
    rebuildLabels();
    return labelTexts_;
}

float FrequencySpectrumDisplay::labelStripHeight() const {
    return 12.0f + kLabelBottomMargin + labelStripExtraHeight.value();
}

std::string FrequencySpectrumDisplay::hoverText() const {
    // The text stays non-empty during a fade-out, until the current opacity also reaches 0.
    if (hoverTargetOpacity_ == 0 && hoverOpacity_ == 0) return {};
    return hoverTextFor(hoverHz_);
}

// --- Images ---

void FrequencySpectrumDisplay::invalidateImages() {
    vLineValid_ = false;
}

int FrequencySpectrumDisplay::edgeAlpha(float x, int strength) const {
    const float fade = edgeFadeLength.value();
    const float right = width() - labelRightMargin.value();
    const float distance = std::min(x, right - x);
    int e = 255;
    // Within the fade length, alpha grows linearly with the distance to the nearer edge: with fade
    // 40, x = 10 gives 64, and strength 128 then yields 128*64/255 = 32. Points beyond the right
    // limit clamp to 0.
    if (fade > 0 && distance < fade) e = std::clamp(int(std::lround(distance * 255.0f / fade)), 0, 255);
    return std::clamp(strength, 0, 255) * e / 255;
}

const gui::Bitmap& FrequencySpectrumDisplay::verticalLineImage() {
    const float scale = backingScale();
    const int h = std::max(1, int(std::lround(height() * scale)));
    // The image is rebuilt when it is marked stale or when the device-pixel height has changed.
    if (vLineValid_ && vLine_.height() == h) return vLine_;
    vLineValid_ = true;
    vLine_ = gui::Bitmap(1, h);
    const gui::Color c = gridColor.value().withAlpha(std::uint8_t(scaledGridAlpha()));
    // The fade is measured in device px and capped at half the height, so the two fades meet in a
    // short display.
    const float fade = std::min(edgeFadeLength.value() * scale, h * 0.5f);
    for (int y = 0; y < h; ++y) {
        // The distance is taken from the row's centre to the nearer end.
        const float distance = std::min(float(y) + 0.5f, float(h) - float(y) - 0.5f);
        const int a = fade > 0 && distance < fade ? int(std::lround(255.0f * distance / fade)) : 255;
        vLine_.row(y)[0] = gui::pixels::premultiply(c, a);
    }
    vLine_.touch();
    return vLine_;
}

// --- Drawing ---

void FrequencySpectrumDisplay::drawFrequencyGrid(gui::Canvas& canvas) {
    const gui::Bitmap& line = verticalLineImage();
    const float scale = backingScale();
    for (int i = 0; i < kGridLines; ++i) {
        // x is floored to the device-pixel grid so each one-device-px image lands on whole pixels.
        const float x = std::floor(xForOctave(std::log2(gridFrequency(i))) * scale) / scale;
        if (x < 0 || x >= width()) continue;
        const int a = edgeAlpha(x, gridLineStrength.value());
        if (a > 0) canvas.drawDeviceImage(line, {x, 0}, a);
    }
}

void FrequencySpectrumDisplay::drawSpectra(gui::Canvas& canvas, int alpha) {
    // Hidden plotters are neither drawn nor updated (see updatePlotters).
    for (auto& p : plotters_)
        if (p->visible.value()) p->draw(canvas, alpha);
}

gui::Text& FrequencySpectrumDisplay::cachedText(const std::string& text, gui::Color colour) {
    // Packing ARGB into the key gives the same text in different colours separate objects.
    const std::uint32_t key = (std::uint32_t(colour.a) << 24) | (std::uint32_t(colour.r) << 16) |
                              (std::uint32_t(colour.g) << 8) | colour.b;
    // operator[] inserts an empty slot for a new key.
    auto& slot = textCache_[{text, key}];
    if (!slot) {
        if (textCache_.size() > 512) {
            // Labels of ranges long gone: start again (keeping nothing that is still referenced).
            textCache_.clear();
            // Clearing also drops the slot just inserted; the recursive call inserts it again into
            // an empty map, so the recursion goes only one level deep.
            return cachedText(text, colour);
        }
        slot = userInterface().delegate().createText();
        gui::TextStyle style;
        style.size = kLabelFontSize;
        style.colour = colour;
        slot->setStyle(style);
        // The backing scale is fixed when the object is created, which is why a scale change
        // clears the cache.
        slot->setBackingScale(backingScale());
        slot->setText(text);
    }
    return *slot;
}

void FrequencySpectrumDisplay::clearTextCache() {
    textCache_.clear();
}

void FrequencySpectrumDisplay::drawFrequencyLabels(gui::Canvas& canvas) {
    rebuildLabels();
    const float bottom = height() - kLabelBottomMargin;
    for (std::size_t i = 0; i < labelHz_.size(); ++i) {
        gui::Text& t = cachedText(labelTexts_[i], labelColor.value());
        const gui::Point size = t.measuredSize();
        const float x = xForOctave(std::log2(labelHz_[i]));
        const int a = edgeAlpha(x, 255);
        // Labels are centred on their frequency, bottom-aligned 4 px above the display's bottom
        // edge, and placed on whole px.
        if (a > 0) t.draw(canvas, {std::round(x - size.x * 0.5f), std::round(bottom - size.y)}, a);
    }
}

void FrequencySpectrumDisplay::drawZoomEdges(gui::Canvas& canvas) {
    if (!zoomStripEnabled.value()) return;
    // A short shade at each end of the strip that has more range beyond it.
    const gui::Rect strip = zoomStripRect();
    const gui::Color c = labelColor.value();
    constexpr float kEps = 1e-4f;
    auto shade = [&](float x0, bool fadeRight) {
        for (int i = 0; i < int(kZoomEdgeWidth); ++i) {
            // Each of the 12 one-px columns has alpha 40*f², with f falling from 1: column 0 gets
            // 40 and column 6 (f = 0.5) gets 10.
            const float f = 1.0f - float(i) / kZoomEdgeWidth;
            const float x = fadeRight ? x0 + float(i) : x0 - float(i) - 1.0f;
            canvas.fillRect(gui::Rect(x, strip.top, x + 1.0f, strip.bottom), c, int(40.0f * f * f));
        }
    };
    // A shade appears only where the current range stops more than kEps short of a limit. The left
    // shade spreads rightward from 0 and the right shade leftward from the width.
    if (lowestOctave.value() > lowestOctave.lower() + kEps) shade(0.0f, true);
    if (highestOctave.value() < highestOctave.upper() - kEps) shade(width(), false);
}

void FrequencySpectrumDisplay::drawHoverLabel(gui::Canvas& canvas) {
    if (hoverOpacity_ <= 0 || !hoverPlacedValid_) return;
    // The text object is created on the first draw; its style and text are set again only when
    // they differ.
    if (!hoverLabel_) hoverLabel_ = userInterface().delegate().createText();
    gui::TextStyle style;
    style.size = kLabelFontSize;
    style.colour = hoverLabelColor.value();
    if (!(hoverLabel_->style() == style)) hoverLabel_->setStyle(style);
    const std::string text = hoverTextFor(hoverHz_);
    if (hoverLabel_->text() != text) hoverLabel_->setText(text);
    const gui::Point size = hoverLabel_->measuredSize();
    // The readout is centred above the placed point, 8 px over it, and clamped to stay inside the
    // display.
    const float x = std::clamp(hoverPlaced_.x - size.x * 0.5f, 0.0f, std::max(0.0f, width() - size.x));
    const float y = std::max(0.0f, hoverPlaced_.y - size.y - 8.0f);
    hoverLabel_->draw(canvas, {std::round(x), std::round(y)}, hoverOpacity_);
}

void FrequencySpectrumDisplay::paint(gui::Canvas& canvas) {
    // Later steps draw on top, so the hover label lies over everything.
    gui::Control::paint(canvas);
    drawFrequencyGrid(canvas);
    drawSpectra(canvas, 255);
    drawFrequencyLabels(canvas);
    drawZoomEdges(canvas);
    drawHoverLabel(canvas);
}

// --- Updates ---

bool FrequencySpectrumDisplay::updatePlotters(float elapsedMs) {
    bool changed = false;
    for (auto& p : plotters_)
        if (p->visible.value()) changed = p->update(elapsedMs) || changed;
    return changed;
}

void FrequencySpectrumDisplay::animationTick(gui::Animator& animator) {
    const std::uint32_t now = animator.frameTime();
    // Unsigned subtraction survives the wrap of the 32-bit clock: 0xFFFFFFF0 followed by 0x10
    // gives 32 ms. The first tick measures 0.
    float elapsed = lastTickValid_ ? float(std::uint32_t(now - lastTick_)) : 0.0f;
    // After a rest (nothing shown, the animator asleep) the spectrum rises as from one frame ago.
    if (!showing_) elapsed = std::min(elapsed, 40.0f);
    lastTick_ = now;
    lastTickValid_ = true;
    // needsAnimationTicks reads this result.
    showing_ = updatePlotters(elapsed);
    if (showing_) repaint();
}

bool FrequencySpectrumDisplay::needsAnimationTicks() const {
    // Without a probe, ticks never stop.
    if (!soundProbe_) return true;
    if (!visible.value()) return false;
    // The probe is asked even while a spectrum shows, so that sound which came meanwhile is not
    // reported again once it has faded.
    const bool sound = soundProbe_();
    if (!(sound || showing_)) return false;
    // The first tick after a rest measures no elapsed time.
    return true;
}

// --- Input ---

void FrequencySpectrumDisplay::mouseDown(int button, gui::Point p, int flags) {
    FrequencyDisplay::mouseDown(button, p, flags);
    // Only a single left click inside the strip starts a drag. It starts in vertical (zoom) mode
    // with zero smoothed motion.
    if (button == kLeftButton && !(flags & kDoubleClick) && inZoomStrip(p)) {
        zoom_.active = true;
        zoom_.vertical = true;
        zoom_.mx = zoom_.my = 0;
        zoom_.last = p;
        takeZoomAnchor(p);
    }
}

void FrequencySpectrumDisplay::mouseMoved(gui::Point p, int flags) {
    FrequencyDisplay::mouseMoved(p, flags);
    if (zoom_.active) {
        const float dx = p.x - zoom_.last.x, dy = p.y - zoom_.last.y;
        zoom_.last = p;
        // Exponential smoothing weights each move by 10%, so a single jittery step does not change
        // the direction.
        zoom_.mx = 0.1f * dx + 0.9f * zoom_.mx;
        zoom_.my = 0.1f * dy + 0.9f * zoom_.my;
        const bool vertical = std::fabs(zoom_.my) > std::fabs(zoom_.mx);
        // The mode switches only when the smoothed magnitudes differ by more than 0.5 px.
        // Switching re-takes the anchor at p, so the range continues from where it is without a
        // jump.
        if (vertical != zoom_.vertical && std::fabs(std::fabs(zoom_.mx) - std::fabs(zoom_.my)) > 0.5f) {
            zoom_.vertical = vertical;
            takeZoomAnchor(p);
        }
        if (zoom_.vertical) {
            // The span doubles for every 100 px dragged down from the press point and halves for
            // every 100 px up: 50 px down multiplies it by √2.
            setFrequencyRange(zoom_.anchor, zoom_.fraction,
                              zoom_.span * std::exp2((p.y - zoom_.press.y) / 100.0f));
        } else {
            // Dragging right moves the anchor to lower octaves, so the content follows the
            // pointer: span 10, axis width 500 and 50 px right give -1 octave.
            const float moved = zoom_.span * (zoom_.press.x - p.x) / axisWidth();
            setFrequencyRange(zoom_.anchor + moved, zoom_.fraction, zoom_.span);
        }
        // The hover readout is not updated during a drag.
        return;
    }
    updateHover(p);
}

void FrequencySpectrumDisplay::mouseUp(int button, gui::Point p, int flags) {
    FrequencyDisplay::mouseUp(button, p, flags);
    if (button == kLeftButton) zoom_.active = false;
}

void FrequencySpectrumDisplay::mouseExited() {
    FrequencyDisplay::mouseExited();
    hoverPointerInside_ = false;
    // A fade-out starts only if one is not already the target.
    if (hoverTargetOpacity_ != 0) {
        hoverTargetOpacity_ = 0;
        gui::animateInteger(&animator(), hoverOpacity_, 0, this, kHoverFadeMs);
    }
}

void FrequencySpectrumDisplay::updateHover(gui::Point p) {
    hoverPointer_ = p;
    hoverPointerInside_ = true;
    const float margin = leftInset.value() + kHoverMargin;
    const bool show = showFrequencyOnHover.value() && p.x >= margin && p.x < width() - margin &&
                      !inZoomStrip(p) && p.y >= 0 && p.y < height();
    if (show) {
        const float dx = p.x - hoverPlaced_.x, dy = p.y - hoverPlaced_.y;
        // The readout is moved when it has never been placed, when it is faded out, or when the
        // pointer has moved more than 25 px from it; smaller moves leave it in place.
        if (!hoverPlacedValid_ || hoverTargetOpacity_ == 0 ||
            dx * dx + dy * dy > kHoverFollow * kHoverFollow) {
            hoverPlaced_ = p;
            hoverPlacedValid_ = true;
            // The readout shows 2 raised to the octave at x.
            hoverHz_ = std::exp2(octaveForX(p.x));
            repaint();
        }
    }
    const int target = show ? 255 : 0;
    if (target != hoverTargetOpacity_) {
        hoverTargetOpacity_ = target;
        gui::animateInteger(&animator(), hoverOpacity_, target, this, kHoverFadeMs);
    }
}

void FrequencySpectrumDisplay::doubleClicked() {
    FrequencyDisplay::doubleClicked();
    // A double click in the strip cancels any drag and restores the full limits.
    if (inZoomStrip(lastPoint())) {
        zoom_.active = false;
        resetFrequencyRange();
    }
}

bool FrequencySpectrumDisplay::wheelSpeed(gui::Point p, int flags, float amount, int axis) {
    if (!inZoomStrip(p)) return FrequencyDisplay::wheelSpeed(p, flags, amount, axis);
    // The amount is clamped to ±1, and each unit narrows the span by 5 octaves around the snapped
    // anchor at its current fraction: span 10 with amount 0.4 becomes 8.
    const float v = std::clamp(amount, -1.0f, 1.0f);
    const float lo = lowestOctave.value(), hi = highestOctave.value();
    const float anchor = snapToLabel(octaveForX(p.x));
    const float fraction = hi > lo ? (anchor - lo) / (hi - lo) : 0.0f;
    setFrequencyRange(anchor, fraction, (hi - lo) - 5.0f * v);
    return true;
}

// --- Changes ---

void FrequencySpectrumDisplay::frequencyRangeChanged() {
    // Only the labels depend on the range here; grid line positions are computed on each paint.
    labelsValid_ = false;
}

void FrequencySpectrumDisplay::resized() {
    FrequencyDisplay::resized();
    labelsValid_ = false;
    invalidateImages();
}

void FrequencySpectrumDisplay::backingScaleChanged(float scale) {
    FrequencyDisplay::backingScaleChanged(scale);
    invalidateImages();
    clearTextCache();
    repaint();
}

void FrequencySpectrumDisplay::propertyChanged(AbstractProperty* which) {
    // These change the label list itself, so it must be rebuilt.
    if (which == &labelColor || which == &highestLabelledFrequency) {
        labelsValid_ = false;
        repaint();
    } else if (which == &gridColor || which == &edgeFadeLength) {
        // These change the line image's colour or fade, so it must be rebuilt.
        vLineValid_ = false;
        FrequencyDisplay::propertyChanged(which);
    } else if (which == &bounds) {
        labelsValid_ = false;
        invalidateImages();
        FrequencyDisplay::propertyChanged(which);
    } else if (which == &bottomInset || which == &zoomStripEnabled || which == &gridLineStrength ||
               which == &labelRightMargin || which == &labelStripExtraHeight || which == &spectrumTopLevel ||
               which == &spectrumBottomLevel || which == &hoverLabelColor || which == &showFrequencyOnHover ||
               which == &spectrumTopInset || which == &topInset || which == &labelStripValue ||
               which == &labelStripLevel || which == &sampleRate) {
        repaint();
    } else {
        FrequencyDisplay::propertyChanged(which);
    }
}
