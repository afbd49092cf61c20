#pragma once
// The band controls: the panel of the active band's seven controls (State, Frequency, Gain, Q, Shape,
// Slope, Stereo Placement) with delete, split, previous/next band and the Gain-Q switch. The controls
// are bound to the active band's parameters; every other selected band in use is linked to them, so a
// turn moves all selected bands (Gain by the same dB, the others to the same value). The background is
// tinted with the active band's colour, or neutral when several bands are selected. Thread: editor.

#include "editor/VireoInterface.h"
#include "gui/Image.h"
#include "gui/Knob.h"

#include <array>
#include <vector>

namespace gui {
class Button;
class Label;
class SelectButton;
class ToggleButton;
class ValueControl;
} // namespace gui

// The Gain and Q knobs. Thread: editor.
class VireoInterface::GainQKnob : public gui::Knob {
public:
    GainQKnob(gui::UserInterface& ui, bool gainMap);
    bool gainMap() const noexcept { return gainMap_; }

private:
    bool gainMap_;
};

class VireoInterface::BandControlsContainer : public gui::Image {
public:
    static constexpr float kWidth = 481.0f, kHeight = 153.0f;
    // The design's position of the panel (Medium): the table's positions are given from here.
    static constexpr float kDesignLeft = 176.0f, kDesignTop = 341.0f;
    static constexpr int kMoveMs = 300;
    static constexpr int kFadeMs = 150;
    enum Slot : int { kState = 0, kFrequency, kGain, kQ, kShape, kSlope, kPlacement, kSlotCount };

    BandControlsContainer(gui::UserInterface& ui, VireoInterface& window);
    ~BandControlsContainer() override;

    // Binds the seven controls to band (-1 unbinds) and links the other selected bands.
    void bindBand(int band, const std::vector<int>& linked);
    int boundBand() const noexcept { return band_; }
    gui::ValueControl* control(Slot slot) const noexcept { return controls_[size_t(slot)]; }
    // The tint (the band's colour or the neutral one).
    void setTintColour(gui::Color colour);
    // The wanted left for the mean handle x (window coordinates) within a usable width d.
    static float wantedLeft(float meanHandleX, float usableWidth) noexcept;
    // Moves to left (animated when visible) and shows or hides the panel (opacity animated).
    void place(float left, float top, bool animate);
    void show(bool on);
    bool shown() const noexcept { return shown_; }
    // Mono: the placement buttons give way to the mono label. Mid/Side: their texts read M and S.
    void setChannels(bool mono, bool midSide);
    void loadImages();

    gui::Button* deleteButton() const noexcept { return delete_; }
    gui::Button* splitButton() const noexcept { return split_; }
    gui::Button* previousButton() const noexcept { return previous_; }
    gui::Button* nextButton() const noexcept { return next_; }
    gui::ToggleButton* gainQButton() const noexcept { return gainQ_; }
    gui::Label* bandLabel() const noexcept { return bandLabel_; }
    gui::Image* monoLabel() const noexcept { return mono_; }
    gui::Control* placementButtons() const noexcept { return controls_[kPlacement]; }

private:
    VireoInterface& window_;
    std::array<gui::ValueControl*, kSlotCount> controls_{};
    int band_ = -1;
    bool shown_ = false;
    gui::Image* labels_ = nullptr;
    gui::Button* delete_ = nullptr;
    gui::Button* split_ = nullptr;
    gui::Button* previous_ = nullptr;
    gui::Button* next_ = nullptr;
    gui::ToggleButton* gainQ_ = nullptr;
    gui::Label* bandLabel_ = nullptr;
    gui::Image* mono_ = nullptr;
    std::array<gui::Label*, 3> knobLabels_{};
};
