/*
 * Builds the floating panel of one band's controls: state, shape, slope, frequency, gain, Q and
 * stereo placement, plus delete, split, previous/next and gain-Q buttons. Design coordinates are
 * placed relative to the panel, and each button's click goes to the owning window. bindBand moves
 * the window's bindings from the old band to a new one and links the other listed bands to it.
 * place and show move the panel and fade its opacity, and setChannels swaps the placement buttons
 * for a mono image. The panel starts invisible at opacity 0, so it must be shown before it can be
 * seen.
 */
#include "editor/BandControlsContainer.h"

#include "dsp/VireoParameterLayout.h"
#include "gui/Animation.h"
#include "gui/Animator.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/SelectButton.h"
#include "gui/ToggleButton.h"

#include <algorithm>

namespace {

// Wraps a no-argument callable in a handler that ignores the event's pointer argument, moves it
// into the handler and adds it to the event.
template <class F> void onEvent(NotifyEvent& event, F f) {
    auto call = [f = std::move(f)](void*) { f(); };
    event.add(std::make_unique<NotifyEvent::HandlerImplFunc<decltype(call)>>(std::move(call)));
}

constexpr gui::Color kLabelText(170, 166, 172);
constexpr gui::Color kButtonText(220, 222, 228);

// The Stereo Placement buttons: one value control (0 left or mid, 1 right or side, 2 stereo) shown as
// three buttons, so the placement binds like the other controls.
class PlacementButtons : public gui::ValueControl {
public:
    PlacementButtons(gui::UserInterface& ui, const gui::Button::Style& style) : gui::ValueControl(ui) {
        // Left to right: left (mid), stereo, right (side).
        static constexpr int kValues[3] = {0, 2, 1};
        static constexpr float kLefts[3] = {0.0f, 30.0f, 58.0f};
        for (int i = 0; i < 3; ++i) {
            gui::Button* b = create<gui::Button>();
            b->setStyle(style);
            b->setBounds(kLefts[i], 0.0f, 26.0f, 22.0f);
            // Each button gets the range 0..1 so that propertyChanged can light it with 1 and
            // clear it with 0.
            b->maximum.assign(1);
            const int v = kValues[i];
            // The click passes minimum + v, so the control's own minimum is kept. With minimum 0,
            // the middle button sends 2.
            onEvent(b->Clicked, [this, v] { setValueInGesture(minimum.value() + v); });
            buttons_[size_t(i)] = b;
        }
        // The buttons start with the left/right letters. setChannels switches them to M/S.
        setTexts(false);
    }
    void setTexts(bool midSide) {
        buttons_[0]->text.assign(midSide ? "M" : "L");
        buttons_[2]->text.assign(midSide ? "S" : "R");
    }
    void setStereoIcon(gui::BitmapRef icon) {
        buttons_[1]->setIcon(icon);
        // Without an icon, the stereo button falls back to the text "LR".
        buttons_[1]->text.assign(icon ? std::string() : "LR");
    }
    void propertyChanged(AbstractProperty* which) override {
        gui::ValueControl::propertyChanged(which);
        if (which == &value || which == &minimum) {
            // v is counted from minimum. Exactly one button is lit for v in 0..2, and none for any
            // other value. For example, v = 1 lights the rightmost button.
            const int v = value.value() - minimum.value();
            buttons_[0]->value.assign(v == 0 ? 1 : 0);
            buttons_[1]->value.assign(v == 2 ? 1 : 0);
            buttons_[2]->value.assign(v == 1 ? 1 : 0);
        }
    }
    int hitAlpha(gui::Point) override { return 0; } // the buttons take the presses

private:
    std::array<gui::Button*, 3> buttons_{};
};

// Creates a child label of parent, centred, 7.5 points, in the label colour, with enabled set to
// false.
gui::Label* smallLabel(gui::Control& parent, const std::string& text, float l, float t, float w, float h) {
    gui::Label* label = parent.create<gui::Label>();
    label->text.assign(text);
    label->setBounds(l, t, w, h);
    label->textColour.assign(kLabelText);
    label->fontSize.assign(7.5f);
    label->alignment.assign(gui::Alignment::Center);
    label->enabled.assign(false);
    return label;
}

} // namespace

// --- knob ----------------------------------------------------------------------------------------------

VireoInterface::GainQKnob::GainQKnob(gui::UserInterface& ui, bool gainMap)
    : gui::Knob(ui), gainMap_(gainMap) {
    if (gainMap_) {
        // The knob's angle follows the position; the value is the map of it (fine steps around 0 dB).
        setMapping([](float v) { return VireoLayout::gainPositionForValue(v); },
                   [](float p) { return VireoLayout::gainValueForPosition(p); });
        transformBehavior.assign(TransformBehavior::Mapping);
    }
}

// --- container -----------------------------------------------------------------------------------------

VireoInterface::BandControlsContainer::BandControlsContainer(gui::UserInterface& ui, VireoInterface& window)
    : gui::Image(ui), window_(window) {
    // Hits on the panel are judged by the image's alpha against the threshold 128.
    hitThreshold.assign(128);
    hitByAlpha.assign(true);
    colorizeMode.assign(gui::ColorizeMode::Colorize);
    setSize(kWidth, kHeight);
    // Positions of the design (Medium) relative to the panel.
    auto at = [](float l, float t) { return gui::Point(l - kDesignLeft, t - kDesignTop); };

    labels_ = create<gui::Image>();
    labels_->setBounds(at(291, 368).x, at(291, 368).y, 200.0f, 12.0f);
    labels_->enabled.assign(false);
    // The three knob captions are placed at offsets 9, 63 and 147 from the labels image. They move
    // with it.
    knobLabels_[0] = smallLabel(*this, "FREQ", labels_->left() + 9.0f, labels_->top(), 44.0f, 12.0f);
    knobLabels_[1] = smallLabel(*this, "GAIN", labels_->left() + 63.0f, labels_->top(), 44.0f, 12.0f);
    knobLabels_[2] = smallLabel(*this, "Q", labels_->left() + 147.0f, labels_->top(), 44.0f, 12.0f);

    auto* enable = create<gui::ToggleButton>();
    enable->setBounds(at(188, 368).x, at(188, 368).y, 22.0f, 22.0f);
    // bindBand pairs controls_[s] with kWhich[s], so each slot constant must equal its parameter's
    // position in kWhich: state, frequency, gain, Q, shape, slope, placement.
    controls_[kState] = enable;

    delete_ = create<gui::Button>();
    delete_->setBounds(at(607, 368).x, at(607, 368).y, 22.0f, 22.0f);
    delete_->hintText.assign(kDeleteHint);
    onEvent(delete_->Clicked, [this] { window_.deleteSelectedBands(); });

    auto* shape = create<gui::SelectButton>();
    shape->setBounds(at(188, 402).x, at(188, 402).y, 87.0f, 20.0f);
    shape->setItems(
        {"Bell", "Low Shelf", "Low Cut", "High Shelf", "High Cut", "Notch", "Band Pass", "Tilt Shelf"});
    controls_[kShape] = shape;

    auto* slope = create<gui::SelectButton>();
    slope->setBounds(at(197, 430).x, at(197, 430).y, 70.0f, 20.0f);
    slope->setItems({"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "30 dB/oct", "36 dB/oct", "48 dB/oct",
                     "72 dB/oct", "96 dB/oct"});
    slope->hitThreshold.assign(128);
    controls_[kSlope] = slope;

    auto* frequency = create<gui::Knob>();
    frequency->setBounds(at(292, 381).x, at(292, 381).y, 60.0f, 60.0f);
    controls_[kFrequency] = frequency;

    auto* gain = create<GainQKnob>(true);
    // The gain and Q knobs are centred on design x 376 and 460 by subtracting half of their
    // 44-wide bounds. Both use design y 399 as their top.
    gain->setBounds(at(376, 0).x - 22.0f, at(0, 399).y, 44.0f, 44.0f);
    controls_[kGain] = gain;
    auto* q = create<GainQKnob>(false);
    q->setBounds(at(460, 0).x - 22.0f, at(0, 399).y, 44.0f, 44.0f);
    controls_[kQ] = q;

    gainQ_ = create<gui::ToggleButton>();
    gainQ_->setBounds(at(431, 380).x, at(431, 380).y, 26.0f, 16.0f);
    gainQ_->hintText.assign(kGainQHint);
    onEvent(gainQ_->Clicked, [this] { window_.setGainQInteraction(gainQ_->isOn()); });

    auto* placement = create<PlacementButtons>(window_.barButtonStyle(""));
    placement->setBounds(at(544, 402).x, at(544, 402).y, 84.0f, 22.0f);
    controls_[kPlacement] = placement;

    // Occupies the placement buttons' place. setChannels shows one or the other.
    mono_ = create<gui::Image>();
    mono_->setBounds(at(544, 402).x, at(544, 402).y, 86.0f, 22.0f);
    mono_->visible.assign(false);

    split_ = create<gui::Button>();
    split_->setBounds(at(576, 430).x, at(576, 430).y, 24.0f, 20.0f);
    split_->hintText.assign(kSplitHint);
    onEvent(split_->Clicked, [this] { window_.splitSelectedBands(); });

    previous_ = create<gui::Button>();
    previous_->setBounds(at(550, 373).x, at(550, 373).y, 16.0f, 16.0f);
    previous_->hintText.assign(kStepHint);
    onEvent(previous_->Clicked, [this] { window_.stepBand(-1); });
    bandLabel_ = create<gui::Label>();
    bandLabel_->setBounds(at(568, 373).x, at(568, 373).y, 14.0f, 16.0f);
    bandLabel_->alignment.assign(gui::Alignment::Center);
    bandLabel_->textColour.assign(kButtonText);
    bandLabel_->fontSize.assign(8.0f);
    bandLabel_->enabled.assign(false);
    next_ = create<gui::Button>();
    next_->setBounds(at(584, 373).x, at(584, 373).y, 16.0f, 16.0f);
    next_->hintText.assign(kStepHint);
    onEvent(next_->Clicked, [this] { window_.stepBand(1); });

    // Styles and images are filled in before the panel is first shown. The panel then stays hidden
    // until show(true).
    loadImages();
    visible.assign(false);
    opacity.assign(0);
}

VireoInterface::BandControlsContainer::~BandControlsContainer() = default;

void VireoInterface::BandControlsContainer::loadImages() {
    VireoInterface& w = window_;
    setImage(w.image("ControlsBackground.png"));
    // Without a background image, the panel is painted in a fixed dark, nearly opaque colour.
    backgroundColour.assign(image() ? gui::Color(0, 0, 0, 0) : gui::Color(43, 39, 39, 240));
    labels_->setImage(w.image("ControlsLabels.png"));

    gui::Button::Style enable = w.barButtonStyle("");
    enable.images[gui::Button::Style::kNormal] = w.image("ButtonEnableOff.png");
    enable.images[gui::Button::Style::kOn] = w.image("ButtonEnableNormal.png");
    enable.images[gui::Button::Style::kHighlight] = w.image("ButtonEnableActive.png");
    enable.images[gui::Button::Style::kPressed] = w.image("ButtonEnableDown.png");
    enable.overlay = w.image("IconEnabled.png");
    static_cast<gui::Button*>(controls_[kState])->setStyle(enable);

    gui::Button::Style del = w.barButtonStyle("");
    del.images[gui::Button::Style::kNormal] = w.image("ButtonDeleteNormal.png");
    del.images[gui::Button::Style::kHighlight] = w.image("ButtonDeleteActive.png");
    del.images[gui::Button::Style::kPressed] = w.image("ButtonDeleteDown.png");
    del.overlay = w.image("IconDelete.png");
    delete_->setStyle(del);
    // Without the delete icon, the button shows "X". Likewise, the gain-Q button shows "G-Q" when
    // it has no normal image.
    if (!del.overlay) delete_->text.assign("X");

    gui::Button::Style gq = w.barButtonStyle("");
    gq.images[gui::Button::Style::kNormal] = w.image("ButtonGainQOff.png");
    gq.images[gui::Button::Style::kOn] = w.image("ButtonGainQOn.png");
    gq.images[gui::Button::Style::kHighlight] = w.image("ButtonGainQActive.png");
    gq.images[gui::Button::Style::kPressed] = w.image("ButtonGainQDown.png");
    gq.text.size = 7.0f;
    gainQ_->setStyle(gq);
    gainQ_->text.assign(gq.images[0] ? std::string() : "G-Q");

    const gui::Button::Style plain = w.barButtonStyle("");
    gui::Button::Style selector = plain;
    selector.backgroundOn = selector.background; // a selector shows its value's text, never an on look
    for (gui::Control* c : {controls_[kShape], controls_[kSlope]})
        static_cast<gui::Button*>(c)->setStyle(selector);
    split_->setStyle(plain);
    split_->setIcon(w.image("IconScissors.png"));
    previous_->setStyle(plain);
    previous_->setIcon(w.image("IconPreviousSmall.png"));
    next_->setStyle(plain);
    next_->setIcon(w.image("IconNextSmall.png"));
    // A missing stereo icon leaves the "LR" text.
    static_cast<PlacementButtons*>(controls_[kPlacement])->setStereoIcon(w.image("IconStereo.png"));
    mono_->setImage(w.image("MonoLabel.png"));
}

void VireoInterface::BandControlsContainer::bindBand(int band, const std::vector<int>& linked) {
    using L = VireoParameterLayout;
    static constexpr L::BandParameter kWhich[kSlotCount] = {
        L::kBandState, L::kBandFrequency, L::kBandGain,           L::kBandQ,
        L::kBandShape, L::kBandSlope,     L::kBandStereoPlacement};
    // Each slot is unlinked and unbound while band_ still names the old band, since unlinkChain
    // needs the old band's parameter indices. With band_ below 0 there is nothing to unlink.
    for (int s = 0; s < kSlotCount; ++s) {
        if (band_ >= 0) window_.unlinkChain(L::bandParameterIndex(band_, kWhich[s]));
        window_.unbindControl(*controls_[size_t(s)]);
    }
    band_ = band;
    // Shows the band number counting from 1, so band 0 reads "1". A negative band clears the label
    // and leaves every slot unbound.
    bandLabel_->text.assign(band >= 0 ? std::to_string(band + 1) : std::string());
    if (band < 0) return;
    for (int s = 0; s < kSlotCount; ++s) {
        const int index = L::bandParameterIndex(band, kWhich[s]);
        window_.bindControl(*controls_[size_t(s)], index);
        // Gain is linked in kRelative mode and every other slot in kAbsolute mode. The bound band
        // itself is skipped in the linked list.
        const LinkMode mode = kWhich[s] == L::kBandGain ? kRelative : kAbsolute;
        for (int other : linked)
            if (other != band) window_.linkIndex(L::bandParameterIndex(other, kWhich[s]), index, mode);
    }
}

void VireoInterface::BandControlsContainer::setTintColour(gui::Color colour) {
    tint.assign(colour);
}

// Centres the panel on the mean handle x and keeps a 4-pixel margin at both sides. If kWidth were
// 400 and the usable width 1000, a mean of 100 would give −100, clamped to 4, and a mean of 900
// would give 700, clamped to 596. When the usable width is below kWidth + 8, the result is 4.
float VireoInterface::BandControlsContainer::wantedLeft(float meanHandleX, float usableWidth) noexcept {
    const float wanted = meanHandleX - kWidth / 2.0f;
    return std::max(4.0f, std::min(wanted, usableWidth - kWidth - 4.0f));
}

void VireoInterface::BandControlsContainer::place(float left, float top, bool animate) {
    const gui::Point target(left, top);
    // Animates only while the panel is shown and visible. Otherwise, any animation of bounds is
    // cancelled first, so a running move cannot pull the panel away from the jump.
    if (animate && shown_ && visible.value()) {
        auto move = std::make_unique<gui::MoveAnimation>(userInterface().animator(), *this, target);
        move->duration.assign(kMoveMs);
        move->motion.assign(gui::AnimationMotion::FastStart);
        userInterface().animator().start(std::move(move)); // a running move is replaced: the panel re-targets
    } else {
        userInterface().animator().cancel(&bounds);
        setLeftTop(left, top);
    }
}

void VireoInterface::BandControlsContainer::show(bool on) {
    // A repeated call with the same state does nothing, so a running fade is not restarted.
    if (on == shown_) return;
    shown_ = on;
    // Showing sets visible before fading in to 255. Hiding only fades the opacity to 0 here.
    if (on) visible.assign(true);
    gui::animateOpacity(&userInterface().animator(), *this, on ? 255 : 0, kFadeMs);
}

void VireoInterface::BandControlsContainer::setChannels(bool mono, bool midSide) {
    // In mono, the placement buttons are hidden and the mono image takes their place. midSide only
    // switches the outer letters.
    controls_[kPlacement]->visible.assign(!mono);
    mono_->visible.assign(mono);
    static_cast<PlacementButtons*>(controls_[kPlacement])->setTexts(midSide);
}
