// Stand-in for the drawing layer while gui/Canvas.cpp is not in this tree: keeps the canvas state the
// toolkit reads (origin, clip stack, alpha) and draws nothing. Linked into the toolkit tests only when
// gui/Canvas.cpp is missing (tests/CMakeLists.txt).

#include "gui/Canvas.h"

#include "gui/Bitmap.h"

#include <algorithm>
#include <vector>

namespace gui {

// Clips are stored in absolute coordinates, so moving the origin later does not shift clips that
// were already pushed.
struct Canvas::State {
    Bitmap* target = nullptr;
    float scale = 1.0f;
    Point origin;
    std::vector<Rect> clips; // absolute (untranslated) logical coordinates
    int alpha = 255;
};

// The bottom clip covers the whole target in logical units: a 400 × 300 bitmap at resolution 1 and
// scale 1 gives Rect(0, 0, 400, 300).
Canvas::Canvas(Bitmap& target, float scale) : state_(std::make_unique<State>()) {
    state_->target = &target;
    state_->scale = scale;
    state_->clips.push_back(Rect(0, 0, target.logicalWidth() * target.resolution() / scale,
                                 target.logicalHeight() * target.resolution() / scale));
}
Canvas::~Canvas() = default;
float Canvas::scale() const noexcept {
    return state_->scale;
}
Bitmap& Canvas::target() noexcept {
    return *state_->target;
}
void Canvas::translate(float dx, float dy) {
    state_->origin = state_->origin + Point(dx, dy);
}
Point Canvas::origin() const noexcept {
    return state_->origin;
}
void Canvas::setOrigin(Point origin) {
    state_->origin = origin;
}
void Canvas::pushClip(const Rect& rect) {
    // Each pushed clip is moved into absolute coordinates and cut by the current top, so the stack
    // can only narrow.
    Rect abs = rect.translated(state_->origin.x, state_->origin.y);
    state_->clips.push_back(abs.intersected(state_->clips.back()));
}
void Canvas::popClip() {
    // The base clip always stays, so popping more often than pushing leaves the full-target clip
    // in place.
    if (state_->clips.size() > 1) state_->clips.pop_back();
}
Rect Canvas::clip() const {
    // Reports the top clip relative to the current origin, undoing the shift that pushClip
    // applied.
    return state_->clips.back().translated(-state_->origin.x, -state_->origin.y);
}
int Canvas::alpha() const noexcept {
    return state_->alpha;
}
void Canvas::setAlpha(int alpha) {
    // Clamped to the range 0–255: 300 is stored as 255 and -5 as 0.
    state_->alpha = std::max(0, std::min(255, alpha));
}
void Canvas::fillRect(const Rect&, Color, int) {}
void Canvas::strokeRect(const Rect&, Color, float, int) {}
void Canvas::verticalLine(float, float, float, Color, float, int) {}
void Canvas::horizontalLine(float, float, float, Color, float, int) {}
void Canvas::strokePolyline(std::span<const Point>, Color, float, int) {}
void Canvas::fillRegion(std::span<const Point>, float, Color, int) {}
void Canvas::fillRegion(std::span<const Point>, float, const Gradient&, int) {}
void Canvas::fillGradient(const Rect&, const Gradient&, Orientation, int) {}
void Canvas::fillEllipse(const Rect&, Color, int) {}
void Canvas::strokeEllipse(const Rect&, Color, float, int) {}
void Canvas::fillRoundedRect(const Rect&, float, Color, int) {}
void Canvas::strokeRoundedRect(const Rect&, float, Color, float, int) {}
void Canvas::fillPolygon(std::span<const Point>, Color, int) {}
void Canvas::drawImage(const Bitmap&, const Rect&, int) {}
void Canvas::drawImagePart(const Bitmap&, const Rect&, const Rect&, int) {}
void Canvas::drawText(Text&, Point, int) {}

} // namespace gui
