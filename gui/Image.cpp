/*
 * An Image draws its bitmap scaled into its local rectangle, or a tinted copy of it that is cached
 * until the tint, the colourize mode or the bitmap changes. With hitByAlpha set, hit testing reads
 * the alpha of the image pixel under the point. ImageLabel paints the image first, then a text
 * object that it creates on first use, centred vertically and placed across by its alignment.
 */
#include "gui/Image.h"

#include "gui/Canvas.h"
#include "gui/UserInterface.h"

namespace gui {

Image::Image(UserInterface& ui) : Control(ui) {}

Image::~Image() = default;

void Image::setImage(BitmapRef image) {
    image_ = std::move(image);
    tintValid_ = false;
    repaint();
}

const Bitmap& Image::shownImage() {
    // A tint with alpha 0 means no tint, so the source bitmap is shown and the cache is left as it
    // is.
    if (tint.value().a == 0) return *image_;
    // The cache is rebuilt after an invalidation, or when the source's generation counter differs
    // from the one last tinted, so changes made inside the same bitmap also reach the tinted copy.
    if (!tintValid_ || tintedGeneration_ != image_->generation()) {
        gui::tint(tinted_, *image_, tint.value(), colorizeMode.value());
        tintedGeneration_ = image_->generation();
        tintValid_ = true;
    }
    return tinted_;
}

int Image::hitAlpha(Point p) {
    // Without alpha hit testing, an image or a size, the whole control counts as hit, and these
    // checks also keep the divisions below away from zero.
    if (!hitByAlpha.value() || !image_ || image_->width() <= 0 || width() <= 0 || height() <= 0) return 255;
    // The point maps proportionally into image pixels. For example, control width 100, image width
    // 50 and p.x 40 give 40 / 100 × 50 = 20.
    const int x = static_cast<int>(p.x / width() * static_cast<float>(image_->width()));
    const int y = static_cast<int>(p.y / height() * static_cast<float>(image_->height()));
    if (x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return 0;
    return image_->colorAt(x, y).a;
}

void Image::propertyChanged(AbstractProperty* which) {
    if (which == &tint || which == &colorizeMode) {
        tintValid_ = false;
        repaint();
        return;
    }
    Control::propertyChanged(which);
}

void Image::paint(Canvas& canvas) {
    Control::paint(canvas);
    if (image_) canvas.drawImage(shownImage(), localBounds());
}

ImageLabel::ImageLabel(UserInterface& ui) : Image(ui) {}

ImageLabel::~ImageLabel() = default;

void ImageLabel::propertyChanged(AbstractProperty* which) {
    if (which == &text || which == &textColour || which == &fontSize || which == &alignment) {
        repaint();
        return;
    }
    Image::propertyChanged(which);
}

void ImageLabel::paint(Canvas& canvas) {
    Image::paint(canvas);
    if (text.value().empty()) return;
    // If the delegate gives no text object, the label draws only its image.
    if (!text_) text_ = userInterface().delegate().createText();
    if (!text_) return;
    TextStyle s;
    s.size = fontSize.value();
    s.colour = textColour.value();
    s.alignment = alignment.value();
    text_->setStyle(s);
    text_->setText(text.value());
    const Point size = text_->measuredSize();
    float x = 0;
    // With a width of 100 and a text 40 wide, Center starts at 30, Right at 60, and any other
    // alignment at 0.
    if (alignment.value() == Alignment::Center)
        x = (width() - size.x) / 2;
    else if (alignment.value() == Alignment::Right)
        x = width() - size.x;
    text_->draw(canvas, {x, (height() - size.y) / 2}, 255);
}

} // namespace gui
