#pragma once
// The content of one of the window's menus as plain data: built fresh from the model each time a menu
// opens, then shown through the toolkit's menus (and read directly by tests). An item with the text "-"
// is a separator; an item with items is a submenu. Thread: editor.

#include "gui/Menu.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A toolkit menu item that loads a preset file.
class PresetMenuItem : public gui::MenuItem {
public:
    PresetMenuItem(std::string text, std::string path)
        : gui::MenuItem(std::move(text)), path(std::move(path)) {}
    const std::string path;
};

struct EditorMenuItem {
    EditorMenuItem() = default;
    explicit EditorMenuItem(std::string itemText) : text(std::move(itemText)) {}

    std::string text;
    bool checked = false;
    bool enabled = true;
    std::vector<EditorMenuItem> items;
    // Runs when the item is chosen (none for submenus, separators and disabled items).
    std::function<void()> action;
    // The preset file a preset item loads; the parameter (MIDI target) a MIDI learn item is about.
    std::string presetPath;
    int midiTarget = -1;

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
    // Appends the items to a toolkit menu (preset items as PresetMenuItem); choosing one runs its action.
    // makeItem, when given, makes the toolkit item of an entry (null: the default).
    void
    fill(gui::Menu& menu,
         const std::function<std::unique_ptr<gui::MenuItem>(const EditorMenuItem&)>& makeItem = {}) const;
};
