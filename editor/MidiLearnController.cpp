/*
 * Draws the MIDI learn overlay: a status line, a Close button and one small label over each
 * learnable control that is shown. The constructor builds the status label and the button once.
 * refresh() throws away every label and builds them again from the window's bound controls, texts
 * and learn target. A left click asks learnableAt() for the control under the pointer, hands the
 * result to the window as the new target, then calls refresh() so the lit label follows. refresh()
 * calls the virtual createLabel() and markLabel() after construction, so MidiLearnController's
 * image versions are the ones used.
 */
#include "editor/MidiLearnController.h"

#include "editor/EditorImages.h"
#include "editor/GenericPluginInterface.h"
#include "gui/Button.h"
#include "gui/Image.h"
#include "gui/Label.h"

namespace {

// The size of the label images.
constexpr float kLabelWidth = 30.0f;
constexpr float kLabelHeight = 14.0f;

// Wraps a callable that takes no arguments in a handler that ignores the event's void* argument
// and adds it to the event.
template <class F> void onEvent(NotifyEvent& event, F f) {
    auto call = [f = std::move(f)](void*) { f(); };
    event.add(std::make_unique<NotifyEvent::HandlerImplFunc<decltype(call)>>(std::move(call)));
}

} // namespace

AbstractMidiLearnController::AbstractMidiLearnController(gui::UserInterface& ui,
                                                         GenericPluginInterface& window)
    : gui::Overlay(ui), window_(window) {
    // A light veil over the window, so the labels stand out.
    backgroundColour.assign(gui::Color(0, 0, 0, 96));
    status_ = create<gui::Label>();
    status_->textColour.assign(gui::Color(255, 255, 255));
    status_->fontSize.assign(10.0f);
    status_->alignment.assign(gui::Alignment::Center);
    status_->backgroundColour.assign(gui::Color(20, 20, 24, 230));
    close_ = create<gui::Button>();
    close_->text.assign("Close");
    gui::Button::Style style;
    style.background = gui::Color(70, 70, 78);
    style.textColour = gui::Color(255, 255, 255);
    style.cornerRadius = 3.0f;
    close_->setStyle(style);
    // The overlay goes with learn mode, so it must not go while its own button reports the click.
    onEvent(close_->Clicked, [this] { window_.post(GenericPluginInterface::kEndMidiLearn); });
}

AbstractMidiLearnController::~AbstractMidiLearnController() = default;

gui::ImageLabel* AbstractMidiLearnController::createLabel() {
    gui::ImageLabel* label = create<gui::ImageLabel>();
    label->backgroundColour.assign(gui::Color(243, 175, 68));
    label->textColour.assign(gui::Color(0, 0, 0));
    label->fontSize.assign(7.0f);
    return label;
}

void AbstractMidiLearnController::markLabel(gui::ImageLabel& label, bool target) {
    // The target's label is lit.
    label.opacity.assign(target ? 255 : 200);
}

void AbstractMidiLearnController::refresh() {
    // The labels are raw pointers owned here; each rebuild deletes them before the list is
    // cleared, so none is left behind.
    for (Learnable& l : learnables_)
        delete l.label;
    learnables_.clear();
    for (auto [control, index] : window_.boundControls()) {
        // Hidden controls get no label, and learnableAt() never returns them.
        if (!control->isShown()) continue;
        gui::ImageLabel* label = createLabel();
        const gui::Rect r = control->rectInRoot();
        // The label's top-right corner sits on the control's top-right corner: a control whose
        // rect has right 200 and top 50 gets a label at root point (170, 50), which fromRoot()
        // turns into overlay coordinates.
        const gui::Point at = fromRoot(gui::Point(r.right - kLabelWidth, r.top));
        label->setBounds(at.x, at.y, kLabelWidth, kLabelHeight);
        label->text.assign(window_.controllerLabel(index));
        // Every label is marked, target or not, so markLabel() sets the opacity of each one.
        markLabel(*label, index == window_.learnTarget());
        learnables_.push_back({control, index, label});
    }
    // The status line spans the overlay's full width at y 40. The 60-wide Close button is centred
    // below it: with w = 850 it starts at x 395.
    const float w = width();
    status_->setBounds(0.0f, 40.0f, w, 24.0f);
    status_->text.assign(window_.learnStatusText());
    close_->setBounds(w / 2.0f - 30.0f, 68.0f, 60.0f, 20.0f);
}

int AbstractMidiLearnController::learnableAt(gui::Point p) const {
    // The search runs backwards, so where control rects overlap, the entry added last wins.
    for (auto it = learnables_.rbegin(); it != learnables_.rend(); ++it)
        if (it->control->isShown() && it->control->rectInRoot().contains(p)) return it->index;
    return -1;
}

std::vector<std::string> AbstractMidiLearnController::labelTexts() const {
    std::vector<std::string> out;
    for (const Learnable& l : learnables_)
        out.push_back(l.label->text.value());
    return out;
}

const std::string& AbstractMidiLearnController::statusText() const {
    return status_->text.value();
}

void AbstractMidiLearnController::mouseDown(int button, gui::Point p, int flags) {
    gui::Overlay::mouseDown(button, p, flags);
    // The base overlay sees every press first; only the left button changes the target.
    if (button != kLeftButton) return;
    // p is in overlay coordinates and rectInRoot() is in root coordinates, so p is converted
    // first. A click off every learnable passes -1, which clears the target.
    window_.setLearnTarget(learnableAt(toRoot(p)));
    refresh();
}

MidiLearnController::MidiLearnController(gui::UserInterface& ui, GenericPluginInterface& window)
    : AbstractMidiLearnController(ui, window) {}

gui::ImageLabel* MidiLearnController::createLabel() {
    // The image goes on the base label. If the image fails to load, the base's orange colour
    // stays.
    gui::ImageLabel* label = AbstractMidiLearnController::createLabel();
    if (gui::BitmapRef background = EditorImages::load(userInterface(), "MidiLearnLabelBackground.png")) {
        label->setImage(background);
        // The background is made fully transparent so it does not cover the image.
        label->backgroundColour.assign(gui::Color(0, 0, 0, 0));
    }
    return label;
}

void MidiLearnController::markLabel(gui::ImageLabel& label, bool target) {
    AbstractMidiLearnController::markLabel(label, target);
    // The base has already set the opacity. A label that is not the target keeps the look
    // createLabel() gave it.
    if (!target) return;
    if (gui::BitmapRef lit = EditorImages::load(userInterface(), "MidiLearnLabel.png")) {
        label.setImage(lit);
        label.backgroundColour.assign(gui::Color(0, 0, 0, 0));
    } else {
        label.backgroundColour.assign(gui::Color(255, 214, 120));
    }
}
