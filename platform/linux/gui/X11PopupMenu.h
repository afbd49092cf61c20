#pragma once
// Popup menus on X11: override-redirect windows drawn with the toolkit's canvas (a dark graphite look),
// with the pointer and the keyboard grabbed while open. Submenus open on hover or Right; Up, Down, Left,
// Enter and Escape navigate; a click outside closes. Items are shown literally ("&" included); hidden
// items are skipped. The chosen item's Selected fires after the menu is gone. While open, a local loop
// handles X events and keeps the toolkit's tick running (the host's timers wait meanwhile).
// Thread: the editor thread.

#include "gui/PopupMenu.h"

#include <functional>
#include <memory>
#include <vector>

namespace gui::x11 {

class X11EditorWindow;
class MenuLevel;

class X11PopupMenu final : public PopupMenu {
public:
    explicit X11PopupMenu(X11EditorWindow& owner);
    ~X11PopupMenu() override;

    MenuItem* show(Menu& menu, const Rect& rect) override;

    // Called once the menu is on screen and has the input (automation and tests).
    std::function<void(X11PopupMenu&)> opened;
    // While open: the number of open levels, the highlighted row's item of the deepest level (or null), and
    // the window of a level (X window id).
    int openLevels() const noexcept { return int(levels_.size()); }
    MenuItem* highlighted() const;
    unsigned long levelWindow(int level) const;
    // Closes the menu without a choice (as Escape does).
    void dismiss() { done_ = true; }

    // Internal (the event routing of the open menu).
    bool routeEvent(void* xevent);

private:
    void openLevel(Menu& menu, Point rootTopLeft, int parentLevel);
    void closeLevelsAbove(int level);
    void activate(int level, int row, bool byKey);
    void moveHover(int delta);
    int levelAt(int rootX, int rootY) const;

    X11EditorWindow& owner_;
    std::vector<std::unique_ptr<MenuLevel>> levels_;
    MenuItem* chosen_ = nullptr;
    bool done_ = false;
    bool pointerSeen_ = false;
    bool pressedInside_ = false;
};

} // namespace gui::x11
