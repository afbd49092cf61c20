#pragma once
// A level readout: on every animation tick it reads one value of its level source, prints it in dB with
// an explicit sign ("-INF" for silence) and colours it by thresholds. The text is refreshed at most every
// 151 ms (the stopwatch runs on the window's clock) unless the colour changes, so the number stays
// readable. LevelPeakLabel resets its source when clicked. Levels are dB. Thread: editor.

#include "framework/ILevelSource.h"
#include "gui/Animator.h"
#include "gui/Gradient.h"
#include "gui/Label.h"

#include <cstdint>
#include <string>

class LevelMeterLabel : public gui::MultiLabel, public gui::AnimatedObject {
public:
    // Levels at or below this read "-INF" (dB).
    static constexpr float kSilenceLimit = -179.9f;
    // Minimum time between two refreshes of an unchanged colour (ms).
    static constexpr std::uint32_t kRefreshMs = 151;

    explicit LevelMeterLabel(gui::UserInterface& ui);
    ~LevelMeterLabel() override;

    // Not owned; null shows "-INF".
    void setSource(ILevelSource* source);
    ILevelSource* source() const noexcept { return source_; }

    // The value shown (ILevelSource::kFast, kPeakHold or kMaximumSinceReset).
    Property<int> info{this, ILevelSource::kMaximumSinceReset};
    Property<float> threshold{this, 0.0f};       // dB
    Property<float> secondThreshold{this, 0.0f}; // dB; unused while equal to threshold
    Property<float> fadeRange{this, 0.0f};       // dB; above 0 the colour fades across the thresholds
    Property<float> levelOffset{this, 0.0f};     // dB added to the value
    Property<int> decimals{this, 1};
    Property<gui::Color> normalColour{this, gui::Color(255, 255, 255)};
    Property<gui::Color> overColour{this, gui::Color(255, 0, 0)};
    Property<gui::Color> secondOverColour{this, gui::Color(255, 0, 0)};

    // The text of a level with this many decimals: "-INF" below the silence limit; otherwise rounded up
    // to the decimals after subtracting 0.0005, with no decimals from a magnitude of 9.9995 on.
    static std::string formatLevel(float dB, int decimals);
    // The colour of a level (offset applied) under the current thresholds.
    gui::Color colourFor(float dB) const;

    // Reads the source and applies text and colour when due.
    void animationTick(gui::Animator& animator) override;
    // Ticks are needed while the label is shown and its level differs from the one it shows.
    bool needsAnimationTicks() const override;
    // The next tick applies whatever it reads.
    void refreshNow() noexcept { due_ = true; }

private:
    ILevelSource* source_ = nullptr;
    std::uint32_t lastApplied_ = 0;
    float shown_ = 0.0f; // the level of the text shown
    bool due_ = true;
    float currentLevel() const;
};

class LevelPeakLabel : public LevelMeterLabel {
public:
    explicit LevelPeakLabel(gui::UserInterface& ui);
    // Resets the source (its first reset: the maximum of every channel).
    void clicked() override;
};
