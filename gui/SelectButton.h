#pragma once
// A button that shows the text of its current value and opens a menu of the values; choosing an item sets
// the value to minimum + the item's index as an absolute set in one gesture. Thread: the editor thread.

#include "gui/Button.h"
#include "gui/Menu.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {

class PopupMenu;

class SelectButtonBase : public Button {
public:
    explicit SelectButtonBase(UserInterface& ui);
    ~SelectButtonBase() override;

    // The text shown for value v (the empty text by default).
    virtual std::string textOf(int v) const;
    // Fills menu with one item per value; the default adds SelectMenuItems for minimum..maximum.
    virtual void buildMenu(Menu& menu);
    // Opens the menu below the button (through the platform's popup menu).
    void openMenu();
    // What choosing item index does: an absolute set of minimum + index in one gesture.
    void choose(int index);

    void mouseDown(int button, Point p, int flags) override;
    void paint(Canvas& canvas) override;
};

class SelectButton : public SelectButtonBase {
public:
    // An item for one value of the button.
    class SelectMenuItem : public MenuItem {
    public:
        SelectMenuItem(SelectButtonBase& owner, int index, const std::string& text);
        int index() const noexcept { return index_; }
        void select() override;

    private:
        SelectButtonBase& owner_;
        int index_;
    };

    explicit SelectButton(UserInterface& ui);

    // The texts of the values minimum, minimum + 1, ...; sets the range to fit.
    void setItems(std::vector<std::string> texts);
    const std::vector<std::string>& items() const noexcept { return texts_; }
    std::string textOf(int v) const override;
    void buildMenu(Menu& menu) override;

private:
    std::vector<std::string> texts_;
};

} // namespace gui
