#pragma once
// A value control with a rollover highlight that fades in over 100 ms when the pointer enters and out over
// 300 ms when it leaves (unless highlighted is set). Thread: the editor thread.

#include "gui/Bitmap.h"
#include "gui/ValueControl.h"

namespace gui {

class RolloverValueControl : public ValueControl {
public:
    explicit RolloverValueControl(UserInterface& ui);
    ~RolloverValueControl() override;

    // Forces the highlight on.
    Property<bool> highlighted{this, false};
    // The highlight image's opacity at full fade (0..255).
    Property<int> highlightOpacity{this, 255};

    // The fade value 0..255 (animated).
    int fade() const noexcept { return fade_; }
    bool rolledOver() const noexcept { return rollover_; }
    // The opacity of the highlight image: fade x highlight opacity / 255.
    int highlightAlpha() const { return fade_ * highlightOpacity.value() / 255; }

    void mouseEntered() override;
    void mouseExited() override;
    void propertyChanged(AbstractProperty* which) override;

    static constexpr int kFadeInMs = 100;
    static constexpr int kFadeOutMs = 300;

protected:
    void fadeTo(bool on);
    // Draws normal, then highlight at highlightAlpha() (either may be null) into the local rectangle.
    void drawRollover(Canvas& canvas, const BitmapRef& normal, const BitmapRef& highlight);

private:
    bool rollover_ = false;
    int fade_ = 0;
};

} // namespace gui
