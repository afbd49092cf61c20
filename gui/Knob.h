#pragma once
// A rotary knob: the value maps to an angle over a rotation range R (degrees, 1..360) with a start offset
// S; dragging along the orientation changes the value through the drag converter, dragging the indicator
// ring turns it circularly, the wheel steps it. Angles are in turns, clockwise from straight up.
// Thread: the editor thread.

#include "gui/Bitmap.h"
#include "gui/RolloverValueControl.h"

#include <functional>

namespace gui {

class Knob : public RolloverValueControl {
public:
    struct Style {
        BitmapRef base;
        BitmapRef alternativeBase;
        // Pointer images for: normal, hover, hover over the indicator, dragging the indicator.
        BitmapRef pointer[4];
        // The indicator ring (logical pixels from the centre) and the zone's half-width (turns).
        float ringInner = 0.0f;
        float ringOuter = 0.0f;
        float zoneHalfWidth = 0.05f;
        // Insets of the knob's face inside the bounds (left, top, right, bottom).
        Rect insets;
        // Drawing without images: arc and indicator colours and the arc's width.
        Color arcColour{90, 90, 90, 255};
        Color valueColour{230, 230, 230, 255};
        Color indicatorColour{255, 255, 255, 255};
        float arcWidth = 3.0f;
    };
    enum HoverState { kHoverNone = 0, kHoverKnob = 1, kHoverIndicator = 2 };
    enum DragState { kDragNone = 0, kDragLinear = 1, kDragCircular = 2 };

    explicit Knob(UserInterface& ui);
    ~Knob() override;

    Property<Orientation> orientation{this, Orientation::Vertical};
    // Rotation range R in degrees, kept within 1..360.
    Property<float> rotationRange{this, 300.0f};
    // Start offset S in degrees, kept within -359..359.
    Property<float> startOffset{this, 0.0f};
    Property<bool> roundHitArea{this, false};

    void setStyle(const Style& style);
    const Style& style() const noexcept { return style_; }
    DragConverter& dragConverter() noexcept { return converter_; }
    // With transform behaviour 1: value fraction (0..1) -> angle fraction (0..1) and back.
    void setMapping(std::function<float(float)> toPosition, std::function<float(float)> fromPosition);

    // The angle (turns) of the minimum, of a value, of a local point, and the value of an angle.
    float minimumAngle() const;
    float angleOfValue(int v) const;
    float pointerAngle(Point p) const;
    int valueOfAngle(float angle) const;
    // The current angle (turns).
    float angle() const { return angleOfValue(value.value()); }
    Point centre() const;
    int hoverState() const noexcept { return hoverState_; }
    int knobDragState() const noexcept { return knobDrag_; }

    void propertyChanged(AbstractProperty* which) override;
    int hitAlpha(Point p) override;
    void mouseDown(int button, Point p, int flags) override;
    void mouseMoved(Point p, int flags) override;
    void mouseUp(int button, Point p, int flags) override;
    void mouseEntered() override;
    void mouseExited() override;
    bool wheelMoved(int phase, Point p, int flags, Point speed, Point distance) override;
    bool wheel(int phase, int axes, Point p, int flags, Point speed, Point distance) override;
    void paint(Canvas& canvas) override;
    void cancelMouse() override;

protected:
    void rangeChanged() override;
    bool overIndicator(Point p, int flags) const;
    // A thin ring just inside the knob's ring.
    void paintIndication(Canvas& canvas) override;
    // The ring used for circular drags and hits: the style's, or derived from the size.
    float ringInner() const;
    float ringOuter() const;

private:
    void updateHover(Point p, int flags);
    void endDrag();
    // The pointer image of the current state rotated by the current angle (cached).
    const Bitmap* rotatedPointer();

    Style style_;
    DragConverter converter_;
    std::function<float(float)> toPosition_;
    std::function<float(float)> fromPosition_;
    int hoverState_ = kHoverNone;
    int knobDrag_ = kDragNone;
    bool pressed_ = false;
    bool moved_ = false;
    Point lastDragPoint_;
    float circularOffset_ = 0.0f; // turns between the pointer and the indicator at the press
    bool jumpMark_ = false;
    // Rotation cache: the image it was made from, its generation, angle (turns) and state.
    Bitmap rotated_;
    const Bitmap* rotatedSource_ = nullptr;
    std::uint32_t rotatedGeneration_ = 0;
    float rotatedAngle_ = -1.0f;
};

} // namespace gui
