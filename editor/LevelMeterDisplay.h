#pragma once
// The segmented level meter: one bar per channel (or one bar for the loudest channel), each lit from the
// bottom up to its fast level with one lit segment at its peak hold. The unlit and the lit meter are drawn
// once per size, layout and style into two cached images; a frame copies two regions per bar from the lit
// image over the unlit one. A press in the area before the 0 dB line (the peak label's) resets every
// source. Levels are dB; positions are logical pixels from the top. Thread: editor.

#include "editor/LevelDisplay.h"
#include "framework/ILevelSource.h"
#include "gui/Bitmap.h"
#include "gui/Gradient.h"

#include <array>
#include <cstdint>
#include <vector>

class CombinedLevelSource;
class GenericPlugin;
class LevelPeakLabel;

class LevelMeterDisplay : public LevelDisplay {
public:
    static constexpr int kMaxChannels = 16;
    // The level every stored value starts from (dB).
    static constexpr float kSilence = -180.0f;
    // A value counts as changed when it moved by more than this.
    static constexpr float kChangeThreshold = 1.1920929e-7f;

    enum ChannelGrouping : int { kBarPerChannel = 0, kHighestChannel = 2 };
    enum LevelInterpretation : int { kGrowFromBottom = 0, kGrowFromTop = 1 };

    struct Style {
        ChannelGrouping grouping = kBarPerChannel;
        // The segment image: wider than tall makes a vertical meter as wide as the image with segments as
        // long as the image is tall. Required for anything to be drawn.
        gui::BitmapRef meterPart;
        gui::BitmapRef peakLabelBackground; // drawn at the top of the unlit meter (optional)
        gui::BitmapRef unlitMeter;          // unused by this meter (kept for other styles)
        gui::BitmapRef speakerIcons;        // unused by this meter
        gui::Gradient background, unlit, lit;
    };

    explicit LevelMeterDisplay(gui::UserInterface& ui);
    ~LevelMeterDisplay() override;

    // The product's style: "OutputLevelMeterPart.png" segments, "PeakLabelBackground.png" and its gradients.
    // Images the program does not carry stay null.
    static Style productStyle(gui::UserInterface& ui);
    // The product's meter and peak label: its style, offset 16, clamped at the 0 dB line, anchored top,
    // right and bottom; the label (optional) attached with its colours, text size and anchors. The caller
    // places the meter and sets the scale.
    static void setUpProduct(LevelMeterDisplay& meter, LevelPeakLabel* label);

    // Connects the instance's output levels: per channel of its layout the channel's first level source,
    // the combined source over those channels, and the label (optional) showing the combined source. Run
    // again whenever the instance's channel layout changes.
    static void connectSources(LevelMeterDisplay& meter, LevelPeakLabel* label, GenericPlugin& model,
                               CombinedLevelSource& combined);

    // Replaces the style; sets orientation, thickness and segment size from its part image.
    void setStyle(Style style);
    const Style& style() const noexcept { return style_; }
    // A channel's source and secondary source (null empties); not owned.
    void setSource(int channel, ILevelSource* source);
    void setSecondarySource(int channel, ILevelSource* source);
    ILevelSource* source(int channel) const;
    // The layout's channel count (sets the channel layout to -1 semantics off: an explicit count).
    void setChannelCount(int n);

    // chl::Layout, or -1: as many bars as leading channels with a source.
    Property<std::int32_t> channelLayout{this, 0};
    Property<int> barGap{this, 1}; // px between bars
    Property<int> margin{this, 0}; // px before the first and after the last bar
    Property<int> levelInterpretation{this, kGrowFromBottom};
    Property<int> secondaryOpacity{this, 100}; // 0..255
    Property<float> segmentSize{this, 1.0f};   // px along the bar
    Property<bool> clampAtZeroLine{this, false};

    // Number of bars drawn and bar i's span across the meter (x from the left when vertical), px.
    int barCount() const;
    struct Span {
        int begin = 0, end = 0;
    };
    Span barSpan(int bar) const;
    // The position (y from the top) of a level snapped to the segment grid and the lit gradient's stop
    // boundaries, and the end of the segment starting there.
    float snappedPosition(float level) const;
    float segmentEnd(float position) const;
    // The lit gradient's stop boundaries (y, px) found when the images were last built.
    const std::vector<float>& boundaries() const noexcept { return boundaries_; }
    // The values last drawn: channel's value 0 (fast) and 1 (peak hold), dB.
    float storedValue(int channel, int which) const;

    // Keeps the label at the meter's left edge one pixel above its top, as wide as the meter and 18 px
    // high, showing or hiding it with the meter (null detaches).
    void attachPeakLabel(LevelPeakLabel* label);

    void paint(gui::Canvas& canvas) override;
    void mouseDown(int button, gui::Point p, int flags) override;
    void propertyChanged(AbstractProperty* which) override;
    void watchedControlDestroyed(gui::Control& control) override;

protected:
    void tick() override;
    bool sourcesChanged() const override;

private:
    struct Channel {
        ILevelSource* source = nullptr;
        ILevelSource* secondary = nullptr;
        float value[2] = {kSilence, kSilence};
        float secondaryValue[2] = {kSilence, kSilence};
    };
    void invalidateImages();
    void resetValues();
    void buildImages(float scale);
    void drawColumns(gui::Canvas& canvas, const gui::Gradient& gradient);
    void drawBar(gui::Canvas& canvas, const Span& span, float fast, float peak, int opacity);
    void placeLabel();
    gui::Rect barRect(int bar) const;
    std::vector<float> computeBoundaries() const;
    // The boundaries recorded with the images, or computed while the images are out of date.
    const std::vector<float>& currentBoundaries() const;

    Style style_;
    std::array<Channel, kMaxChannels> channels_{};
    int explicitCount_ = -1;
    gui::Bitmap unlitImage_, litImage_;
    bool imagesValid_ = false;
    float imageScale_ = 0.0f;
    std::vector<float> boundaries_;
    mutable std::vector<float> scratchBoundaries_;
    LevelPeakLabel* label_ = nullptr;
};
