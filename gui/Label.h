#pragma once
// Text labels: one or more lines of text (gui::Text from the platform) with colour, font size, alignment
// and insets; a label can show a background image. Thread: the editor thread.

#include "gui/AnimatedControl.h"
#include "gui/Bitmap.h"
#include "gui/Text.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {

class MultiLabel : public AnimatedControl {
public:
    explicit MultiLabel(UserInterface& ui, int lineCount = 1);
    ~MultiLabel() override;

    Property<Color> textColour{this, Color(0, 0, 0, 255)};
    Property<float> fontSize{this, 9.0f}; // points
    Property<bool> bold{this, false};
    Property<Alignment> alignment{this, Alignment::Left};
    Property<Alignment> verticalAlignment{this, Alignment::Center};
    // Left, top, right, bottom insets of the text area.
    Property<Rect> insets{this, Rect()};
    Property<std::string> face{this, std::string()};

    int lineCount() const noexcept { return static_cast<int>(lines_.size()); }
    void setLineCount(int count);
    void setLine(int index, const std::string& text);
    const std::string& line(int index) const;
    // The line under a local point (-1 when none).
    int lineAt(Point p) const;
    void setBackgroundImage(BitmapRef image);
    const BitmapRef& backgroundImage() const noexcept { return background_; }
    TextStyle textStyle() const;

    void propertyChanged(AbstractProperty* which) override;
    void paint(Canvas& canvas) override;
    void backingScaleChanged(float scale) override;

private:
    void styleChanged();
    std::vector<std::string> lines_;
    std::vector<std::unique_ptr<Text>> texts_;
    BitmapRef background_;
    float scale_ = 1.0f;
};

class Label : public MultiLabel {
public:
    explicit Label(UserInterface& ui);
    Property<std::string> text{this, std::string()};
    void propertyChanged(AbstractProperty* which) override;
};

} // namespace gui
