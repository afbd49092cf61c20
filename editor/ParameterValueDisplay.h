#pragma once
// The floating value readout: up to five lines, each the value text of one parameter. It fades in over
// 100 ms when the pointer enters it and a 1000 ms timer hides it again once nobody needs it; a double
// click on a line opens a text field for that parameter, and the typed text goes to its listener. Other
// presses pass through to the control under it. Thread: editor.

#include "gui/Label.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {
class TextEditor;
class Timer;
} // namespace gui

class ParameterValueDisplay : public gui::MultiLabel {
public:
    static constexpr int kLines = 5;
    static constexpr int kFadeInMs = 100;
    static constexpr int kHideAfterMs = 1000;
    static constexpr int kFadeOutMs = 200;

    class Listener {
    public:
        virtual ~Listener() = default;
        // A text typed for parameter index. Thread: editor.
        virtual void valueTextEntered(int index, const std::string& text) = 0;
    };

    ParameterValueDisplay(gui::UserInterface& ui, Listener& listener);
    ~ParameterValueDisplay() override;

    // The parameter of each line (-1: an empty line) and the texts they show.
    void setLine(int line, int index, const std::string& text);
    int parameterOfLine(int line) const;
    // Shows the display (fading in) and restarts the hide timer; keepShown holds it while true.
    void reveal();
    void setKeepShown(bool keep);
    // Opens the text field of a line (the double click); false when the line holds no parameter.
    bool editLine(int line);
    gui::TextEditor* textField() const noexcept { return field_.get(); }

    void mouseEntered() override;
    void mouseExited() override;
    void doubleClicked() override;
    // A single press goes on to the control under the display; a double click edits the line.
    void mouseDown(int button, gui::Point p, int flags) override;
    int hitAlpha(gui::Point p) override;

private:
    void hideTimerFired();

    Listener& listener_;
    std::vector<int> indices_;
    std::unique_ptr<gui::Timer> hideTimer_;
    std::unique_ptr<gui::TextEditor> field_;
    int editedIndex_ = -1;
    bool keepShown_ = false;
};
