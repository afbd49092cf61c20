#pragma once
// A popup menu shown by the platform. show() presents a menu model modally with its top-left corner at
// the bottom-left corner of rect (logical pixels relative to the editor window); when the user chose an
// item, that item's Selected event fires after the menu is gone. A PopupMenu is itself a menu model, so
// callers may fill it and show it directly. Thread: the editor thread (elsewhere show does nothing).

#include "gui/Geometry.h"
#include "gui/Menu.h"

namespace gui {

class PopupMenu : public Menu {
public:
    ~PopupMenu() override = default;

    // Shows menu; returns the chosen item (its Selected event has fired), or null when none was chosen.
    virtual MenuItem* show(Menu& menu, const Rect& rect) = 0;
    MenuItem* show(const Rect& rect) { return show(*this, rect); }

protected:
    // For implementations: fires AboutToShow of menu before building the native menu.
    static void aboutToShow(Menu& menu) { menu.AboutToShow.fire(&menu); }
    // For implementations: fires the chosen item's Selected (after the native menu is gone).
    static void choose(MenuItem* item) {
        if (item && item->enabled.value()) item->select();
    }
};

} // namespace gui
