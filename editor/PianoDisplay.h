#pragma once
// A piano keyboard on a frequency axis: one key per note from the lowest to the highest note (88 keys,
// A0 .. C8, by default), each spanning half a semitone either side of its note; black keys cover the
// upper part of the height. The key under the pointer is highlighted. Thread: editor.

#include "editor/FrequencyDisplay.h"

class PianoDisplay : public FrequencyDisplay {
public:
    explicit PianoDisplay(gui::UserInterface& ui);
    ~PianoDisplay() override;

    Property<gui::Color> whiteKeyColor{this, gui::Color(255, 255, 255, 255)};
    Property<gui::Color> blackKeyColor{this, gui::Color(0, 0, 0, 255)};
    Property<gui::Color> whiteKeyLineColor{this, gui::Color(153, 153, 153, 255)};
    Property<gui::Color> blackKeyLineColor{this, gui::Color(0, 0, 0, 255)};
    // Black keys cover this fraction of the height.
    Property<float> blackKeyLength{this, 0.6f};
    Property<gui::Color> highlightColor{this, gui::Color(255, 0, 0, 255)};
    Property<int> keyFlags{this, 65536};
    Property<gui::Color> outlineColor{this, gui::Color(0, 0, 0, 255)};
    Property<gui::Color> shadeColor{this, gui::Color(153, 153, 153, 255)};
    Property<int> lowestNote{this, 21};
    Property<int> highestNote{this, 108};
    Property<gui::Orientation> orientation{this, gui::Orientation::Horizontal};
    Property<gui::Color> backgroundKeyColor{this, gui::Color(255, 255, 255, 255)};

    // Note math: note = round(12 log2(f / 8.175799)) (halves away from zero), f = 8.175799 e^(0.057762265 n).
    static int noteForFrequency(float hz) noexcept;
    static float frequencyForNote(int note) noexcept;
    static float octaveForNote(int note) noexcept;
    // Notes 1, 3, 6, 8, 10 of each octave (C = 0).
    static bool isBlackKey(int note) noexcept;
    // The note of the key at x: floor((o(x + half a semitone) - log2 440) * 12 + 69).
    int noteAtX(float x) const noexcept;
    // The left and right edges of a key (half a semitone either side of its note), px.
    float keyLeft(int note) const noexcept;
    float keyRight(int note) const noexcept;
    // The key under p (black keys first in their upper part), or -1 outside the keyboard.
    int keyAt(gui::Point p) const noexcept;

    // The highlighted key (-1 none).
    int hoveredNote() const noexcept { return hoveredNote_; }
    void setHoveredNote(int note);

    void drawKeys(gui::Canvas& canvas);
    void paint(gui::Canvas& canvas) override;
    void mouseMoved(gui::Point p, int flags) override;
    void mouseExited() override;
    void propertyChanged(AbstractProperty* which) override;

protected:
    // Fills the keyboard's area before the keys are drawn (white keys' colour by default).
    virtual void fillWhiteKeys(gui::Canvas& canvas, const gui::Rect& area);

private:
    int hoveredNote_ = -1;
};
