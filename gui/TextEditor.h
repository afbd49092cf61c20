#pragma once
// A text field: the toolkit side of a native single- or multi-line edit field that the platform creates
// (PlatformDelegate::createTextEditor) and places at the control's bounds. The platform reports edits,
// keys and the end of editing back through the protected reporting operations. Thread: the editor thread.

#include "gui/Control.h"
#include "gui/Text.h"

#include <functional>
#include <string>
#include <vector>

namespace gui {

class TextEditor : public Control {
public:
    // Told of committed changes (the text differs from the text at opening).
    using ChangeListener = std::function<void(TextEditor&)>;
    // Told of Tab (+1) and Shift+Tab (-1) after the commit.
    using TabListener = std::function<void(TextEditor&, int direction)>;
    // Told of Escape, Left, Up, Right, Down (key codes) while arrow-key reporting is on; true consumes.
    using KeyListener = std::function<bool(TextEditor&, int code)>;

    explicit TextEditor(UserInterface& ui);
    ~TextEditor() override;

    Property<std::string> text{this, std::string()};
    // The font, colour, alignment and multi-line flag of the field.
    Property<TextStyle> style{this, TextStyle()};
    // The field uses the system's colours; off: the style's colour on the window's pixel behind it.
    Property<bool> nativeColours{this, true};
    Property<bool> arrowKeyReporting{this, false};

    bool multiLine() const { return style.value().multiLine; }
    bool isOpen() const noexcept { return open_; }
    const std::string& openingText() const noexcept { return openingText_; }

    void addChangeListener(ChangeListener listener) { changeListeners_.push_back(std::move(listener)); }
    void addTabListener(TabListener listener) { tabListeners_.push_back(std::move(listener)); }
    void addKeyListener(KeyListener listener) { keyListeners_.push_back(std::move(listener)); }
    // Fired (sender: this) on every edit of the field's text and when the field closed.
    NotifyEvent Edited, ClosedEvent;

    // Opens the native field with the text selected and the keyboard focus. Thread: editor.
    void open();
    // Commits the field's current text, then closes.
    void commitAndClose();
    // Closes without committing.
    void close();

protected:
    // The platform's part.
    virtual void openField() = 0;
    virtual void closeField() = 0;
    // The field's current text.
    virtual std::string fieldText() const = 0;

    // For the platform: reports. commit() replaces text when different and runs the change listeners when
    // it differs from the opening text.
    void commit(const std::string& fieldTextNow);
    void reportEdited() { Edited.fire(this); }
    // Tab (+1) or Shift+Tab (-1): commit, tell the tab listeners, close.
    void reportTab(int direction);
    // A reported key (arrow-key reporting); true when a listener consumed it.
    bool reportKey(int code);

private:
    bool open_ = false;
    std::string openingText_;
    std::vector<ChangeListener> changeListeners_;
    std::vector<TabListener> tabListeners_;
    std::vector<KeyListener> keyListeners_;
};

} // namespace gui
