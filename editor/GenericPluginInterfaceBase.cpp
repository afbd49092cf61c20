/*
 * Binds the toolkit's integer value controls to plug-in parameters and fills the value display.
 * bindControl maps a parameter onto a control range, keeps a Binding in a map keyed by the
 * control's address and registers it with ControlChangeManager. The model pushes normalized values
 * back through Binding::showNormalized, and controlChanged turns a control's integer value into a
 * normalized one and forwards it with its gesture kind. Each bound control also reports right
 * clicks and carries an indication colour. The value display shows up to its line count of
 * parameters, and typed text becomes one parameter change.
 */
#include "editor/GenericPluginInterfaceBase.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericPlugin.h"
#include "gui/RootControl.h"

#include <algorithm>
#include <cmath>

namespace {

// Continuous parameters are edited in this many steps.
constexpr int kContinuousSteps = 4096;

} // namespace

// One bound value control: shows parameter values as its position.
class GenericPluginInterfaceBase::Binding : public ControlChangeManager::BoundControl {
public:
    explicit Binding(gui::ValueControl& control) : control(control) {}
    void showNormalized(float normalized) override {
        // A control in a gesture keeps its own value: it is the one reporting.
        if (control.inGesture()) return;
        const int range = control.range();
        // The normalized value is scaled to the control's integer range and offset by its minimum.
        // Example: minimum 0, range 4096, normalized 0.25 gives 1024.
        control.value.assign(control.minimum.value() + int(std::lround(double(normalized) * range)));
    }
    gui::ValueControl& control;
};

GenericPluginInterfaceBase::GenericPluginInterfaceBase(GenericPlugin& model, gui::UserInterface& ui)
    : ControlChangeManager(model), ui_(ui) {
    ui_.addListener(this);
}

GenericPluginInterfaceBase::~GenericPluginInterfaceBase() {
    ui_.removeListener(this);
    unbindAllControls();
}

void GenericPluginInterfaceBase::unbindAllControls() {
    for (auto& [control, binding] : bindings_) {
        ControlChangeManager::unbind(binding.get());
        auto* c = const_cast<gui::ValueControl*>(control);
        c->removeListener(this);
        c->RightClicked.remove(this, &GenericPluginInterfaceBase::boundControlRightClicked);
    }
    bindings_.clear();
}

void GenericPluginInterfaceBase::bindControl(gui::ValueControl& control, int index) {
    AbstractPluginParameter* p = model().parameterAt(index);
    if (p == nullptr) return;
    // A control that is already bound loses its old binding and listener registrations first, so
    // it never holds two bindings or duplicate listeners.
    unbindControl(control);
    const int steps =
        p->stepped() ? std::max(int(std::lround(p->maxPlain() - p->minPlain())), 1) : kContinuousSteps;
    control.minimum.assign(0);
    control.maximum.assign(steps);
    // The default position is the normalized default scaled to the steps. Example: normalized 0.5
    // with 4096 steps gives 2048.
    control.defaultValue.assign(int(std::lround(double(p->normalizedFromPlain(p->defaultPlain())) * steps)));
    if (control.hintText.value().empty()) control.hintText.assign(p->helpText());
    auto binding = std::make_unique<Binding>(control);
    Binding* raw = binding.get();
    // The map owns the binding. ControlChangeManager receives the raw pointer, which stays valid
    // until the entry is erased by unbindControl or unbindAllControls.
    bindings_[&control] = std::move(binding);
    control.addListener(this);
    control.RightClicked.add(this, &GenericPluginInterfaceBase::boundControlRightClicked);
    bind(raw, index);
    control.indicationColor.assign(indicationColor(index));
}

void GenericPluginInterfaceBase::unbindControl(gui::ValueControl& control) {
    auto it = bindings_.find(&control);
    if (it == bindings_.end()) return;
    unbind(it->second.get());
    control.removeListener(this);
    control.RightClicked.remove(this, &GenericPluginInterfaceBase::boundControlRightClicked);
    // Alpha zero clears the mark the control showed while it was bound.
    control.indicationColor.assign(gui::Color(0, 0, 0, 0));
    bindings_.erase(it);
}

gui::Color GenericPluginInterfaceBase::indicationColor(int index) const {
    const GenericPlugin::ParameterIndication i = model().parameterIndication(index);
    auto colour = [](const std::optional<uint32_t>& given, gui::Color otherwise) {
        return given ? gui::Color::fromArgb(*given) : otherwise;
    };
    // The active automation states return before the mapping is checked, so a mapped parameter
    // whose automation is playing shows the automation colour. A colour given by the host replaces
    // each default.
    switch (i.automation) {
    case GenericPlugin::kAutomationPlaying:
        return colour(i.automationColour, kAutomationPlayingColour);
    case GenericPlugin::kAutomationRecording:
        return colour(i.automationColour, kAutomationRecordingColour);
    case GenericPlugin::kAutomationOverriding:
        return colour(i.automationColour, kAutomationOverridingColour);
    default:
        break;
    }
    if (i.mapped) return colour(i.mappingColour, kMappingColour);
    // Automation that is only present ranks below a mapping.
    if (i.automation == GenericPlugin::kAutomationPresent)
        return colour(i.automationColour, kAutomationPresentColour);
    return gui::Color(0, 0, 0, 0);
}

void GenericPluginInterfaceBase::parameterIndicationChanged(int index) {
    if (gui::ValueControl* control = valueControlOf(index))
        control->indicationColor.assign(indicationColor(index));
}

int GenericPluginInterfaceBase::parameterOf(const gui::ValueControl& control) const {
    auto it = bindings_.find(&control);
    return it == bindings_.end() ? -1 : indexOf(it->second.get());
}

gui::ValueControl* GenericPluginInterfaceBase::valueControlOf(int index) const {
    auto* binding = static_cast<Binding*>(controlAt(index));
    return binding ? &binding->control : nullptr;
}

std::vector<std::pair<gui::ValueControl*, int>> GenericPluginInterfaceBase::boundControls() const {
    std::vector<std::pair<gui::ValueControl*, int>> out;
    for (const auto& [control, binding] : bindings_)
        if (const int index = indexOf(binding.get()); index >= 0)
            out.emplace_back(const_cast<gui::ValueControl*>(control), index);
    // The map is ordered by control address, so the list is sorted by parameter index to give a
    // predictable order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

void GenericPluginInterfaceBase::controlChanged(gui::ValueControl& control, int kind, int value) {
    auto it = bindings_.find(&control);
    if (it == bindings_.end()) return;
    const int range = control.range();
    // A zero range gives 0 instead of dividing by zero. Example: minimum 0, range 4096, value 1024
    // gives 0.25.
    const float normalized = range > 0 ? float(value - control.minimum.value()) / float(range) : 0.0f;
    const int index = indexOf(it->second.get());
    // When a gesture begins, the display switches to the edited parameter and its linked ones. It
    // stays shown until the gesture's end releases it below.
    if (kind == kBegin && valueDisplay_ && index >= 0) {
        // The display follows the edit: the edited parameter and the ones linked with it.
        std::vector<int> shown{index};
        for (int j : linkedWith(index))
            shown.push_back(j);
        setDisplayedParameters(std::move(shown));
        valueDisplay_->setKeepShown(true);
    }
    ControlChangeManager::controlChanged(it->second.get(), kind, normalized);
    if (kind == kEnd && valueDisplay_) valueDisplay_->setKeepShown(false);
}

void GenericPluginInterfaceBase::boundControlRightClicked(gui::Control* control) {
    auto* value = dynamic_cast<gui::ValueControl*>(control);
    const int index = value ? parameterOf(*value) : -1;
    // The menu opens at the control's last pointer point, converted to root coordinates. Controls
    // that are not bound value controls open no menu.
    if (index >= 0) parameterContextMenu(index, control->toRoot(control->lastPoint()));
}

// --- value display -----------------------------------------------------------------------------------

ParameterValueDisplay& GenericPluginInterfaceBase::createValueDisplay(gui::Control& parent) {
    // Only the first call creates the display. Later calls return the same one, whatever parent
    // they pass.
    if (valueDisplay_ == nullptr) valueDisplay_ = parent.create<ParameterValueDisplay>(*this);
    return *valueDisplay_;
}

void GenericPluginInterfaceBase::setDisplayedParameters(std::vector<int> indices) {
    // Indices beyond the line count are dropped. The -1 that follows refreshes every line.
    if (indices.size() > size_t(ParameterValueDisplay::kLines)) indices.resize(ParameterValueDisplay::kLines);
    displayed_ = std::move(indices);
    parameterValueShown(-1);
}

void GenericPluginInterfaceBase::parameterValueShown(int index) {
    if (valueDisplay_ == nullptr) return;
    for (int line = 0; line < ParameterValueDisplay::kLines; ++line) {
        const int shown = line < int(displayed_.size()) ? displayed_[size_t(line)] : -1;
        // For a given index, a line is skipped when it shows another parameter and already holds
        // that parameter. Lines whose assignment changed are always rewritten.
        if (index >= 0 && shown != index && valueDisplay_->parameterOfLine(line) == shown) continue;
        AbstractPluginParameter* p = shown >= 0 ? model().parameterAt(shown) : nullptr;
        // A line with no index, or with an index the model does not know, gets -1 and an empty
        // text.
        valueDisplay_->setLine(line, p ? shown : -1, p ? p->formatText(p->currentPlain()) : std::string());
    }
}

void GenericPluginInterfaceBase::valueTextEntered(int index, const std::string& text) {
    AbstractPluginParameter* p = model().parameterAt(index);
    if (p == nullptr) return;
    float plain = p->currentPlain();
    if (!p->parseText(text, plain)) {
        // Text that does not parse leaves the parameter unchanged. Refreshing the line replaces
        // what the user typed.
        parameterValueShown(index); // the old text comes back
        return;
    }
    // One gesture; its end records the undo step (when the value changed).
    changeParameter(index, kChange, plain);
}
