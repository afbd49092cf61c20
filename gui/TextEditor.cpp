/*
 * Keeps the open flag and the text the field opened with, so a commit tells the change listeners
 * only when the text really differs from the opening text. The platform's openField, closeField
 * and fieldText do the native work; commit, reportTab and reportKey turn the platform's reports
 * into listener calls.
 */
#include "gui/TextEditor.h"

namespace gui {

TextEditor::TextEditor(UserInterface& ui) : Control(ui) {}

TextEditor::~TextEditor() = default;

void TextEditor::open() {
    if (open_) return;
    open_ = true;
    openingText_ = text.value();
    openField();
}

void TextEditor::commitAndClose() {
    if (!open_) return;
    commit(fieldText());
    close();
}

void TextEditor::close() {
    if (!open_) return;
    open_ = false;
    closeField();
    ClosedEvent.fire(this);
}

void TextEditor::commit(const std::string& fieldTextNow) {
    text.assign(fieldTextNow);
    if (text.value() != openingText_) {
        // Listeners run on a copy, so one that registers another listener during the call leaves
        // this loop intact.
        auto listeners = changeListeners_;
        for (auto& l : listeners)
            l(*this);
        openingText_ = text.value(); // a second commit of the same text reports nothing
    }
}

void TextEditor::reportTab(int direction) {
    commit(fieldText());
    auto listeners = tabListeners_;
    for (auto& l : listeners)
        l(*this, direction);
    close();
}

bool TextEditor::reportKey(int code) {
    if (!arrowKeyReporting.value()) return false;
    auto listeners = keyListeners_;
    for (auto& l : listeners)
        if (l(*this, code)) return true;
    return false;
}

} // namespace gui
