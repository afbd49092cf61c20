#pragma once
// The readout of the EQ display's hovered band, shown next to its handle: the frequency (and, while the
// piano roll is shown, its note), the gain for bands with gain and "Q: " with the Q for bands with Q. A
// double click on a line edits that value; Ctrl-click resets it to its default. Its solo button solos the
// band while it is held (dragging it up and down sets the solo gain). Thread: editor.

#include "editor/ParameterValueDisplay.h"
#include "gui/Button.h"

class EQController;

class EQParameterValueDisplay : public ParameterValueDisplay {
public:
    // Held: the band plays alone; released: back to normal.
    class SoloButton : public gui::Button {
    public:
        SoloButton(gui::UserInterface& ui, EQParameterValueDisplay& readout);
        void mouseDown(int button, gui::Point p, int flags) override;
        void mouseMoved(gui::Point p, int flags) override;
        void mouseUp(int button, gui::Point p, int flags) override;

    private:
        EQParameterValueDisplay& readout_;
    };

    static constexpr float kLineHeight = 15.0f; // px (one line of the 9 pt text)
    static constexpr float kWidth = 118.0f;     // px

    EQParameterValueDisplay(gui::UserInterface& ui, ParameterValueDisplay::Listener& listener,
                            EQController& display);

    // Shows band's values next to its handle (-1: lets the readout fade out).
    void showBand(int band);
    // The values changed: the lines follow (when a band is shown).
    void refresh();
    int band() const noexcept { return band_; }
    SoloButton& soloButton() const noexcept { return *solo_; }
    // The line texts now (tests).
    std::vector<std::string> lineTexts() const;

    void mouseDown(int button, gui::Point p, int flags) override;
    void mouseEntered() override;

    // Note name of a frequency: "A4" for 440 Hz.
    static std::string noteName(float hz);

private:
    friend class SoloButton;
    EQController& display_;
    SoloButton* solo_ = nullptr;
    int band_ = -1;
    std::vector<std::string> texts_;
};
