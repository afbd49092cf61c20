/*
 * Handles the value menu of select buttons. A left press that is not a double click opens a
 * platform popup filled by buildMenu. Each item stores its index counted from minimum, and
 * selecting it calls choose, which sets minimum + index inside one begin/end gesture. SelectButton
 * keeps one text per value from minimum and derives maximum and the painted text from that list.
 */
#include "gui/SelectButton.h"

#include "gui/Canvas.h"
#include "gui/PopupMenu.h"
#include "gui/UserInterface.h"

namespace gui {

SelectButtonBase::SelectButtonBase(UserInterface& ui) : Button(ui) {}

SelectButtonBase::~SelectButtonBase() = default;

std::string SelectButtonBase::textOf(int) const {
    return std::string();
}

void SelectButtonBase::buildMenu(Menu& menu) {
    // One item per value, indexed from minimum; for example, minimum 2 and maximum 4 give indexes
    // 0, 1 and 2. Only the current value's item is checked.
    for (int v = minimum.value(); v <= maximum.value(); ++v) {
        auto item = std::make_unique<SelectButton::SelectMenuItem>(*this, v - minimum.value(), textOf(v));
        item->checked.assign(v == value.value());
        menu.addItem(std::move(item));
    }
}

void SelectButtonBase::openMenu() {
    std::unique_ptr<PopupMenu> menu = userInterface().delegate().createPopupMenu();
    // With no popup menu from the delegate, the press opens nothing.
    if (!menu) return;
    buildMenu(*menu);
    menu->show(rectInRoot());
}

void SelectButtonBase::choose(int index) {
    // One gesture with an absolute set, so a host sees begin, value and end.
    gesture(kBegin);
    setAbsolute(minimum.value() + index);
    gesture(kEnd);
}

void SelectButtonBase::mouseDown(int button, Point p, int flags) {
    Button::mouseDown(button, p, flags);
    if (button == kLeftButton && active.value() && !(flags & kDoubleClick)) openMenu();
}

void SelectButtonBase::paint(Canvas& canvas) {
    paintButton(canvas, textOf(value.value()));
}

SelectButton::SelectMenuItem::SelectMenuItem(SelectButtonBase& owner, int index, const std::string& text)
    : MenuItem(text, index), owner_(owner), index_(index) {}

void SelectButton::SelectMenuItem::select() {
    // The value is set before the base item's own select runs.
    owner_.choose(index_);
    MenuItem::select();
}

SelectButton::SelectButton(UserInterface& ui) : SelectButtonBase(ui) {}

void SelectButton::setItems(std::vector<std::string> texts) {
    texts_ = std::move(texts);
    // For example, three texts from minimum 0 give maximum 2. One or zero texts still give a range
    // of 1, and textOf returns empty text for the extra value.
    maximum.assign(minimum.value() + std::max<int>(1, static_cast<int>(texts_.size()) - 1));
    repaint();
}

std::string SelectButton::textOf(int v) const {
    const int i = v - minimum.value();
    // Values with no text, outside the list, show the empty text.
    if (i < 0 || i >= static_cast<int>(texts_.size())) return std::string();
    return texts_[static_cast<std::size_t>(i)];
}

void SelectButton::buildMenu(Menu& menu) {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const int v = minimum.value() + static_cast<int>(i);
        // Stops at maximum if the range was narrowed after setItems.
        if (v > maximum.value()) break;
        auto item = std::make_unique<SelectMenuItem>(*this, static_cast<int>(i), texts_[i]);
        item->checked.assign(v == value.value());
        menu.addItem(std::move(item));
    }
}

} // namespace gui
