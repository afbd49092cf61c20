#include "gui/Label.h"

#include "gui/Canvas.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

MultiLabel::MultiLabel(UserInterface& ui, int lineCount) : AnimatedControl(ui) {
    setLineCount(lineCount);
}

MultiLabel::~MultiLabel() = default;

// Counts below one become one, so a label always has a line. Shrinking destroys the dropped lines'
// Text objects, and growing leaves the new slots null until paint creates them.
void MultiLabel::setLineCount(int count) {
    count = std::max(1, count);
    lines_.resize(static_cast<std::size_t>(count));
    texts_.resize(static_cast<std::size_t>(count));
    repaint();
}

void MultiLabel::setLine(int index, const std::string& text) {
    if (index < 0) return;
    // Writing past the end grows the label: setLine(4, ...) on a two-line label makes five lines,
    // and the new ones are empty.
    if (index >= lineCount()) setLineCount(index + 1);
    auto& line = lines_[static_cast<std::size_t>(index)];
    // An unchanged text skips the repaint.
    if (line == text) return;
    line = text;
    repaint();
}

const std::string& MultiLabel::line(int index) const {
    // Out-of-range indexes get a reference to this static empty string, so the returned reference
    // is valid for any index.
    static const std::string empty;
    if (index < 0 || index >= lineCount()) return empty;
    return lines_[static_cast<std::size_t>(index)];
}

int MultiLabel::lineAt(Point p) const {
    const Rect& in = insets.value();
    const float h = height() - in.top - in.bottom;
    // A point outside the inner text band or outside the control gives -1. A zero or negative
    // inner height does too, which keeps the division below from dividing by zero.
    if (h <= 0 || p.y < in.top || p.y >= in.top + h || !localBounds().contains(p)) return -1;
    return std::min(lineCount() - 1,
                    static_cast<int>((p.y - in.top) / (h / static_cast<float>(lineCount()))));
}

void MultiLabel::setBackgroundImage(BitmapRef image) {
    background_ = std::move(image);
    repaint();
}

TextStyle MultiLabel::textStyle() const {
    TextStyle s;
    s.face = face.value();
    s.size = fontSize.value();
    s.bold = bold.value();
    s.colour = textColour.value();
    s.alignment = alignment.value();
    return s;
}

void MultiLabel::styleChanged() {
    repaint();
}

void MultiLabel::propertyChanged(AbstractProperty* which) {
    if (which == &textColour || which == &fontSize || which == &bold || which == &alignment ||
        which == &verticalAlignment || which == &insets || which == &face) {
        styleChanged();
        return;
    }
    AnimatedControl::propertyChanged(which);
}

void MultiLabel::backingScaleChanged(float scale) {
    // Stored so that Text objects created later in paint get the same scale.
    scale_ = scale;
    for (auto& t : texts_)
        if (t) t->setBackingScale(scale);
    AnimatedControl::backingScaleChanged(scale);
}

void MultiLabel::paint(Canvas& canvas) {
    AnimatedControl::paint(canvas);
    const Rect r = localBounds();
    if (background_) canvas.drawImage(*background_, r);
    const Rect& in = insets.value();
    const Rect area{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
    if (area.isEmpty()) return;
    const TextStyle style = textStyle();
    // Measure every line, then place the block by the vertical alignment.
    std::vector<Point> sizes(lines_.size());
    float total = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Text objects are created on first paint. If the delegate returns none, painting stops
        // here for this frame.
        if (!texts_[i]) {
            texts_[i] = userInterface().delegate().createText();
            if (!texts_[i]) return;
            texts_[i]->setBackingScale(scale_);
        }
        Text& t = *texts_[i];
        // Style and text are pushed only when they differ from what the Text object already holds.
        if (!(t.style() == style)) t.setStyle(style);
        if (t.text() != lines_[i]) t.setText(lines_[i]);
        // An empty line is not measured. It takes no width and a height of four thirds of the font
        // size, which is 12 for the default 9-point size.
        sizes[i] = lines_[i].empty() ? Point(0, style.size * 4.0f / 3.0f) : t.measuredSize();
        total += sizes[i].y;
    }
    float y = area.top;
    // Alignment::Right stands for bottom here. When the lines are taller than the area, centring
    // starts the block above the top inset.
    if (verticalAlignment.value() == Alignment::Center)
        y += (area.height() - total) / 2;
    else if (verticalAlignment.value() == Alignment::Right)
        y += area.height() - total;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        float x = area.left;
        if (alignment.value() == Alignment::Center)
            x += (area.width() - sizes[i].x) / 2;
        else if (alignment.value() == Alignment::Right)
            x += area.width() - sizes[i].x;
        if (!lines_[i].empty()) texts_[i]->draw(canvas, {x, y}, 255);
        y += sizes[i].y;
    }
}

Label::Label(UserInterface& ui) : MultiLabel(ui, 1) {}

void Label::propertyChanged(AbstractProperty* which) {
    if (which == &text) {
        setLine(0, text.value());
        return;
    }
    MultiLabel::propertyChanged(which);
}

} // namespace gui
