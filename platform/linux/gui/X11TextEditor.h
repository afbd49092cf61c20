#pragma once
// Text fields on X11: a child window of the editor window at the snapped device rectangle of the editor
// control, drawn with the toolkit's text, holding the keyboard focus while open (and giving it back when
// it closes, so the host's shortcuts work again). Single or multi-line; caret and selection by keys
// (Shift+arrows, Home, End) and mouse; clipboard copy, cut and paste; Ctrl+A selects all; Enter commits a
// single line, Escape cancels, Tab and Shift+Tab commit and report the direction; losing the focus
// commits. Every edit is reported. Thread: the editor thread.

#include "gui/TextEditor.h"

#include <memory>
#include <string>

namespace gui::x11 {

class X11EditorWindow;
class FieldWindow;

class X11TextEditor final : public TextEditor {
public:
    X11TextEditor(UserInterface& ui, X11EditorWindow& owner);
    ~X11TextEditor() override;

    // The field's state while open (tests and automation): its window, text, caret and selection anchor
    // (byte offsets into the UTF-8 text).
    unsigned long fieldWindow() const;
    const std::string& editText() const noexcept { return edit_; }
    std::size_t caret() const noexcept { return caret_; }
    std::size_t anchor() const noexcept { return anchor_; }

    // Input from the field's window (device pixels).
    void fieldKey(unsigned long keysym, const std::string& text, unsigned flags);
    void fieldPress(float deviceX, float deviceY, unsigned flags);
    void fieldDrag(float deviceX, float deviceY);
    void fieldFocusLost();
    void fieldExposed();

protected:
    void openField() override;
    void closeField() override;
    std::string fieldText() const override { return edit_; }

private:
    void paintField();
    void replaceSelection(const std::string& with);
    void moveCaret(std::size_t to, bool extend);
    std::size_t indexAt(float logicalX, float logicalY);
    float measure(const std::string& utf8);
    std::size_t lineStart(std::size_t index) const;
    std::size_t lineEnd(std::size_t index) const;
    float lineHeight();

    X11EditorWindow& owner_;
    std::unique_ptr<FieldWindow> field_;
    std::unique_ptr<FieldWindow> retired_; // closed from inside its own event handler: deleted later
    std::unique_ptr<Text> measurer_;
    std::string edit_;
    std::size_t caret_ = 0, anchor_ = 0;
    float scrollX_ = 0, scrollY_ = 0;
    float scale_ = 1.0f;
    Color background_{255, 255, 255};
    Color ink_{0, 0, 0};
};

} // namespace gui::x11
