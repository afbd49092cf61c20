#pragma once
// The content of one of the window's menus as plain data: built fresh from the model each time a menu
// opens, then shown through the toolkit's menus (and read directly by tests). An item with the text "-"
// is a separator; an item with items is a submenu. Thread: editor.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct EditorMenuItem {
    EditorMenuItem() = default;
    explicit EditorMenuItem(std::string itemText) : text(std::move(itemText)) {}

    std::string text;
    bool checked = false;
    bool enabled = true;
    std::vector<EditorMenuItem> items;
    // Runs when the item is chosen (none for submenus, separators and disabled items).
    std::function<void()> action;

    static EditorMenuItem separator() { return EditorMenuItem{"-"}; }
    static EditorMenuItem command(std::string text, std::function<void()> action, bool checked = false,
                                  bool enabled = true) {
        EditorMenuItem item{std::move(text)};
        item.action = std::move(action);
        item.checked = checked;
        item.enabled = enabled;
        return item;
    }

    bool isSeparator() const noexcept { return text == "-"; }
    bool isSubmenu() const noexcept { return !items.empty(); }
    // The item at a path of texts separated by "/" ("Options/Refresh"); null when there is none.
    const EditorMenuItem* find(std::string_view path) const;
    // The texts of the direct items, in order.
    std::vector<std::string> texts() const;
    // Runs the action of the item at path; false when there is no such enabled item with an action.
    bool choose(std::string_view path) const;
};
