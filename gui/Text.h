#pragma once
// Text objects: a string with its style, measured and rendered by the platform's font engine (created by
// UserInterface::PlatformDelegate::createText). Sizes are logical pixels; the font size is in points.

#include "gui/Geometry.h"

#include <memory>
#include <string>

namespace gui {

class Canvas;

struct TextStyle {
    // Face name; empty means the platform's UI face ("Segoe UI"/"Tahoma" map to the embedded face).
    std::string face;
    float size = 9.0f; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Color colour{0, 0, 0, 255};
    Alignment alignment = Alignment::Left;
    // With a maximum width above 0: mode 1 ends an overlong line with an ellipsis, mode 2 wraps at words.
    float maxWidth = 0.0f;
    int overflowMode = 0;
    bool multiLine = false;
    bool operator==(const TextStyle&) const = default;
};

class Text {
public:
    virtual ~Text() = default;
    // Thread: the editor thread, for every operation.
    virtual void setText(const std::string& utf8) = 0;
    virtual const std::string& text() const = 0;
    virtual void setStyle(const TextStyle& style) = 0;
    virtual const TextStyle& style() const = 0;
    virtual void setBackingScale(float scale) = 0;
    // The size of the rendered text in logical pixels (limited to the maximum width).
    virtual Point measuredSize() = 0;
    // Draws with the top-left corner of the text's box at position (canvas coordinates).
    virtual void draw(Canvas& canvas, Point position, int opacity) = 0;
};

} // namespace gui
