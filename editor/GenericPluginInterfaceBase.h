#pragma once
// The bottom layer of every plug-in window: the model, the toolkit's user interface, the binding of
// the toolkit's value controls to parameters (through ControlChangeManager) and the value display.
// Thread: editor, for everything.

#include "editor/ControlChangeManager.h"
#include "editor/ParameterValueDisplay.h"
#include "gui/UserInterface.h"
#include "gui/ValueControl.h"

#include <map>
#include <memory>

class GenericPlugin;
namespace gui {
class PlatformDelegate;
class RootControl;
} // namespace gui

class GenericPluginInterfaceBase : public ControlChangeManager,
                                   public gui::ValueControlListener,
                                   public ParameterValueDisplay::Listener,
                                   public gui::UserInterface::Listener {
public:
    GenericPluginInterfaceBase(GenericPlugin& model, gui::UserInterface& ui);
    ~GenericPluginInterfaceBase() override;

    gui::UserInterface& ui() const noexcept { return ui_; }
    gui::PlatformDelegate& platform() const noexcept { return ui_.delegate(); }
    gui::RootControl& root() const noexcept { return ui_.root(); }

    // A value control bound to a parameter: its range becomes the parameter's (the steps of an indexed
    // parameter, else 4096 steps), it shows the value, its gestures edit the parameter and it carries
    // the parameter's help text as its hint unless it has one.
    void bindControl(gui::ValueControl& control, int index);
    void unbindControl(gui::ValueControl& control);
    // Unbinds every value control (before the window's controls are deleted).
    void unbindAllControls();
    // The parameter a value control is bound to (-1: none), and the control of a parameter.
    int parameterOf(const gui::ValueControl& control) const;
    gui::ValueControl* valueControlOf(int index) const;
    // Every bound value control with its parameter (MIDI learn labels).
    std::vector<std::pair<gui::ValueControl*, int>> boundControls() const;

    void controlChanged(gui::ValueControl& control, int kind, int value) override;

    // --- host indications (a parameter mapped to a host controller, or automated)
    // Colours when the host gives none: playing, recording and overriding automation in the usual green,
    // red and orange; automation merely present dim; a controller mapping in the accent blue.
    static constexpr gui::Color kAutomationPresentColour{112, 124, 150};
    static constexpr gui::Color kAutomationPlayingColour{64, 200, 96};
    static constexpr gui::Color kAutomationRecordingColour{230, 70, 60};
    static constexpr gui::Color kAutomationOverridingColour{255, 160, 40};
    static constexpr gui::Color kMappingColour{48, 157, 251};
    // The colour that marks a parameter's control (alpha 0: no mark). Active automation (playing,
    // recording, overriding) shows first, then a mapping, then automation that is merely present.
    gui::Color indicationColor(int index) const;
    // The model's indication of index changed: its bound control shows the new colour. A product window
    // extends it to mark its own displays (band handles).
    virtual void parameterIndicationChanged(int index);

    ParameterValueDisplay* valueDisplay() const noexcept { return valueDisplay_; }
    // The display shows the value texts of these parameters (at most its line count).
    void setDisplayedParameters(std::vector<int> indices);

    // ParameterValueDisplay::Listener: a value typed into the display, set in one gesture (an undo step
    // when it changed the value); text that does not parse leaves the value.
    void valueTextEntered(int index, const std::string& text) override;

protected:
    // A bound control was right-clicked at a window point: the window offers the parameter's menu.
    virtual void parameterContextMenu(int index, gui::Point p) {}
    // Creates the value display (once, by the product window that places it).
    ParameterValueDisplay& createValueDisplay(gui::Control& parent);
    void parameterValueShown(int index) override;

private:
    class Binding;
    void boundControlRightClicked(gui::Control* control);

    gui::UserInterface& ui_;
    std::map<const gui::ValueControl*, std::unique_ptr<Binding>> bindings_;
    ParameterValueDisplay* valueDisplay_ = nullptr;
    std::vector<int> displayed_;
};
