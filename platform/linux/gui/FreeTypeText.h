#pragma once
// gui::Text drawn with FreeType from the face embedded in the plug-in (Inter, resources UIFONT and
// UIFONT_BOLD): no fontconfig and no system fonts, so text looks the same on every Linux system. The face
// names "", "Segoe UI" and "Tahoma" (and any other name) select the embedded face. Thread: the editor
// thread for every operation (the shared glyph cache is locked, so several editors may coexist).

#include "gui/Bitmap.h"
#include "gui/Text.h"

#include <string>
#include <vector>

namespace gui {

class FreeTypeText : public Text {
public:
    explicit FreeTypeText(float scale = 1.0f);

    void setText(const std::string& utf8) override;
    const std::string& text() const override { return text_; }
    void setStyle(const TextStyle& style) override;
    const TextStyle& style() const override { return style_; }
    void setBackingScale(float scale) override;
    Point measuredSize() override;
    // Takes the canvas's backing scale first (so the rendering always matches the target's pixels).
    void draw(Canvas& canvas, Point position, int opacity) override;

    // The laid-out lines (UTF-8, an ellipsis included), for tests and tooltips.
    const std::vector<std::string>& lines();
    // The rendering in device pixels (premultiplied text colour), rebuilt when needed.
    const Bitmap& rendering();

    // Character height in device pixels: round(trunc(points) × floor(96 × scale + 0.7) / 72).
    static int pixelHeight(float points, float scale);
    // Drawing offset in logical pixels: -2 / scale above scale 1.2; else -1 / scale from 8 points, 0 below.
    static float verticalOffset(float points, float scale);
    // The exponent turning coverage c into opacity c^γ: γ = 0.45^(k / 15), k = (r + g + b) / 48 (integer).
    static double coverageGamma(Color colour);

private:
    void layout();

    std::string text_;
    TextStyle style_;
    float scale_;
    bool dirty_ = true;
    Point measured_{0, 0};
    std::vector<std::string> lines_;
    Bitmap rendering_;
};

} // namespace gui
