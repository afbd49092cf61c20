#pragma once
// The menu model shown by PopupMenu: a title and an ordered list of items; items are menus themselves,
// so they nest. The text "-" makes a separator. Any change of the menu or of an item fires Changed on the
// menu (deferred to the end of an update batch). Thread: the editor thread.

#include "base/NotifyEvent.h"
#include "base/Property.h"
#include "base/UpdatedObject.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {

class MenuItem;

class Menu : public UpdatedObject, public PropertyOwner {
public:
    Menu();
    ~Menu() override;

    Property<std::string> title{this, std::string()};

    // Fired (sender: this menu) after the title or the list of items changed, or an item changed.
    NotifyEvent Changed;
    // Fired (sender: this menu) by popup menus just before the menu is shown, so it can be rebuilt.
    NotifyEvent AboutToShow;

    // Appends an owned item and returns it. Thread: editor.
    MenuItem& addItem(const std::string& text, int tag = 0);
    MenuItem& addSeparator();
    // Appends an item made by the caller (a subclass); takes ownership.
    MenuItem& addItem(std::unique_ptr<MenuItem> item);
    // Removes and deletes every item.
    void clear();

    int itemCount() const noexcept { return static_cast<int>(items_.size()); }
    MenuItem& item(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    const std::vector<std::unique_ptr<MenuItem>>& items() const noexcept { return items_; }

    // The visible items of this menu and its submenus in build order (depth first, a submenu's items
    // right after the submenu item): the numbering platforms use for command identifiers (index + 1).
    std::vector<MenuItem*> numberedItems() const;

    // Tells the menu (and its parents) that something changed.
    void changed();

protected:
    void propertyChanged(AbstractProperty* which) override;
    void update() override;

private:
    friend class MenuItem;
    std::vector<std::unique_ptr<MenuItem>> items_;
    DeferredNotification changedNotice_;
    Menu* parentMenu_ = nullptr;
};

class MenuItem : public Menu {
public:
    explicit MenuItem(std::string text = std::string(), int tag = 0);
    ~MenuItem() override;

    Property<std::string> text{this, std::string()};
    Property<bool> checked{this, false};
    Property<bool> enabled{this, true};
    Property<bool> visible{this, true};
    Property<int> tag{this, 0};

    // Fired (sender: this item) when the user chose the item, after the menu is gone.
    NotifyEvent Selected;

    bool isSeparator() const { return text.value() == "-"; }
    bool hasSubmenu() const { return itemCount() > 0; }
    // The menu that holds this item, or null.
    Menu* parent() const noexcept { return parentMenu_; }

    // Fires Selected. Thread: editor.
    virtual void select();

protected:
    void propertyChanged(AbstractProperty* which) override;
};

} // namespace gui
