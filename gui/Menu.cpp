/*
 * Builds the menu tree. Each item is itself a Menu that owns its children and points back at its
 * parent. Every change posts a deferred Changed notice on the menu and on each ancestor, and these
 * are delivered when update flushes the deferred queue.
 */
#include "gui/Menu.h"

namespace gui {

Menu::Menu() {
    changedNotice_.event = &Changed;
    changedNotice_.sender = this;
    // The same notice object is reused for every change, with this menu as sender.
    registerDeferred(&changedNotice_);
}

Menu::~Menu() = default;

MenuItem& Menu::addItem(const std::string& text, int tag) {
    return addItem(std::make_unique<MenuItem>(text, tag));
}

MenuItem& Menu::addSeparator() {
    return addItem("-");
}

MenuItem& Menu::addItem(std::unique_ptr<MenuItem> item) {
    item->parentMenu_ = this;
    items_.push_back(std::move(item));
    changed();
    return *items_.back();
}

void Menu::clear() {
    if (items_.empty()) return;
    items_.clear();
    changed();
}

namespace {
// Collects depth first. A hidden item is skipped together with its whole submenu, so its children
// get no numbers.
void collect(const Menu& menu, std::vector<MenuItem*>& out) {
    for (const auto& item : menu.items()) {
        if (!item->visible.value()) continue;
        out.push_back(item.get());
        collect(*item, out);
    }
}
} // namespace

std::vector<MenuItem*> Menu::numberedItems() const {
    std::vector<MenuItem*> out;
    collect(*this, out);
    return out;
}

void Menu::changed() {
    // Walks up through parentMenu_, so a change deep in a submenu also notifies the top menu.
    for (Menu* m = this; m; m = m->parentMenu_)
        m->postDeferred(m->changedNotice_);
}

void Menu::propertyChanged(AbstractProperty* which) {
    if (which == &title) changed();
}

void Menu::update() {
    flushDeferred();
}

MenuItem::MenuItem(std::string itemText, int itemTag) {
    text.assign(itemText);
    tag.assign(itemTag);
}

MenuItem::~MenuItem() = default;

void MenuItem::select() {
    Selected.fire(this);
}

void MenuItem::propertyChanged(AbstractProperty* which) {
    if (which == &text || which == &checked || which == &enabled || which == &visible || which == &tag) {
        changed();
        return;
    }
    Menu::propertyChanged(which);
}

} // namespace gui
