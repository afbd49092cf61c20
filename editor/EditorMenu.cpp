/*
 * Treats an EditorMenuItem tree as data. find walks the tree by a "/"-separated path of texts, and
 * choose runs the found item's action. fill copies the tree into toolkit menus and wires each
 * leaf's action to its toolkit item's Selected event.
 */
#include "editor/EditorMenu.h"

const EditorMenuItem* EditorMenuItem::find(std::string_view path) const {
    const EditorMenuItem* at = this;
    // An empty path yields this item. Each segment picks the first direct item with exactly that
    // text, so the earlier of two duplicates wins, and "Options/" ends at Options.
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const EditorMenuItem* next = nullptr;
        for (const EditorMenuItem& item : at->items)
            if (item.text == name) {
                next = &item;
                break;
            }
        if (next == nullptr) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return at;
}

std::vector<std::string> EditorMenuItem::texts() const {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const EditorMenuItem& item : items)
        out.push_back(item.text);
    return out;
}

bool EditorMenuItem::choose(std::string_view path) const {
    const EditorMenuItem* item = find(path);
    if (item == nullptr || !item->enabled || !item->action) return false;
    // The action may rebuild the menu that holds it: run a copy.
    const std::function<void()> action = item->action;
    action();
    return true;
}

void EditorMenuItem::fill(
    gui::Menu& menu,
    const std::function<std::unique_ptr<gui::MenuItem>(const EditorMenuItem&)>& makeItem) const {
    for (const EditorMenuItem& item : items) {
        if (item.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        // makeItem decides first. Failing that, a preset path makes a PresetMenuItem, and
        // otherwise a plain item is made.
        std::unique_ptr<gui::MenuItem> made = makeItem ? makeItem(item) : nullptr;
        if (!made && !item.presetPath.empty())
            made = std::make_unique<PresetMenuItem>(item.text, item.presetPath);
        if (!made) made = std::make_unique<gui::MenuItem>(item.text);
        gui::MenuItem& mi = menu.addItem(std::move(made));
        mi.checked.assign(item.checked);
        mi.enabled.assign(item.enabled);
        if (item.isSubmenu()) {
            item.fill(mi, makeItem);
        } else if (item.action) {
            // The lambda holds its own copy of the action, so the toolkit item stays callable
            // after this EditorMenuItem tree is rebuilt or freed.
            auto call = [action = item.action](void*) { action(); };
            mi.Selected.add(std::make_unique<NotifyEvent::HandlerImplFunc<decltype(call)>>(std::move(call)));
        }
    }
}
