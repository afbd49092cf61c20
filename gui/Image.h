#pragma once
// An image, optionally tinted with a colour, and an image with a text. Thread: the editor thread.

#include "gui/Bitmap.h"
#include "gui/Control.h"
#include "gui/ImageOps.h"
#include "gui/Text.h"

#include <memory>
#include <string>

namespace gui {

class Image : public Control {
public:
    explicit Image(UserInterface& ui);
    ~Image() override;

    // Drawn scaled into the local rectangle.
    void setImage(BitmapRef image);
    const BitmapRef& image() const noexcept { return image_; }
    // The hit alpha follows the image's pixels when set.
    Property<bool> hitByAlpha{nullptr, false};
    // A tint colour (alpha 0: none) and how it recolours the image; the tinted copy is cached.
    Property<Color> tint{this, Color(0, 0, 0, 0)};
    Property<ColorizeMode> colorizeMode{this, ColorizeMode::Colorize};

    int hitAlpha(Point p) override;
    void paint(Canvas& canvas) override;
    void propertyChanged(AbstractProperty* which) override;

private:
    const Bitmap& shownImage();
    BitmapRef image_;
    Bitmap tinted_;
    bool tintValid_ = false;
    std::uint32_t tintedGeneration_ = 0;
};

class ImageLabel : public Image {
public:
    explicit ImageLabel(UserInterface& ui);
    ~ImageLabel() override;

    Property<std::string> text{this, std::string()};
    Property<Color> textColour{this, Color(0, 0, 0, 255)};
    Property<float> fontSize{this, 9.0f};
    Property<Alignment> alignment{this, Alignment::Center};

    void paint(Canvas& canvas) override;
    void propertyChanged(AbstractProperty* which) override;

private:
    std::unique_ptr<Text> text_;
};

} // namespace gui
