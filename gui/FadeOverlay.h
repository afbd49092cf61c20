#pragma once
// An overlay whose opacity is animated in and out. Thread: the editor thread.

#include "gui/Overlay.h"

namespace gui {

class FadeOverlay : public Overlay {
public:
    explicit FadeOverlay(UserInterface& ui);

    Property<int> fadeInMs{nullptr, 200};
    Property<int> fadeOutMs{nullptr, 200};
    // The opacity when shown.
    Property<int> shownOpacity{nullptr, 255};

    // Makes the overlay visible and fades it in.
    void fadeIn();
    // Fades it out; it becomes invisible at the end.
    void fadeOut();
    bool fadingOut() const noexcept { return fadingOut_; }

private:
    bool fadingOut_ = false;
};

} // namespace gui
