/*
 * Shows a cascading popup menu as a stack of override-redirect X windows, one MenuLevel per open
 * menu, each painting its visible rows into its own bitmap. levels_ runs from the first level at
 * index 0 to the deepest open submenu, and every event handler works in root device coordinates.
 * show() opens the first level below the given rectangle, grabs input on it, routes the display's
 * events through routeEvent during a modal loop that ends when done_ is set, then restores the
 * previous filter, closes every level and passes the chosen item, or null, to choose.
 */
#include "platform/linux/gui/X11PopupMenu.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Text.h"
#include "platform/linux/gui/X11EditorWindow.h"
#include "platform/linux/gui/X11Palette.h"
#include "platform/linux/gui/X11Window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

namespace gui::x11 {

namespace {
using namespace palette;
constexpr Color kHover = kAccent;
constexpr int kHoverOpacity = 153; // about 60 %
constexpr float kRowHeight = 22.0f;
constexpr float kSeparatorHeight = 9.0f;
// Logical widths of the check mark column before the text and the submenu arrow column after it; a
// row needs check column + text width + arrow column + 8.
constexpr float kCheckColumn = 24.0f;
constexpr float kArrowColumn = 20.0f;
constexpr float kPadding = 4.0f;
} // namespace

// One visible item of a level, with top and height in logical units from the level's top; text is
// made only for non-separator items.
struct MenuRow {
    MenuItem* item = nullptr; // null: separator
    std::unique_ptr<Text> text;
    float top = 0, height = 0;
    bool selectable() const { return item && item->enabled.value() && !item->isSeparator(); }
};

class MenuLevel : public X11Window {
public:
    // Rows stack from kPadding, skipping hidden items, so row indices need not match item indices.
    // The width is at least 120: a text 60 wide needs 24 + 60 + 20 + 8 = 112 and keeps 120, one
    // 100 wide gives 152. Two items and a separator give a height of 4 + 22 + 9 + 22 + 4 = 61.
    MenuLevel(X11EditorWindow& owner, Menu& menu)
        : X11Window(owner.sharedDisplay()), owner_(owner), menu_(menu) {
        scale_ = owner.scale();
        TextStyle style;
        style.size = 9.0f;
        style.colour = kText;
        float width = 120.0f, y = kPadding;
        for (const auto& item : menu.items()) {
            if (!item->visible.value()) continue;
            MenuRow row;
            row.item = item.get();
            row.top = y;
            if (item->isSeparator()) {
                row.height = kSeparatorHeight;
            } else {
                row.height = kRowHeight;
                row.text = owner.createText();
                TextStyle s = style;
                if (!item->enabled.value()) s.colour = kDisabledText;
                row.text->setStyle(s);
                row.text->setBackingScale(scale_);
                row.text->setText(item->text.value());
                width = std::max(width, kCheckColumn + row.text->measuredSize().x + kArrowColumn + 8.0f);
            }
            y += row.height;
            rows_.push_back(std::move(row));
        }
        logical_ = {std::ceil(width), y + kPadding};
    }

    X11EditorWindow& sharedOwner() { return owner_; }
    Menu& menu() { return menu_; }
    std::vector<MenuRow>& rows() { return rows_; }
    int hover = -1;
    int parentRow = -1;

    // Adding 0.7 before flooring rounds up fractions of 0.3 or more: 61 at scale 1.25 is 76.25 and
    // gives 76, at 1.5 it is 91.5 and gives 92.
    IntRect deviceSize() const {
        return IntRect(0, 0, int(std::floor(logical_.x * scale_ + 0.7f)),
                       int(std::floor(logical_.y * scale_ + 0.7f)));
    }
    // Override-redirect keeps the window manager from placing or decorating the level. False when
    // the window cannot be made; openLevel then drops the level.
    bool open(Point rootTopLeft) {
        IntRect size = deviceSize();
        CreateParams params;
        params.bounds = size.translated(int(rootTopLeft.x), int(rootTopLeft.y));
        params.overrideRedirect = true;
        if (!create(params)) return false;
        backing_.resize(size.width(), size.height());
        setBacking(backing_.pixels().data(), backing_.width(), backing_.height());
        show();
        paint();
        return true;
    }
    // The row under a point in root device coordinates, or -1.
    int rowAt(int rootX, int rootY) const {
        IntRect b = bounds();
        float y = float(rootY - b.top) / scale_;
        float x = float(rootX - b.left) / scale_;
        if (x < 0 || x >= logical_.x) return -1;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (y >= rows_[i].top && y < rows_[i].top + rows_[i].height) return int(i);
        return -1;
    }
    // Repaints only when the hovered row changes.
    void setHover(int row) {
        if (row == hover) return;
        hover = row;
        paint();
    }
    // Root device position of a row's top-right corner (where its submenu opens).
    Point rowAnchor(int row) const {
        IntRect b = bounds();
        return {float(b.right) - 2.0f, float(b.top) + (rows_[std::size_t(row)].top - kPadding) * scale_};
    }
    Point logicalSize() const { return logical_; }

    // Redraws the whole level and presents all of it; nothing happens once the window is gone. The
    // hover fill is drawn only for a selectable row, so a hovered disabled row looks like any
    // other.
    void paint() {
        if (!alive()) return;
        Canvas canvas(backing_, scale_);
        Rect all(0, 0, logical_.x, logical_.y);
        canvas.fillRect(all, kBackground);
        canvas.strokeRect(Rect(0.5f, 0.5f, logical_.x - 0.5f, logical_.y - 0.5f), kBorder, 1.0f);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const MenuRow& row = rows_[i];
            if (!row.item || row.item->isSeparator()) {
                canvas.horizontalLine(6.0f, logical_.x - 6.0f, row.top + row.height / 2.0f, kBorder, 1.0f);
                continue;
            }
            Rect r(1.0f, row.top, logical_.x - 1.0f, row.top + row.height);
            if (int(i) == hover && row.selectable()) canvas.fillRect(r, kHover, kHoverOpacity);
            Color ink = row.item->enabled.value() ? kText : kDisabledText;
            if (row.item->checked.value()) {
                Point tick[] = {{7.0f, row.top + 11.0f}, {10.5f, row.top + 14.5f}, {17.0f, row.top + 7.5f}};
                canvas.strokePolyline(tick, ink, 1.6f);
            }
            if (row.text) {
                Point size = row.text->measuredSize();
                row.text->draw(canvas, {kCheckColumn, row.top + (row.height - size.y) / 2.0f}, 255);
            }
            if (row.item->hasSubmenu()) {
                float cx = logical_.x - 12.0f, cy = row.top + row.height / 2.0f;
                Point arrow[] = {{cx - 2.5f, cy - 4.0f}, {cx + 2.5f, cy}, {cx - 2.5f, cy + 4.0f}};
                canvas.fillPolygon(arrow, ink);
            }
        }
        backing_.touch();
        present(IntRect(0, 0, backing_.width(), backing_.height()));
    }

protected:
    // Exposures are answered from the backing bitmap without repainting.
    void onExpose(IntRect r) override { present(r); }

private:
    X11EditorWindow& owner_;
    Menu& menu_;
    float scale_ = 1.0f;
    Point logical_;
    std::vector<MenuRow> rows_;
    Bitmap backing_;
};

X11PopupMenu::X11PopupMenu(X11EditorWindow& owner) : owner_(owner) {}

X11PopupMenu::~X11PopupMenu() = default;

// The hovered row of the deepest level; null when nothing is hovered or the hovered row is a
// separator.
MenuItem* X11PopupMenu::highlighted() const {
    if (levels_.empty()) return nullptr;
    const MenuLevel& level = *levels_.back();
    int h = level.hover;
    // rows() exists only in a non-const form.
    auto& rows = const_cast<MenuLevel&>(level).rows();
    return h >= 0 && h < int(rows.size()) ? rows[std::size_t(h)].item : nullptr;
}

// 0 for an index outside the open levels.
unsigned long X11PopupMenu::levelWindow(int level) const {
    return level >= 0 && level < int(levels_.size()) ? levels_[std::size_t(level)]->window() : 0;
}

int X11PopupMenu::levelAt(int rootX, int rootY) const {
    for (int i = int(levels_.size()) - 1; i >= 0; --i)
        if (levels_[std::size_t(i)]->bounds().contains({rootX, rootY})) return i;
    return -1;
}

// When the monitor under the corner cannot be found the level opens unmoved. A submenu too wide to
// fit is flipped to the left of its parent, overlapping it by 2 pixels; a first level is pushed
// back to the monitor's right edge. If open fails nothing is pushed, which callers detect from the
// size of levels_.
void X11PopupMenu::openLevel(Menu& menu, Point rootTopLeft, int parentLevel) {
    auto level = std::make_unique<MenuLevel>(owner_, menu);
    // Kept on the monitor: moved left or up when it would leave it.
    Monitor monitor;
    IntRect size = level->deviceSize();
    if (owner_.display().monitorAt(IntRect::fromSize(int(rootTopLeft.x), int(rootTopLeft.y), 1, 1),
                                   monitor)) {
        const IntRect& m = monitor.bounds;
        if (rootTopLeft.x + float(size.width()) > float(m.right)) {
            rootTopLeft.x = parentLevel >= 0
                                ? float(levels_[std::size_t(parentLevel)]->bounds().left - size.width() + 2)
                                : float(m.right - size.width());
        }
        if (rootTopLeft.y + float(size.height()) > float(m.bottom))
            rootTopLeft.y = float(m.bottom - size.height());
        rootTopLeft.x = std::max(rootTopLeft.x, float(m.left));
        rootTopLeft.y = std::max(rootTopLeft.y, float(m.top));
    }
    if (!level->open(rootTopLeft)) return;
    levels_.push_back(std::move(level));
}

// Keeps levels 0 to level; -1 closes them all.
void X11PopupMenu::closeLevelsAbove(int level) {
    while (int(levels_.size()) > level + 1)
        levels_.pop_back();
}

// Only one submenu chain stays open: deeper levels close before the new submenu opens. A submenu
// opened by key gets its first selectable row hovered. Choosing a plain item sets done_, which
// ends show's modal loop.
void X11PopupMenu::activate(int levelIndex, int row, bool byKey) {
    MenuLevel& level = *levels_[std::size_t(levelIndex)];
    MenuRow& r = level.rows()[std::size_t(row)];
    if (!r.selectable()) return;
    if (r.item->hasSubmenu()) {
        closeLevelsAbove(levelIndex);
        aboutToShow(*r.item);
        openLevel(*r.item, level.rowAnchor(row), levelIndex);
        if (int(levels_.size()) == levelIndex + 2) {
            levels_.back()->parentRow = row;
            if (byKey) {
                levels_.back()->hover = -1;
                moveHover(+1);
            }
        }
        return;
    }
    chosen_ = r.item;
    done_ = true;
}

// Wraps around and skips rows that cannot be selected, trying each row at most once; with n = 4,
// no hover and delta -1 gives row 3, and row 3 with +1 gives row 0. With no selectable row the
// hover is left as it was.
void X11PopupMenu::moveHover(int delta) {
    if (levels_.empty()) return;
    MenuLevel& level = *levels_.back();
    int n = int(level.rows().size());
    if (n == 0) return;
    int h = level.hover;
    for (int step = 0; step < n; ++step) {
        h = h < 0 ? (delta > 0 ? 0 : n - 1) : (h + delta + n) % n;
        if (level.rows()[std::size_t(h)].selectable()) {
            level.setHover(h);
            return;
        }
    }
}

// True consumes the event. Key handling assumes at least one level is open, as it is during show's
// loop.
bool X11PopupMenu::routeEvent(void* xevent) {
    XEvent& event = *static_cast<XEvent*>(xevent);
    switch (event.type) {
    case MotionNotify: {
        int rx = event.xmotion.x_root, ry = event.xmotion.y_root;
        int li = levelAt(rx, ry);
        // Motion outside every level is ignored and does not count as the pointer being seen.
        if (li < 0) return true;
        MenuLevel& level = *levels_[std::size_t(li)];
        int row = level.rowAt(rx, ry);
        pointerSeen_ = true;
        if (row == level.hover) return true;
        level.setHover(row);
        // Hovering a submenu row opens it; hovering any other row closes deeper levels, while the
        // padding between rows leaves them open.
        if (row >= 0 && level.rows()[std::size_t(row)].selectable() &&
            level.rows()[std::size_t(row)].item->hasSubmenu())
            activate(li, row, false);
        else if (row >= 0)
            closeLevelsAbove(li);
        return true;
    }
    case ButtonPress:
    case ButtonRelease: {
        int rx = event.xbutton.x_root, ry = event.xbutton.y_root;
        int li = levelAt(rx, ry);
        if (li < 0) {
            // A click outside closes the menu; the release of the click that opened it does nothing.
            if (event.type == ButtonPress) done_ = true;
            return true;
        }
        // Buttons above 3 inside a level are ignored.
        if (event.xbutton.button > 3) return true;
        int row = levels_[std::size_t(li)]->rowAt(rx, ry);
        if (row < 0) return true;
        MenuRow& r = levels_[std::size_t(li)]->rows()[std::size_t(row)];
        bool isSubmenu = r.item && r.item->hasSubmenu();
        if (event.type == ButtonPress) {
            pressedInside_ = true;
            if (isSubmenu) activate(li, row, false);
        } else if (!isSubmenu && (pointerSeen_ || pressedInside_)) {
            // The release of the click that opened the menu chooses nothing unless the pointer moved.
            activate(li, row, false);
        }
        return true;
    }
    case KeyPress: {
        // Index 0 gives the unshifted keysym, so Shift does not change the key's meaning.
        KeySym keysym = XLookupKeysym(&event.xkey, 0);
        switch (keysym) {
        case XK_Up:
        case XK_KP_Up:
            moveHover(-1);
            break;
        case XK_Down:
        case XK_KP_Down:
            moveHover(+1);
            break;
        case XK_Right:
        case XK_KP_Right: {
            MenuLevel& level = *levels_.back();
            if (level.hover >= 0) {
                MenuRow& r = level.rows()[std::size_t(level.hover)];
                if (r.selectable() && r.item->hasSubmenu())
                    activate(int(levels_.size()) - 1, level.hover, true);
            }
            break;
        }
        // Left closes the deepest submenu but never the first level.
        case XK_Left:
        case XK_KP_Left:
            if (levels_.size() > 1) levels_.pop_back();
            break;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space: {
            MenuLevel& level = *levels_.back();
            if (level.hover >= 0) activate(int(levels_.size()) - 1, level.hover, true);
            break;
        }
        // Escape closes one submenu at a time and ends the menu only from the first level.
        case XK_Escape:
            if (levels_.size() > 1)
                levels_.pop_back();
            else
                done_ = true;
            break;
        default:
            break;
        }
        return true;
    }
    case KeyRelease:
        return true;
    // Crossings pass: the editor learns that the menu's grab cancelled a press in progress.
    default:
        return false; // exposures and everything else go to their windows
    }
}

// Returns null at once when a menu is already open or the caller is off the editor thread.
MenuItem* X11PopupMenu::show(Menu& menu, const Rect& rect) {
    if (!levels_.empty() || !owner_.onEditorThread()) return nullptr; // already open, or the wrong thread
    aboutToShow(menu);
    // Paints the editor's dirty region first so it is on screen before the modal loop starts.
    owner_.paintDirty();
    chosen_ = nullptr;
    done_ = false;
    pointerSeen_ = false;
    pressedInside_ = false;
    IntRect origin = owner_.activeRootBounds();
    float s = owner_.scale();
    // The first level opens below the rectangle, converted to root device pixels: at scale 2 a
    // rect bottom of 30 puts it 60 pixels below the shown window's top.
    openLevel(
        menu,
        {float(origin.left) + std::floor(rect.left * s), float(origin.top) + std::floor(rect.bottom * s)},
        -1);
    if (levels_.empty()) return nullptr;
    X11Display& display = owner_.display();
    levels_.front()->grabInput(true);
    // The previous filter is kept and put back after the loop.
    auto previousFilter = display.modalFilter();
    display.setModalFilter([this](_XEvent& e) { return routeEvent(&e); });
    if (opened) opened(*this);
    display.runModal([this] { return done_; });
    display.setModalFilter(previousFilter);
    levels_.front()->ungrabInput();
    levels_.clear();
    {
        ErrorTrap trap(display.display());
        XSync(display.display(), False);
    }
    MenuItem* item = chosen_;
    chosen_ = nullptr;
    // After the menu is gone.
    choose(item);
    return item;
}

} // namespace gui::x11
