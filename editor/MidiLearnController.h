#pragma once
// MIDI learn mode: an overlay over the whole window. Every control that can be learned carries a small
// label with its controller number ("-" when none); a click on such a control makes its parameter the
// learn target, a click anywhere else clears it; the status line says what to do next; "Close" ends
// learn mode. The window assigns the next controller that arrives (notice -1027) to the target.
//
// AbstractMidiLearnController holds the overlay's behaviour over what the window tells it (the
// learnable controls, the texts); MidiLearnController adds the look of the product family (the label
// images). Thread: editor.

#include "gui/Overlay.h"

#include <functional>
#include <string>
#include <vector>

namespace gui {
class Button;
class ImageLabel;
class Label;
} // namespace gui

class GenericPluginInterface;

class AbstractMidiLearnController : public gui::Overlay {
public:
    AbstractMidiLearnController(gui::UserInterface& ui, GenericPluginInterface& window);
    ~AbstractMidiLearnController() override;

    // Rebuilds the labels from the window's learnable controls and refreshes their texts and the status.
    void refresh();
    // The control under a window point that can be learned (its parameter), or -1.
    int learnableAt(gui::Point p) const;
    // The label texts in the order of the learnable controls (tests read them).
    std::vector<std::string> labelTexts() const;
    const std::string& statusText() const;
    gui::Button* closeButton() const noexcept { return close_; }

    void mouseDown(int button, gui::Point p, int flags) override;

protected:
    // Creates one label (the family's look decides the images) and marks the learn target's label.
    virtual gui::ImageLabel* createLabel();
    virtual void markLabel(gui::ImageLabel& label, bool target);

    GenericPluginInterface& window_;

private:
    struct Learnable {
        gui::Control* control;
        int index;
        gui::ImageLabel* label;
    };
    std::vector<Learnable> learnables_;
    gui::Label* status_ = nullptr;
    gui::Button* close_ = nullptr;
};

class MidiLearnController : public AbstractMidiLearnController {
public:
    MidiLearnController(gui::UserInterface& ui, GenericPluginInterface& window);

protected:
    gui::ImageLabel* createLabel() override;
    void markLabel(gui::ImageLabel& label, bool target) override;
};
