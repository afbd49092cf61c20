/*
 * Shows one EQ band's parameter values in a box beside its handle in the EQController display,
 * with a solo button at its right edge. showBand picks the band and calls refresh, which reads the
 * band's parameters from the model, fills the fixed number of lines and moves the box next to the
 * handle. A band_ of -1 means no band has been chosen, and refresh then does nothing. The solo
 * button turns its own press, drag and release points into display coordinates and passes them to
 * the display's solo calls. Ctrl-click on a line sets that line's parameter back to its default.
 */
#include "editor/EQParameterValueDisplay.h"

#include "editor/EQController.h"
#include "editor/GenericPluginInterface.h"
#include "editor/PianoDisplay.h"
#include "framework/AbstractPluginParameter.h"
#include "framework/GenericPlugin.h"

#include <cmath>

EQParameterValueDisplay::SoloButton::SoloButton(gui::UserInterface& ui, EQParameterValueDisplay& readout)
    : gui::Button(ui), readout_(readout) {
    text.assign("S");
    hintText.assign("Hold the solo button to hear this band alone; drag up and down to change its level.");
}

void EQParameterValueDisplay::SoloButton::mouseDown(int button, gui::Point p, int flags) {
    gui::Button::mouseDown(button, p, flags);
    // The base button runs first. A press only starts a solo when it uses the left button and a
    // band has been chosen.
    if (button != kLeftButton || readout_.band_ < 0) return;
    EQController& d = readout_.display_;
    d.soloBand(readout_.band_, d.fromRoot(toRoot(p)));
    // Only a press that came through the root hands the pointer over (direct calls keep it here).
    if (captureState() != 0) d.takeSoloCapture();
}

void EQParameterValueDisplay::SoloButton::mouseMoved(gui::Point p, int flags) {
    gui::Button::mouseMoved(p, flags);
    EQController& d = readout_.display_;
    // Drags reach the solo only while the left button is held and the display reports a soloed
    // band.
    if ((flags & kLeftButtonDown) && d.soloedBand() >= 0) d.soloMoved(d.fromRoot(toRoot(p)), flags);
}

void EQParameterValueDisplay::SoloButton::mouseUp(int button, gui::Point p, int flags) {
    gui::Button::mouseUp(button, p, flags);
    EQController& d = readout_.display_;
    if (button == kLeftButton && d.soloedBand() >= 0) d.soloReleased(d.fromRoot(toRoot(p)));
}

EQParameterValueDisplay::EQParameterValueDisplay(gui::UserInterface& ui,
                                                 ParameterValueDisplay::Listener& listener,
                                                 EQController& display)
    : ParameterValueDisplay(ui, listener), display_(display) {
    solo_ = create<SoloButton>(*this);
    // The right inset of 22 px keeps the text clear of the solo button, which is placed at kWidth
    // - 20 (x 98 to 114).
    insets.assign(gui::Rect(6.0f, 3.0f, 22.0f, 3.0f));
    // From the top: the box is as high as the lines shown, the unused lines below stay empty.
    verticalAlignment.assign(gui::Alignment::Left);
}

std::string EQParameterValueDisplay::noteName(float hz) {
    static const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int n = PianoDisplay::noteForFrequency(hz);
    // Subtracting 11 makes the division round down for negative notes. For example n = -1 gives
    // -12 / 12 - 1 = -2, and the next line gives index 11 ("B").
    const int octave = (n >= 0 ? n : n - 11) / 12 - 1;
    return std::string(names[((n % 12) + 12) % 12]) + std::to_string(octave);
}

// Each line pairs a parameter index with its text. The note line reuses the frequency's index, so
// clicks on it act on the frequency. frequency() is in log2 Hz, which is why exp2 is applied.
void EQParameterValueDisplay::refresh() {
    if (band_ < 0) return;
    const EQBandCurve& c = display_.curve(band_);
    GenericPlugin& model = display_.window().model();
    auto text = [&model](int index) {
        AbstractPluginParameter* p = model.parameterAt(index);
        return p ? p->formatText(p->currentPlain()) : std::string();
    };
    std::vector<std::pair<int, std::string>> lines;
    lines.emplace_back(c.parameterIndex(EQBandCurve::kFrequency),
                       text(c.parameterIndex(EQBandCurve::kFrequency)));
    if (display_.pianoRollShown.value())
        lines.emplace_back(c.parameterIndex(EQBandCurve::kFrequency), noteName(std::exp2(c.frequency())));
    if (c.hasGain())
        lines.emplace_back(c.parameterIndex(EQBandCurve::kGain), text(c.parameterIndex(EQBandCurve::kGain)));
    if (c.hasQ())
        lines.emplace_back(c.parameterIndex(EQBandCurve::kQ),
                           "Q: " + text(c.parameterIndex(EQBandCurve::kQ)));
    texts_.clear();
    // All kLines lines are written. Unused lines get index -1 and no text, so they hold no
    // parameter.
    for (int i = 0; i < kLines; ++i) {
        if (i < int(lines.size())) {
            setLine(i, lines[size_t(i)].first, lines[size_t(i)].second);
            texts_.push_back(lines[size_t(i)].second);
        } else {
            setLine(i, -1, std::string());
        }
    }
    const gui::Point h = display_.handlePoint(band_);
    // For example, three lines give 15 * 3 + 6 = 51 px.
    const float height = kLineHeight * float(lines.size()) + 6.0f;
    // Beside the handle, on the side with room.
    float x = h.x + 14.0f;
    // The box goes right of the handle and flips to the left when it would pass the display's
    // right edge.
    if (x + kWidth > display_.width()) x = h.x - 14.0f - kWidth;
    // The max with 0 keeps the clamp range valid when the box is taller than the display. The box
    // is then pinned to the top.
    const float y = std::clamp(h.y - height * 0.5f, 0.0f, std::max(display_.height() - height, 0.0f));
    setBounds(x, y, kWidth, height);
    // With one line the box is 21 px high, so the button becomes 15 px high instead of 16.
    solo_->setBounds(kWidth - 20.0f, 3.0f, 16.0f, std::min(16.0f, height - 6.0f));
}

void EQParameterValueDisplay::showBand(int band) {
    // A negative band keeps band_ unchanged and only stops holding the readout shown.
    if (band < 0) {
        setKeepShown(false);
        return;
    }
    band_ = band;
    refresh();
    setKeepShown(true);
}

std::vector<std::string> EQParameterValueDisplay::lineTexts() const {
    return texts_;
}

void EQParameterValueDisplay::mouseDown(int button, gui::Point p, int flags) {
    // Double clicks are left to the base class, which edits the line. A Ctrl-click on a line with
    // no parameter is still consumed.
    if (button == kLeftButton && (flags & kCtrl) && !(flags & kDoubleClick)) {
        const int index = parameterOfLine(lineAt(p));
        AbstractPluginParameter* parameter =
            index >= 0 ? display_.window().model().parameterAt(index) : nullptr;
        if (parameter) {
            // The value is written first, then the display is told about it and the change is
            // committed.
            display_.window().changeParameter(index, ControlChangeManager::kChange,
                                              parameter->defaultPlain());
            display_.parameterChanged(index);
            display_.commitChange();
        }
        return;
    }
    ParameterValueDisplay::mouseDown(button, p, flags);
}

void EQParameterValueDisplay::mouseEntered() {
    ParameterValueDisplay::mouseEntered();
    display_.keepHovered();
}
