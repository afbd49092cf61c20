/*
 * A Knob converts between integer values and angles in turns, with 0 straight up and turning
 * clockwise. It hit tests either an arc ring or a base image. Pressing on the indicator zone
 * starts a circular drag. Pressing elsewhere starts a linear drag through the DragConverter when
 * there is a base image; on an image-less knob a plain click sets the value instead. Every value
 * change during a press goes through gesture between kBegin and kEnd. Painting draws the base
 * image or arcs, then either a rotated pointer image, cached by source, generation and angle, or a
 * line.
 */
#include "gui/Knob.h"

#include "gui/Canvas.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gui {

namespace {

constexpr float kTwoPi = 6.28318530718f;

float frac(float x) {
    // Wraps into [0, 1) for negative values too, so frac(−0.25) is 0.75.
    return x - std::floor(x);
}

// Signed distance between two angles in turns, -0.5..0.5.
float turnDelta(float a, float b) {
    // For example, a = 0.95 and b = 0.05 give frac(1.4) − 0.5 = −0.1, the shorter way round.
    return frac(a - b + 0.5f) - 0.5f;
}

} // namespace

Knob::Knob(UserInterface& ui) : RolloverValueControl(ui), converter_(ui) {
    // At least one step, so a range with minimum equal to maximum still gives the converter a
    // positive step count.
    converter_.steps = std::max(1, range());
}

Knob::~Knob() = default;

void Knob::setStyle(const Style& style) {
    style_ = style;
    repaint();
}

void Knob::setMapping(std::function<float(float)> toPosition, std::function<float(float)> fromPosition) {
    toPosition_ = std::move(toPosition);
    fromPosition_ = std::move(fromPosition);
    repaint();
}

void Knob::rangeChanged() {
    converter_.steps = std::max(1, range());
}

void Knob::propertyChanged(AbstractProperty* which) {
    if (which == &rotationRange) {
        const float r = rotationRange.value();
        // NaN fails the >= test and is replaced by 300. Any other value outside 1..360 is clamped
        // and written back, and this call then returns without repainting.
        if (!(r >= 1.0f) || r > 360.0f) {
            rotationRange.assign(std::max(1.0f, std::min(360.0f, std::isnan(r) ? 300.0f : r)));
            return;
        }
        repaint();
        return;
    }
    if (which == &startOffset) {
        const float s = startOffset.value();
        if (!(s >= -359.0f) || s > 359.0f) {
            startOffset.assign(std::max(-359.0f, std::min(359.0f, std::isnan(s) ? 0.0f : s)));
            return;
        }
        repaint();
        return;
    }
    if (which == &orientation || which == &roundHitArea) {
        repaint();
        return;
    }
    RolloverValueControl::propertyChanged(which);
}

// --- Angles ---

float Knob::minimumAngle() const {
    // The middle of the range lies S degrees clockwise from straight up. With R 300 and S 0, the
    // minimum is at 0.5833 turns (210°) and the maximum at 0.4167 turns (150°).
    return frac(1.0f - rotationRange.value() / 720.0f + startOffset.value() / 360.0f);
}

float Knob::angleOfValue(int v) const {
    const int n = range();
    // For example, minimum 0, range 100 and v 25 give f 0.25 and angle frac(0.5833 + 0.8333 ×
    // 0.25) ≈ 0.7917. An empty range always gives the minimum's angle.
    float f = n > 0 ? static_cast<float>(v - minimum.value()) / static_cast<float>(n) : 0.0f;
    if (transformBehavior.value() == TransformBehavior::Mapping && toPosition_) f = toPosition_(f);
    return frac(minimumAngle() + rotationRange.value() / 360.0f * f);
}

Point Knob::centre() const {
    const Rect r = localBounds();
    const Rect& in = style_.insets;
    return {(r.left + in.left + r.right - in.right) / 2, (r.top + in.top + r.bottom - in.bottom) / 2};
}

float Knob::pointerAngle(Point p) const {
    const Point c = centre();
    // On screen y grows downward, so atan2 gives 0 to the right and grows clockwise. Adding 0.25
    // turns puts 0 straight up: a point straight above the centre gives atan2 −π/2, which is −0.25
    // + 0.25 = 0.
    return frac(std::atan2(p.y - c.y, p.x - c.x) / kTwoPi + 0.25f);
}

int Knob::valueOfAngle(float a) const {
    const float rr = rotationRange.value() / 360.0f;
    // b shifts the angle so the range's middle sits at 0.5 and the minimum at (1 − rr) / 2, which
    // makes f 0 at the minimum and 1 at the maximum. With R 300 and S 0, straight down gives b = 0
    // and f = −0.1, which is in the gap.
    const float b = frac(a - startOffset.value() / 360.0f - 0.5f);
    float f = (b - (1.0f - rr) / 2.0f) / rr;
    const int n = range();
    if (n <= 0) return minimum.value();
    if (transformBehavior.value() == TransformBehavior::Mapping && fromPosition_)
        f = fromPosition_(std::max(0.0f, std::min(1.0f, f)));
    // This rounds to the nearest step, f × n + 0.5, truncated. For example, f = −0.1 with n = 100
    // gives −9, which the clamp raises to 0.
    const int steps = static_cast<int>((0.5f / static_cast<float>(n) + f) * static_cast<float>(n));
    return minimum.value() + std::max(0, std::min(n, steps));
}

float Knob::ringOuter() const {
    // When the style sets an outer radius, both of its radii are used, even an inner of 0.
    // Otherwise the ring is derived from the face: a 40×40 face without insets gives outer 20 and
    // inner 12.
    if (style_.ringOuter > 0) return style_.ringOuter;
    const Rect r = localBounds();
    const Rect& in = style_.insets;
    return std::min(r.width() - in.left - in.right, r.height() - in.top - in.bottom) / 2;
}

float Knob::ringInner() const {
    if (style_.ringOuter > 0) return style_.ringInner;
    return ringOuter() * 0.6f;
}

bool Knob::overIndicator(Point p, int flags) const {
    // With Shift held, a knob with a base image ignores the indicator zone, so the press turns
    // into a linear drag.
    if ((flags & kShift) && style_.base) return false;
    const Point c = centre();
    const float d = std::hypot(p.x - c.x, p.y - c.y);
    if (d < ringInner() || d > ringOuter()) return false;
    // The zone is the ring part within zoneHalfWidth turns of the indicator; the default 0.05 is
    // 18°.
    return std::fabs(turnDelta(pointerAngle(p), angle())) <= style_.zoneHalfWidth;
}

// --- Hit testing ---

int Knob::hitAlpha(Point p) {
    const Point c = centre();
    const float d = std::hypot(p.x - c.x, p.y - c.y);
    if (!style_.base) {
        // Only the arc's ring hits.
        if (d < ringInner() || d > ringOuter()) return 0;
        // Measured clockwise from the minimum, the point must lie within the rotation range to hit
        // the arc.
        const float b = frac(pointerAngle(p) - minimumAngle());
        return b <= rotationRange.value() / 360.0f ? 255 : 0;
    }
    if (roundHitArea.value()) return d <= ringOuter() ? 255 : 0;
    const Bitmap& image = *style_.base;
    // A base image with the same proportional pixel mapping as Image::hitAlpha decides the hit by
    // its alpha.
    if (image.width() <= 0 || image.height() <= 0 || width() <= 0 || height() <= 0) return 255;
    const int x = static_cast<int>(p.x / width() * static_cast<float>(image.width()));
    const int y = static_cast<int>(p.y / height() * static_cast<float>(image.height()));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
    return image.colorAt(x, y).a;
}

// --- Mouse ---

void Knob::updateHover(Point p, int flags) {
    int state = isHovered() ? kHoverKnob : kHoverNone;
    // The indicator state needs the pointer to be over the control.
    if (state != kHoverNone && overIndicator(p, flags)) state = kHoverIndicator;
    if (state != hoverState_) {
        hoverState_ = state;
        repaint();
    }
}

void Knob::mouseEntered() {
    hoverState_ = kHoverKnob;
    RolloverValueControl::mouseEntered();
}

void Knob::mouseExited() {
    hoverState_ = kHoverNone;
    RolloverValueControl::mouseExited();
}

void Knob::mouseDown(int button, Point p, int flags) {
    RolloverValueControl::mouseDown(button, p, flags);
    if (button != kLeftButton) return;
    const int behaviour = behaviourFor(flags);
    // The group flag is set from the modifiers before the gesture begins.
    setGroupFlag((behaviour & kGroup) != 0);
    gesture(kBegin);
    pressed_ = true;
    moved_ = false;
    jumpMark_ = false;
    // A double click still opens the gesture and marks the press, but starts no drag; mouseUp ends
    // the gesture.
    if (flags & kDoubleClick) return;
    if (behaviour & kReset) {
        resetToDefault();
        return;
    }
    updateHover(p, flags);
    if (hoverState_ == kHoverIndicator) {
        knobDrag_ = kDragCircular;
        // For example, with the indicator at 0.30 and the pointer at 0.27 the offset is 0.03, so
        // the value stays put instead of jumping to the pointer.
        circularOffset_ = turnDelta(angle(), pointerAngle(p));
        repaint();
    } else if (style_.base) {
        knobDrag_ = kDragLinear;
        converter_.press(p);
        lastDragPoint_ = p;
    }
}

void Knob::mouseMoved(Point p, int flags) {
    const int behaviour = behaviourFor(flags);
    if (knobDrag_ == kDragLinear) {
        // Moving up, or moving right, is positive.
        const float delta =
            orientation.value() == Orientation::Vertical ? lastDragPoint_.y - p.y : p.x - lastDragPoint_.x;
        lastDragPoint_ = p;
        const int steps = converter_.drag(delta, p, (behaviour & kFine) != 0);
        if (steps != 0) {
            moved_ = true;
            gesture(kChange, steps, true);
        }
    } else if (knobDrag_ == kDragCircular) {
        const Point c = centre();
        if (std::hypot(p.x - c.x, p.y - c.y) < ringInner()) {
            jumpMark_ = true; // the pointer crossed the centre: its angle means nothing
        } else {
            const int n = range();
            const float a = pointerAngle(p) + circularOffset_;
            int target = valueOfAngle(a);
            // In the gap between the ends the value stays at the end it is nearest to.
            const float rr = rotationRange.value() / 360.0f;
            // This is the same position fraction as in valueOfAngle, without the mapping, and it
            // is used to detect the gap.
            const float f = (frac(a - startOffset.value() / 360.0f - 0.5f) - (1.0f - rr) / 2.0f) / rr;
            const bool inGap = f < 0.0f || f > 1.0f;
            // The value goes to the end nearer to it. For example, with minimum 0, n 100 and value
            // 60, 120 > 100 picks the maximum.
            if (inGap) target = (value.value() - minimum.value()) * 2 > n ? maximum.value() : minimum.value();
            // The largest change accepted, as a fraction of the range. A larger change is ignored,
            // so after a jump with n 100 only changes of 10 or less are taken until the pointer
            // comes back near the value.
            const float limit = jumpMark_ ? 0.1f : ((behaviour & kFine) ? 0.5f : 1.0f);
            const int change = target - value.value();
            if (std::fabs(static_cast<float>(change)) <= limit * static_cast<float>(n)) {
                jumpMark_ = false;
                if (change != 0) {
                    moved_ = true;
                    gesture(kChange, change, true);
                }
            }
            // Past the gap the pointer's angle belongs to the other end: treat it as a jump, so the
            // value waits at its end until the pointer comes back.
            if (inGap) jumpMark_ = true;
        }
    } else if (!pressed_) {
        // Hover is tracked only while no button press is in progress.
        updateHover(p, flags);
    }
    RolloverValueControl::mouseMoved(p, flags);
}

void Knob::endDrag() {
    // A repaint is needed only if a drag mode affected the drawing. pressed_ makes sure kEnd is
    // sent once per press.
    if (knobDrag_ != kDragNone) repaint();
    knobDrag_ = kDragNone;
    if (pressed_) {
        pressed_ = false;
        gesture(kEnd);
    }
}

void Knob::mouseUp(int button, Point p, int flags) {
    if (button == kLeftButton && pressed_) {
        // Click-to-set applies only on an image-less knob: no drag and no movement, not a double
        // click, no reset behaviour for the last flags, and the point is on the arc.
        if (!style_.base && knobDrag_ == kDragNone && !moved_ && !(flags & kDoubleClick) &&
            !(behaviourFor(lastFlags()) & kReset) && hitAlpha(p) > 0)
            setAbsolute(valueOfAngle(pointerAngle(p)));
        endDrag();
    }
    RolloverValueControl::mouseUp(button, p, flags);
}

void Knob::cancelMouse() {
    endDrag();
    RolloverValueControl::cancelMouse();
}

bool Knob::wheel(int phase, int axes, Point p, int flags, Point speed, Point distance) {
    if (pressed_) return true; // a drag is in progress: consumed without effect
    const bool vertical = orientation.value() == Orientation::Vertical;
    float s = vertical ? speed.y : speed.x, d = vertical ? distance.y : distance.x;
    // When the orientation's axis carries no movement, the other axis is used.
    if (s == 0 && d == 0) {
        s = vertical ? speed.x : speed.y;
        d = vertical ? distance.x : distance.y;
    }
    // With the knob's middle below the horizon, small ranges turn the other way.
    const bool invert = range() <= 99 && startOffset.value() - rotationRange.value() / 2 > 0;
    return wheelThrough(converter_, phase, flags, s, d, invert);
}

bool Knob::wheelMoved(int phase, Point p, int flags, Point speed, Point distance) {
    return wheel(phase, 0, p, flags, speed, distance);
}

// --- Drawing ---

namespace {

// Rotates source about its centre by angle (radians, clockwise on screen) into target (same size),
// sampling the premultiplied pixels bilinearly.
void rotateImage(Bitmap& target, const Bitmap& source, float angle) {
    // The target takes the source's size and resolution and is reallocated only when the size
    // differs.
    const int w = source.width(), h = source.height();
    if (target.width() != w || target.height() != h) target = Bitmap(w, h, source.resolution());
    target.setResolution(source.resolution());
    const float c = std::cos(angle), s = std::sin(angle);
    const float cx = static_cast<float>(w) / 2, cy = static_cast<float>(h) / 2;
    auto at = [&](int x, int y) -> std::uint32_t {
        // Neighbours outside the source count as transparent, so the rotated edges fade out.
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return source.row(y)[x];
    };
    for (int y = 0; y < h; ++y) {
        std::uint32_t* out = target.row(y);
        for (int x = 0; x < w; ++x) {
            // The source position that lands on (x, y): rotate back.
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            // Each target pixel centre is rotated back into the source, then shifted by −0.5 into
            // pixel index space.
            const float sx = c * dx + s * dy + cx - 0.5f, sy = -s * dx + c * dy + cy - 0.5f;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
            const std::uint32_t p[4] = {at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)};
            const float wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            std::uint32_t result = 0;
            // Each of the four bytes is interpolated on its own; the weights add up to 1, and the
            // result is rounded and capped at 255.
            for (int shift = 0; shift < 32; shift += 8) {
                float v = 0;
                for (int i = 0; i < 4; ++i)
                    v += wt[i] * static_cast<float>((p[i] >> shift) & 255u);
                result |= static_cast<std::uint32_t>(std::min(255.0f, v + 0.5f)) << shift;
            }
            out[x] = result;
        }
    }
    target.touch();
}

} // namespace

const Bitmap* Knob::rotatedPointer() {
    int state = 0;
    // Pointer index: circular drag 3, hover over the indicator 2, hover 1, otherwise 0. A missing
    // image for a state falls back to pointer[0].
    if (knobDrag_ == kDragCircular)
        state = 3;
    else if (hoverState_ == kHoverIndicator)
        state = 2;
    else if (hoverState_ == kHoverKnob)
        state = 1;
    const BitmapRef& image = style_.pointer[state] ? style_.pointer[state] : style_.pointer[0];
    if (!image || image->width() <= 0 || image->height() <= 0) return nullptr;
    const float a = angle();
    // The cache is rebuilt for another image, a new generation, or a turn of 0.001 or more
    // (0.36°). The null rotatedSource_ forces the first build.
    if (rotatedSource_ != image.get() || rotatedGeneration_ != image->generation() ||
        std::fabs(turnDelta(a, rotatedAngle_)) >= 0.001f) {
        rotateImage(rotated_, *image, a * kTwoPi);
        rotatedSource_ = image.get();
        rotatedGeneration_ = image->generation();
        rotatedAngle_ = a;
    }
    return &rotated_;
}

void Knob::paint(Canvas& canvas) {
    RolloverValueControl::paint(canvas);
    const Rect r = localBounds();
    const Point c = centre();
    const float outer = ringOuter(), inner = ringInner();
    if (style_.base) {
        canvas.drawImage(*style_.base, r);
    } else {
        // The arc from the minimum to the maximum, and the part up to the value.
        auto arc = [&](float from, float span, Color colour) {
            // 64 segments per full turn, at least 2; R 300 gives 53.
            const int segments = std::max(2, static_cast<int>(span * 64));
            std::vector<Point> pts;
            // The arc runs along the ring's mean radius. sin and cos follow the clockwise-from-up
            // convention.
            const float radius = (outer + inner) / 2;
            for (int i = 0; i <= segments; ++i) {
                const float a = (from + span * static_cast<float>(i) / static_cast<float>(segments)) * kTwoPi;
                pts.push_back({c.x + radius * std::sin(a), c.y - radius * std::cos(a)});
            }
            canvas.strokePolyline(pts, colour, style_.arcWidth);
        };
        const float rr = rotationRange.value() / 360.0f;
        arc(minimumAngle(), rr, style_.arcColour);
        // The value part runs from the minimum to the current angle, capped at the range, and is
        // skipped when the value sits at the minimum.
        const float f = frac(angle() - minimumAngle());
        if (f > 0.001f) arc(minimumAngle(), std::min(f, rr), style_.valueColour);
    }
    // A pointer image replaces the drawn line.
    if (const Bitmap* pointer = rotatedPointer()) {
        canvas.drawImage(*pointer, r);
        return;
    }
    // The indicator: a line from the ring's inner radius outwards, brighter with the highlight.
    const float a = angle() * kTwoPi;
    const Point dir{std::sin(a), -std::cos(a)};
    const Point pts[2] = {{c.x + dir.x * inner * 0.5f, c.y + dir.y * inner * 0.5f},
                          {c.x + dir.x * outer, c.y + dir.y * outer}};
    // Alpha goes from 180 to 255 as fade() goes from 0 to 255.
    const int alpha = 180 + 75 * fade() / 255;
    canvas.strokePolyline(pts, style_.indicatorColour, knobDrag_ == kDragCircular ? 3.0f : 2.0f, alpha);
}

void Knob::paintIndication(Canvas& canvas) {
    const Point c = centre();
    const float r = ringOuter();
    // This also skips a NaN radius.
    if (!(r > 1.0f)) return;
    canvas.strokeEllipse({c.x - r, c.y - r, c.x + r, c.y + r}, indicationColor.value(), 1.5f);
}

} // namespace gui
