#pragma once
// A switch: a thumb moving along the control (orientation by its style); pressing the thumb drags it
// through the drag converter (Ctrl resets), a click beside it sets the value of the clicked position, the
// wheel steps it. Thread: the editor thread.

#include "gui/Bitmap.h"
#include "gui/RolloverValueControl.h"

namespace gui {

class Switch : public RolloverValueControl {
public:
    struct Style {
        BitmapRef background;
        BitmapRef thumb;
        BitmapRef thumbHighlight;
        Orientation orientation = Orientation::Horizontal;
        // Thumb size along the axis (logical pixels; the thumb image's size when 0).
        float thumbLength = 0.0f;
        Color trackColour{60, 60, 60, 255};
        Color thumbColour{200, 200, 200, 255};
    };

    explicit Switch(UserInterface& ui);
    ~Switch() override;

    void setStyle(const Style& style);
    const Style& style() const noexcept { return style_; }
    DragConverter& dragConverter() noexcept { return converter_; }

    // The thumb's rectangle for the current value (local coordinates).
    Rect thumbRect() const;
    // The value of a position along the axis: minimum + ((position - start) x n + length / 2) / length.
    int valueAt(Point p) const;

    void mouseDown(int button, Point p, int flags) override;
    void mouseMoved(Point p, int flags) override;
    void mouseUp(int button, Point p, int flags) override;
    bool wheelMoved(int phase, Point p, int flags, Point speed, Point distance) override;
    bool wheel(int phase, int axes, Point p, int flags, Point speed, Point distance) override;
    void paint(Canvas& canvas) override;

protected:
    void rangeChanged() override;

private:
    float thumbLength() const;
    Style style_;
    DragConverter converter_;
    bool dragging_ = false;
    Point lastPoint_;
};

} // namespace gui
