#pragma once
// An indicator that is lit or unlit (two images, or two colours when an image is missing).
// Thread: the editor thread.

#include "gui/Bitmap.h"
#include "gui/Control.h"

namespace gui {

class Light : public Control {
public:
    explicit Light(UserInterface& ui);

    Property<bool> lit{this, false};
    Property<Color> litColour{this, Color(120, 220, 120, 255)};
    Property<Color> unlitColour{this, Color(60, 60, 60, 255)};
    void setImages(BitmapRef unlitImage, BitmapRef litImage);

    void paint(Canvas& canvas) override;
    void propertyChanged(AbstractProperty* which) override;

private:
    BitmapRef unlit_;
    BitmapRef lit_;
};

} // namespace gui
