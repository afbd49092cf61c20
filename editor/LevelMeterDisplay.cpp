/*
 * Draws a segmented level meter from per-channel level sources that it does not own. tick() copies
 * each counted channel's fast and peak-hold levels into the stored values and marks the changed
 * bars dirty; sourcesChanged() makes the same comparison without storing, so ticks stop once the
 * stored values catch up. paint() rebuilds the unlit and lit images whenever geometry properties
 * have invalidated them or the canvas scale has changed. It then draws the unlit image and copies
 * lit regions over it at positions snapped to the segment grid and to the stop boundaries recorded
 * with the images. Columns and bars are drawn only in vertical orientation.
 */
#include "editor/LevelMeterDisplay.h"

#include "analysis/CombinedLevelSource.h"
#include "editor/EditorImages.h"
#include "editor/LevelMeterLabel.h"
#include "framework/ChannelLayout.h"
#include "framework/GenericPlugin.h"
#include "gui/Canvas.h"
#include "gui/ImageOps.h"

#include <algorithm>
#include <cmath>

namespace {

// The height of the peak label that placeLabel positions above the meter.
constexpr float kPeakLabelHeight = 18.0f;

// The tinted part image drawn across a bar: its first and last thirds kept, its middle third stretched.
// A bar narrower than the two end thirds shows the outer parts of each end, cut in the middle.
void drawThreeSlice(gui::Canvas& canvas, const gui::Bitmap& part, const gui::Rect& dest) {
    const float pw = part.logicalWidth(), ph = part.logicalHeight();
    // The third is floored so the end slices are whole logical pixels: a part 20 wide gives third
    // 6, ends 0..6 and 14..20, and a stretched middle 6..14.
    const float third = std::floor(pw / 3.0f);
    const float w = dest.width();
    // At exactly twice the third, only the two end slices are drawn, back to back.
    if (w >= 2.0f * third) {
        canvas.drawImagePart(part, {0, 0, third, ph}, {dest.left, dest.top, dest.left + third, dest.bottom});
        if (w > 2.0f * third)
            canvas.drawImagePart(part, {third, 0, pw - third, ph},
                                 {dest.left + third, dest.top, dest.right - third, dest.bottom});
        canvas.drawImagePart(part, {pw - third, 0, pw, ph},
                             {dest.right - third, dest.top, dest.right, dest.bottom});
        return;
    }
    // A narrow bar takes its left half from the part's left edge and the rest from its right edge:
    // a width of 5 gives 2 px and 3 px.
    const float lw = std::floor(w / 2.0f), rw = w - lw;
    if (lw > 0)
        canvas.drawImagePart(part, {0, 0, lw, ph}, {dest.left, dest.top, dest.left + lw, dest.bottom});
    if (rw > 0)
        canvas.drawImagePart(part, {pw - rw, 0, pw, ph}, {dest.left + lw, dest.top, dest.right, dest.bottom});
}

} // namespace

LevelMeterDisplay::LevelMeterDisplay(gui::UserInterface& ui) : LevelDisplay(ui) {}

// Removes the watch that attachPeakLabel set up on the label.
LevelMeterDisplay::~LevelMeterDisplay() {
    if (label_) unwatch(*label_);
}

LevelMeterDisplay::Style LevelMeterDisplay::productStyle(gui::UserInterface& ui) {
    Style s;
    s.grouping = kBarPerChannel;
    s.meterPart = EditorImages::load(ui, "OutputLevelMeterPart.png");
    s.peakLabelBackground = EditorImages::load(ui, "PeakLabelBackground.png");
    s.background.addStop(gui::Color(24, 24, 24, 51), 0.0f);
    s.background.addStop(gui::Color(36, 36, 36, 51), 1.0f);
    s.unlit.addStop(gui::Color(147, 141, 150, 38), 0.0f);
    s.unlit.addStop(gui::Color(111, 107, 113, 38), 0.6f);
    s.unlit.addStop(gui::Color(105, 96, 109, 38), 1.0f);
    s.lit.addStop(gui::Color(255, 0, 0), 0.0f);
    s.lit.addStop(gui::Color(255, 206, 62), 0.0f);
    s.lit.addStop(gui::Color(133, 172, 40), 0.4f);
    s.lit.addStop(gui::Color(26, 82, 17), 1.0f);
    return s;
}

// The style is set first because setStyle sets orientation, segment size and width from the part
// image. Equal thresholds of 0 dB with no fade range make the label switch to overColour above 0
// dB. The label is attached last so it is placed from the finished meter.
void LevelMeterDisplay::setUpProduct(LevelMeterDisplay& meter, LevelPeakLabel* label) {
    meter.setStyle(productStyle(meter.userInterface()));
    meter.barGap.assign(1);
    meter.margin.assign(0);
    meter.levelInterpretation.assign(kGrowFromBottom);
    // Secondary bars are drawn at 100 out of 255.
    meter.secondaryOpacity.assign(100);
    meter.offset.assign(16.0f);
    meter.clampAtZeroLine.assign(true);
    meter.anchors.assign(gui::Control::kAnchorTop | gui::Control::kAnchorRight | gui::Control::kAnchorBottom);
    if (!label) return;
    label->info.assign(ILevelSource::kMaximumSinceReset);
    label->threshold.assign(0.0f);
    label->secondThreshold.assign(0.0f);
    label->fadeRange.assign(0.0f);
    label->levelOffset.assign(0.0f);
    label->decimals.assign(1);
    label->fontSize.assign(7.0f);
    label->alignment.assign(gui::Alignment::Center);
    label->normalColour.assign(gui::Color(122, 122, 122));
    label->overColour.assign(gui::Color(190, 81, 49));
    label->secondOverColour.assign(gui::Color(190, 81, 49));
    label->textColour.assign(gui::Color(122, 122, 122));
    label->anchors.assign(gui::Control::kAnchorTop | gui::Control::kAnchorRight);
    meter.attachPeakLabel(label);
}

void LevelMeterDisplay::connectSources(LevelMeterDisplay& meter, LevelPeakLabel* label, GenericPlugin& model,
                                       CombinedLevelSource& combined) {
    const int32_t layout = model.channelLayout();
    // The layout's channel count is capped at kMaxChannels; channels past it get a null source.
    const int channels = std::min<int>(chl::channelCount(layout), kMaxChannels);
    for (int c = 0; c < kMaxChannels; ++c) {
        ILevelSource* source = c < channels ? model.levelSource(c, 0) : nullptr;
        meter.setSource(c, source);
        meter.setSecondarySource(c, nullptr);
        // The combined source gets the same per-channel sources, but only for the slots it has.
        if (c < combined.slotCount()) combined.setSource(c, source);
    }
    meter.channelLayout.assign(layout);
    // Drops any explicit count so the bar count follows the layout just assigned.
    meter.setChannelCount(-1);
    if (label) label->setSource(&combined);
}

void LevelMeterDisplay::setStyle(Style style) {
    style_ = std::move(style);
    if (const gui::Bitmap* part = style_.meterPart.get()) {
        const float pw = part->logicalWidth(), ph = part->logicalHeight();
        // A square or wider part makes a vertical meter: a 12 x 3 part gives a meter 12 px wide
        // with 3 px segments. A taller part makes a horizontal meter with the roles swapped.
        if (pw >= ph) {
            orientation.assign(gui::Orientation::Vertical);
            segmentSize.assign(ph);
            setSize(pw, height());
        } else {
            orientation.assign(gui::Orientation::Horizontal);
            segmentSize.assign(pw);
            setSize(width(), ph);
        }
    }
    // Runs even without a part image, because the gradients may have changed.
    invalidateImages();
}

void LevelMeterDisplay::setSource(int channel, ILevelSource* source) {
    if (channel < 0 || channel >= kMaxChannels) return;
    Channel& c = channels_[std::size_t(channel)];
    // Setting the same source again keeps its stored values.
    if (c.source == source) return;
    c.source = source;
    // Stored values restart at kSilence when bars grow from the bottom, and at 0 otherwise.
    c.value[0] = c.value[1] = levelInterpretation.value() == kGrowFromBottom ? kSilence : 0.0f;
    // With layout -1, the bar count depends on which leading channels have a source, so the
    // geometry is redrawn.
    if (channelLayout.value() == -1) invalidateImages();
    repaint();
}

void LevelMeterDisplay::setSecondarySource(int channel, ILevelSource* source) {
    if (channel < 0 || channel >= kMaxChannels) return;
    Channel& c = channels_[std::size_t(channel)];
    // Unlike setSource, this always resets the stored secondary values, even for the same source.
    c.secondary = source;
    c.secondaryValue[0] = c.secondaryValue[1] =
        levelInterpretation.value() == kGrowFromBottom ? kSilence : 0.0f;
    repaint();
}

ILevelSource* LevelMeterDisplay::source(int channel) const {
    return channel >= 0 && channel < kMaxChannels ? channels_[std::size_t(channel)].source : nullptr;
}

void LevelMeterDisplay::setChannelCount(int n) {
    // The count is clamped to -1..kMaxChannels; -1 means no explicit count.
    n = std::clamp(n, -1, kMaxChannels);
    if (n == explicitCount_) return;
    explicitCount_ = n;
    invalidateImages();
}

float LevelMeterDisplay::storedValue(int channel, int which) const {
    if (channel < 0 || channel >= kMaxChannels || which < 0 || which > 1) return kSilence;
    return channels_[std::size_t(channel)].value[which];
}

namespace {
// Precedence is an explicit count, then the layout's capped channel count, then the run of leading
// channels with a source. With sources on channels 0, 1 and 3, the last rule gives 2.
int channelsOf(int explicitCount, std::int32_t layout, const auto& channels) {
    if (explicitCount >= 0) return explicitCount;
    if (layout != -1) return std::min<int>(chl::channelCount(layout), LevelMeterDisplay::kMaxChannels);
    int n = 0;
    while (n < LevelMeterDisplay::kMaxChannels && channels[std::size_t(n)].source)
        ++n;
    return n;
}
} // namespace

int LevelMeterDisplay::barCount() const {
    const int channels = channelsOf(explicitCount_, channelLayout.value(), channels_);
    // Highest-channel grouping draws a single bar when there is any channel at all.
    if (style_.grouping == kHighestChannel) return channels > 0 ? 1 : 0;
    return channels;
}

LevelMeterDisplay::Span LevelMeterDisplay::barSpan(int bar) const {
    const int n = barCount();
    if (n <= 0 || bar < 0 || bar >= n) return {};
    const int across =
        int(orientation.value() == gui::Orientation::Vertical ? std::floor(width()) : std::floor(height()));
    const int gap = barGap.value(), m = margin.value();
    // Integer division leaves the remainder unused at the far side. Width 30 with two bars and a 1
    // px gap gives bars of 14: 0..14 and 15..29. Too little room gives empty spans, which drawing
    // skips.
    const int w = std::max(0, (across - 2 * m - gap * (n - 1)) / n);
    const int begin = m + bar * (gap + w);
    return {begin, begin + w};
}

gui::Rect LevelMeterDisplay::barRect(int bar) const {
    const Span s = barSpan(bar);
    if (orientation.value() == gui::Orientation::Vertical) return {float(s.begin), 0, float(s.end), height()};
    return {0, float(s.begin), width(), float(s.end)};
}

std::vector<float> LevelMeterDisplay::computeBoundaries() const {
    std::vector<float> out;
    const float top = offset.value(), length = displayLength();
    // Boundaries run from the 0 dB line (offset) to the end of the display; there are none when
    // the display is not longer than the offset.
    if (!(length > top)) return out;
    for (int i = 0; i < style_.lit.stopCount(); ++i) {
        const float p = style_.lit.stop(i).position;
        // Only stops in [0, 1) count, so a stop at 1 adds no boundary.
        if (!(p >= 0.0f && p < 1.0f)) continue;
        // With offset 16, length 216 and a stop at 0.4, the boundary is round(16 + 0.4 * 200) =
        // 96.
        const float y = std::round(top + p * (length - top));
        // Stops that round to the same y, such as two stops at 0, give a single boundary.
        if (out.empty() || out.back() != y) out.push_back(y);
    }
    return out;
}

const std::vector<float>& LevelMeterDisplay::currentBoundaries() const {
    // While the images are stale, boundaries are computed into the mutable scratch vector so const
    // callers still get a reference. That reference is valid until the next call.
    if (imagesValid_) return boundaries_;
    scratchBoundaries_ = computeBoundaries();
    return scratchBoundaries_;
}

float LevelMeterDisplay::snappedPosition(float level) const {
    // A floor of 0.01 px keeps the division below from ever being by zero.
    const float seg = std::max(segmentSize.value(), 0.01f);
    const float y = positionForLevel(level);
    // The 0.001 tolerance snaps a position just under a grid line onto it. With seg 3, y 29.9999
    // gives floor(10.00097) = 10, so 30, and y 31 also gives 30.
    float snapped = std::floor(y / seg + 0.001f) * seg;
    // A stop boundary inside the top segment is where the bar starts, so no segment shows two colours.
    for (float b : currentBoundaries())
        if (b > snapped && b <= y + 0.001f * seg) snapped = b;
    return snapped;
}

float LevelMeterDisplay::segmentEnd(float position) const {
    const float seg = std::max(segmentSize.value(), 0.01f);
    // Ends the grid segment that contains the position: position 30 with seg 3 ends at 33.
    float end = std::floor(position / seg + 0.001f) * seg + seg;
    for (float b : currentBoundaries())
        if (b > position + 0.001f && b < end) end = b;
    return end;
}

void LevelMeterDisplay::attachPeakLabel(LevelPeakLabel* label) {
    // Reattaching the same label does nothing; switching labels unwatches the old one first.
    if (label_ == label) return;
    if (label_) unwatch(*label_);
    label_ = label;
    if (label_) {
        watch(*label_);
        placeLabel();
    }
}

void LevelMeterDisplay::placeLabel() {
    if (!label_) return;
    label_->setBounds(left(), top() - 1.0f, width(), kPeakLabelHeight);
    label_->visible.assign(visible.value());
}

void LevelMeterDisplay::watchedControlDestroyed(gui::Control& control) {
    // Clears the pointer so placeLabel and the destructor no longer use a destroyed label.
    if (&control == label_) label_ = nullptr;
    LevelDisplay::watchedControlDestroyed(control);
}

void LevelMeterDisplay::invalidateImages() {
    imagesValid_ = false;
    repaint();
}

void LevelMeterDisplay::resetValues() {
    const float start = levelInterpretation.value() == kGrowFromBottom ? kSilence : 0.0f;
    for (Channel& c : channels_) {
        c.value[0] = c.value[1] = start;
        c.secondaryValue[0] = c.secondaryValue[1] = start;
    }
    repaint();
}

void LevelMeterDisplay::propertyChanged(AbstractProperty* which) {
    // Geometry and domain changes only mark the images stale; the images are rebuilt on the next
    // paint.
    if (which == &bounds || which == &orientation || which == &offset || which == &scale ||
        which == &channelLayout || which == &barGap || which == &margin || which == &segmentSize ||
        which == &levelDomain || which == &rangeTop || which == &rangeBottom)
        imagesValid_ = false;
    // A layout change discards any explicit channel count.
    if (which == &channelLayout) explicitCount_ = -1;
    // Changing the interpretation changes the start value, so all stored values restart.
    if (which == &levelInterpretation) resetValues();
    LevelDisplay::propertyChanged(which);
    // The label follows the meter's bounds and visibility after the base class has handled the
    // change.
    if (which == &bounds || which == &visible) placeLabel();
    // Every other property repaints; bounds, visibility and hint text do not.
    if (which != &bounds && which != &visible && which != &hintText) repaint();
}

void LevelMeterDisplay::tick() {
    const int channels = channelsOf(explicitCount_, channelLayout.value(), channels_);
    const bool grouped = style_.grouping == kHighestChannel;
    auto changed = [](float& stored, float now) {
        // The negated comparison treats a NaN reading as unchanged. Only a move larger than the
        // threshold is stored.
        if (!(std::fabs(now - stored) > kChangeThreshold)) return false;
        stored = now;
        return true;
    };
    for (int ch = 0; ch < channels; ++ch) {
        Channel& c = channels_[std::size_t(ch)];
        bool dirty = false;
        if (c.source) {
            dirty |= changed(c.value[0], c.source->level(ILevelSource::kFast));
            dirty |= changed(c.value[1], c.source->level(ILevelSource::kPeakHold));
        }
        if (c.secondary) {
            dirty |= changed(c.secondaryValue[0], c.secondary->level(ILevelSource::kFast));
            dirty |= changed(c.secondaryValue[1], c.secondary->level(ILevelSource::kPeakHold));
        }
        // A grouped bar combines every channel, so the whole meter is invalidated; otherwise only
        // this channel's bar is.
        if (dirty) addDirty(grouped ? localBounds() : barRect(ch));
    }
}

bool LevelMeterDisplay::sourcesChanged() const {
    const int channels = channelsOf(explicitCount_, channelLayout.value(), channels_);
    auto differs = [](float stored, ILevelSource* s, int value) {
        // Uses the same threshold as tick, so this turns false once tick has stored each reading.
        return s != nullptr && std::fabs(s->level(value) - stored) > kChangeThreshold;
    };
    for (int ch = 0; ch < channels; ++ch) {
        const Channel& c = channels_[std::size_t(ch)];
        if (differs(c.value[0], c.source, ILevelSource::kFast) ||
            differs(c.value[1], c.source, ILevelSource::kPeakHold) ||
            differs(c.secondaryValue[0], c.secondary, ILevelSource::kFast) ||
            differs(c.secondaryValue[1], c.secondary, ILevelSource::kPeakHold))
            return true;
    }
    return false;
}

void LevelMeterDisplay::mouseDown(int button, gui::Point p, int flags) {
    const bool vertical = orientation.value() == gui::Orientation::Vertical;
    // A left press before the 0 dB line (above it when vertical, to its right when horizontal)
    // resets the sources.
    if (button == kLeftButton && (vertical ? p.y < offset.value() : p.x > offset.value())) {
        std::vector<ILevelSource*> reset;
        for (const Channel& c : channels_)
            for (ILevelSource* s : {c.source, c.secondary})
                if (s && std::find(reset.begin(), reset.end(), s) == reset.end()) {
                    reset.push_back(s);
                    s->firstReset();
                }
    }
    // The base handler runs whether or not a reset happened.
    LevelDisplay::mouseDown(button, p, flags);
}

void LevelMeterDisplay::drawColumns(gui::Canvas& canvas, const gui::Gradient& gradient) {
    const gui::Bitmap* part = style_.meterPart.get();
    if (!part || orientation.value() != gui::Orientation::Vertical) return;
    const float seg = std::max(segmentSize.value(), 0.01f);
    const float top = offset.value(), length = height();
    if (!(length > top)) return;
    // The cut points: the segment grid from the 0 dB line down, split at the gradient's stop boundaries.
    std::vector<float> cuts;
    // Starts at the first grid line at or after the 0 dB line: top 16 with seg 3 gives ceil(5.332)
    // * 3 = 18, then 21, 24, and so on.
    for (float y = std::ceil(top / seg - 0.001f) * seg; y < length; y += seg)
        cuts.push_back(y);
    for (float b : computeBoundaries())
        cuts.push_back(b);
    cuts.push_back(top);
    cuts.push_back(length);
    std::sort(cuts.begin(), cuts.end());
    // Cuts closer than 0.001 are merged, so a boundary on a grid line makes no empty piece.
    cuts.erase(
        std::unique(cuts.begin(), cuts.end(), [](float a, float b) { return std::fabs(a - b) < 0.001f; }),
        cuts.end());
    gui::Bitmap tinted;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const float y0 = cuts[i], y1 = cuts[i + 1];
        // Skips pieces that lie outside the range from the 0 dB line to the end.
        if (y0 < top - 0.001f || y1 > length + 0.001f) continue;
        // The part image is drawn over the whole grid segment containing the piece and clipped to
        // the piece, so a segment split by a boundary shows two tints of one image.
        const float segTop = std::floor(y0 / seg + 0.001f) * seg;
        // The colour is taken at the piece's midpoint, measured from the 0 dB line to the end.
        // With top 16, length 216 and a piece 96..99, this is (97.5 - 16) / 200 = 0.4075.
        const gui::ColorF c = gradient.colorAt(((y0 + y1) * 0.5f - top) / (length - top));
        // The part is retinted once per piece and reused for every bar.
        gui::tint(tinted, *part, c.toColor(), gui::ColorizeMode::Multiply);
        for (int bar = 0, n = barCount(); bar < n; ++bar) {
            const Span s = barSpan(bar);
            if (s.end <= s.begin) continue;
            canvas.pushClip({float(s.begin), y0, float(s.end), y1});
            drawThreeSlice(canvas, tinted, {float(s.begin), segTop, float(s.end), segTop + seg});
            canvas.popClip();
        }
    }
}

void LevelMeterDisplay::buildImages(float scale) {
    // The pixel ratio is the scale rounded up to a whole number: 1.5 gives 2, while 1.005 gives 1
    // because of the 0.01 allowance.
    const int r = std::max(1, int(std::ceil(scale - 0.01f)));
    const int w = std::max(1, int(std::ceil(width() * float(r)))),
              h = std::max(1, int(std::ceil(height() * float(r))));
    unlitImage_ = gui::Bitmap(w, h, r);
    litImage_ = gui::Bitmap(w, h, r);
    {
        gui::Canvas canvas(unlitImage_, float(r));
        const gui::Rect all = localBounds();
        canvas.fillGradient(all, style_.background,
                            orientation.value() == gui::Orientation::Vertical ? gui::Orientation::Vertical
                                                                              : gui::Orientation::Horizontal);
        if (const gui::Bitmap* bg = style_.peakLabelBackground.get()) {
            const float bw = bg->logicalWidth(), bh = bg->logicalHeight();
            const float x = std::round((width() - bw) * 0.5f);
            canvas.drawImage(*bg, {x, 0, x + bw, bh});
        }
        // The unlit image layers the background gradient, the centred peak label background and
        // the unlit columns. The lit image below holds only the lit columns.
        drawColumns(canvas, style_.unlit);
    }
    {
        gui::Canvas canvas(litImage_, float(r));
        drawColumns(canvas, style_.lit);
    }
    // Boundaries are recorded with the images so that snapping matches the colours drawn.
    boundaries_ = computeBoundaries();
    // Stores the requested scale, not the ratio, because paint compares it with the canvas scale.
    imageScale_ = scale;
    imagesValid_ = true;
}

void LevelMeterDisplay::drawBar(gui::Canvas& canvas, const Span& span, float fast, float peak, int opacity) {
    if (span.end <= span.begin || orientation.value() != gui::Orientation::Vertical) return;
    const float length = height();
    float l = snappedPosition(fast), p = snappedPosition(peak);
    // With clamping on, neither the bar nor the peak segment starts above the 0 dB line.
    if (clampAtZeroLine.value()) {
        l = std::max(l, offset.value());
        p = std::max(p, offset.value());
    }
    l = std::max(l, 0.0f);
    p = std::max(p, 0.0f);
    const float x0 = float(span.begin), x1 = float(span.end);
    // The lit image is copied from the fast level's position down to the bottom.
    if (l < length) canvas.drawImagePart(litImage_, {x0, l, x1, length}, {x0, l, x1, length}, opacity);
    if (p < length) {
        // The peak hold shows one segment, cut at a boundary or at the end of the meter.
        const float pe = std::min(segmentEnd(p), length);
        canvas.drawImagePart(litImage_, {x0, p, x1, pe}, {x0, p, x1, pe}, opacity);
    }
}

void LevelMeterDisplay::paint(gui::Canvas& canvas) {
    if (width() <= 0 || height() <= 0) return;
    // Rebuilds when the images are stale or the canvas scale differs from the one they were built
    // at.
    if (!imagesValid_ || imageScale_ != canvas.scale()) buildImages(canvas.scale());
    canvas.drawImage(unlitImage_, localBounds());
    const int channels = channelsOf(explicitCount_, channelLayout.value(), channels_);
    if (style_.grouping == kHighestChannel) {
        // Fast and peak maxima are taken separately, so they may come from different channels.
        float v[2] = {kSilence, kSilence}, s[2] = {kSilence, kSilence};
        bool any = false, anySecondary = false;
        for (int ch = 0; ch < channels; ++ch) {
            const Channel& c = channels_[std::size_t(ch)];
            if (c.source) {
                any = true;
                v[0] = std::max(v[0], c.value[0]);
                v[1] = std::max(v[1], c.value[1]);
            }
            if (c.secondary) {
                anySecondary = true;
                s[0] = std::max(s[0], c.secondaryValue[0]);
                s[1] = std::max(s[1], c.secondaryValue[1]);
            }
        }
        // The primary bar is drawn at full opacity first, then the secondary bar over it at
        // secondaryOpacity.
        if (any) drawBar(canvas, barSpan(0), v[0], v[1], 255);
        if (anySecondary) drawBar(canvas, barSpan(0), s[0], s[1], secondaryOpacity.value());
        return;
    }
    for (int ch = 0; ch < channels; ++ch) {
        const Channel& c = channels_[std::size_t(ch)];
        const Span span = barSpan(ch);
        if (c.source) drawBar(canvas, span, c.value[0], c.value[1], 255);
        if (c.secondary)
            drawBar(canvas, span, c.secondaryValue[0], c.secondaryValue[1], secondaryOpacity.value());
    }
}
