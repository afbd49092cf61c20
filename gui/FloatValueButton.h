#pragma once
// Buttons that show a value as text: a Ctrl press resets it to the default; otherwise a press arms a drag
// that starts once the pointer has moved more than 4 px (the drag converter then changes the value).
// Thread: the editor thread.

#include "gui/Button.h"

#include <functional>
#include <string>

namespace gui {

class FloatValueButton : public Button {
public:
    explicit FloatValueButton(UserInterface& ui);
    ~FloatValueButton() override;

    // The text for a value (the integer value by default).
    void setFormatter(std::function<std::string(int)> formatter) { formatter_ = std::move(formatter); }
    virtual std::string valueText() const;
    DragConverter& dragConverter() noexcept { return converter_; }
    bool dragging() const noexcept { return dragging_; }

    void mouseDown(int button, Point p, int flags) override;
    void mouseMoved(Point p, int flags) override;
    void mouseUp(int button, Point p, int flags) override;
    bool wheelMoved(int phase, Point p, int flags, Point speed, Point distance) override;
    bool wheel(int phase, int axes, Point p, int flags, Point speed, Point distance) override;
    void paint(Canvas& canvas) override;

protected:
    void rangeChanged() override;

private:
    std::function<std::string(int)> formatter_;
    DragConverter converter_;
    bool armed_ = false;
    bool dragging_ = false;
    Point pressPoint_;
    Point lastPoint_;
};

// A value button for levels (dB): the value text carries the unit.
class LevelButton : public FloatValueButton {
public:
    explicit LevelButton(UserInterface& ui);
    std::string valueText() const override;
};

} // namespace gui
