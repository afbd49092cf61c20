/*
 * Registers with the window's animator on construction and unregisters on destruction, starting at
 * "-INF". Each tick reads the source's selected value, adds the offset and picks a colour. Text
 * and colour are applied when due_ is set, the colour changes, or kRefreshMs has passed. setSource
 * and refreshNow set due_ to force the next tick to apply. shown_ holds the level last applied,
 * and needsAnimationTicks compares it with the current level.
 */
#include "editor/LevelMeterLabel.h"

#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

LevelMeterLabel::LevelMeterLabel(gui::UserInterface& ui) : gui::MultiLabel(ui, 1) {
    ui.animator().addAnimatedObject(this);
    setLine(0, "-INF");
}

LevelMeterLabel::~LevelMeterLabel() {
    userInterface().animator().removeAnimatedObject(this);
}

void LevelMeterLabel::setSource(ILevelSource* source) {
    source_ = source;
    due_ = true;
}

std::string LevelMeterLabel::formatLevel(float dB, int decimals) {
    // The negated comparison also prints NaN as "-INF".
    if (!(dB >= kSilenceLimit)) return "-INF";
    decimals = std::clamp(decimals, 0, 6);
    const double v = double(dB) - 0.0005;
    const double unit = std::pow(10.0, decimals);
    // With dB -3.04 and one decimal, v is -3.0405, which scales to -30.405, rounds up to -30 and
    // prints as -3.0.
    double rounded = std::ceil(v * unit) / unit;
    // Large magnitudes drop the decimals so the text keeps its width.
    if (std::fabs(rounded) >= 9.9995) {
        decimals = 0;
        // A level of -12.34 becomes ceil(-12.3405) = -12, which prints as -12.
        rounded = std::ceil(v);
    }
    // The sign written by hand: a rounded -0.0 keeps its minus whatever the C library does with it.
    char text[32];
    // A level of 0.0002 with one decimal rounds up to -0.0; its sign bit makes the text -0.0.
    std::snprintf(text, sizeof text, "%c%.*f", std::signbit(rounded) ? '-' : '+', decimals,
                  std::fabs(rounded));
    return text;
}

gui::Color LevelMeterLabel::colourFor(float dB) const {
    const float range = fadeRange.value();
    if (range > 0.0f) {
        gui::Gradient fade;
        fade.addStop(normalColour.value(), 0.0f);
        fade.addStop(overColour.value(), 0.5f);
        fade.addStop(secondOverColour.value(), 1.0f);
        // The fade runs from 0 at threshold minus range, through 0.5 at the threshold, to 1 at
        // threshold plus range. With threshold 0 and range 6, -3 dB maps to 0.25.
        return fade.colorAt((dB - (threshold.value() - range)) * 0.5f / range).toColor();
    }
    const float v = dB - 0.0005f;
    // When set apart from the first threshold, the second threshold is checked first.
    if (secondThreshold.value() != threshold.value() && v > secondThreshold.value())
        return secondOverColour.value();
    return v > threshold.value() ? overColour.value() : normalColour.value();
}

float LevelMeterLabel::currentLevel() const {
    // info is clamped into the valid value range; with no source the level is -180.
    float v = source_ ? source_->level(std::clamp(info.value(), 0, ILevelSource::kLevelCount - 1)) : -180.0f;
    // The offset applies only above the silence limit, so silence stays "-INF".
    if (v > kSilenceLimit) v += levelOffset.value();
    return v;
}

bool LevelMeterLabel::needsAnimationTicks() const {
    return visible.value() && (due_ || currentLevel() != shown_);
}

void LevelMeterLabel::animationTick(gui::Animator&) {
    const float v = currentLevel();
    const gui::Color colour = colourFor(v);
    const std::uint32_t now = userInterface().now();
    // Skips only when the tick is not due, the colour is unchanged and less than kRefreshMs has
    // passed. The unsigned subtraction stays correct across clock wraparound.
    if (!due_ && colour == textColour.value() && now - lastApplied_ < kRefreshMs) return;
    due_ = false;
    lastApplied_ = now;
    shown_ = v;
    textColour.assign(colour);
    const std::string text = formatLevel(v, decimals.value());
    if (text != line(0)) setLine(0, text);
}

LevelPeakLabel::LevelPeakLabel(gui::UserInterface& ui) : LevelMeterLabel(ui) {
    info.assign(ILevelSource::kMaximumSinceReset);
}

void LevelPeakLabel::clicked() {
    LevelMeterLabel::clicked();
    // The reset is followed by a forced refresh, so the next tick shows the new value at once.
    if (source()) source()->firstReset();
    refreshNow();
}
