#pragma once
// The piano roll under the EQ display: follows the display's insets and octave range, shows a marker on
// the key of every band in use, drags bands from note to note, creates a band on a double click and hands
// other drags over to the display as a selection rectangle. It talks to the display through Target.
// Thread: editor.

#include "editor/PianoDisplay.h"
#include "gui/Gradient.h"

#include <vector>

class EQPianoDisplay : public PianoDisplay {
public:
    // The band side of the piano roll (implemented by the EQ display).
    class Target {
    public:
        virtual ~Target() = default;
        virtual int bandCount() const = 0;
        virtual bool bandInUse(int band) const = 0;
        virtual bool bandSelected(int band) const = 0;
        virtual float bandFrequencyOctave(int band) const = 0; // log2 Hz
        virtual gui::Color bandColor(int band) const = 0;
        virtual void setActiveBand(int band) = 0;
        // Creates a band at x (the display's local px) on the 0 dB line; flags as createBand's. Returns
        // the band or -1.
        virtual int createBandAt(float x, int flags) = 0;
        // Opens the gestures of the selected bands.
        virtual void beginFrequencyDrag() = 0;
        virtual void setBandFrequencyOctave(int band, float octave) = 0;
        // Closes the gestures and commits.
        virtual void endFrequencyDrag() = 0;
        // Continues the drag as a selection rectangle in the display, from the press (display px).
        virtual void handOverSelectionDrag(gui::Point pressInDisplay) = 0;
    };

    // createBand's flag: snap the frequency to the nearest semitone.
    static constexpr int kSnapToSemitone = 2;
    // Pointer movement that starts a drag (px).
    static constexpr float kDragThreshold = 4.0f;
    // Drag states.
    enum DragState { kNoDrag = 0, kPressedMarker = 1, kDraggingBands = 2, kPressedEmpty = 3 };

    EQPianoDisplay(gui::UserInterface& ui, FrequencyDisplay& linked, Target& target);
    ~EQPianoDisplay() override;

    // The white keys' fill from top to bottom (none: the white key colour).
    Property<gui::Gradient> keyGradient{this, gui::Gradient()};

    // Copies the linked display's insets and octave range.
    void followLinked();
    // The marker's rectangle of a band (local px); empty when the band is not in use or its note lies off
    // the keyboard.
    gui::Rect markerRect(int band) const;
    // The band whose marker is under p (the highest band index wins), or -1.
    int markerAt(gui::Point p) const;
    int hoveredMarker() const noexcept { return hoveredMarker_; }
    int dragState() const noexcept { return drag_; }

    void paint(gui::Canvas& canvas) override;
    void mouseDown(int button, gui::Point p, int flags) override;
    void mouseMoved(gui::Point p, int flags) override;
    void mouseUp(int button, gui::Point p, int flags) override;
    void mouseExited() override;
    void cancelMouse() override;
    void watchedControlDestroyed(gui::Control& control) override;
    void propertyChanged(AbstractProperty* which) override;

protected:
    // The key gradient (top to bottom) when it has stops, else the white keys' colour.
    void fillWhiteKeys(gui::Canvas& canvas, const gui::Rect& area) override;

private:
    void linkedChanged();
    void startBandDrag(int band, gui::Point p);
    void endDrag();

    // Null once the linked display is gone (the band side goes with it).
    FrequencyDisplay* linked_;
    Target& target_;
    int hoveredMarker_ = -1;
    int drag_ = kNoDrag;
    int pressedBand_ = -1;
    gui::Point press_;
    // Each dragged band's octave at the press.
    std::vector<float> dragStart_;
};
