#pragma once
// A scripted platform for toolkit and editor tests without a display: a hand-driven millisecond clock, timers
// that fire only when the test advances the clock (or fires them by hand), texts with a fixed metric, a popup
// menu that chooses what the test says, message boxes that are recorded and answered as the test says,
// dialogs with prepared answers, a text field typed by the test and a fixed screen size.

#include "gui/Canvas.h"
#include "gui/OpenSaveDialog.h"
#include "gui/PlatformDelegate.h"
#include "gui/PopupMenu.h"
#include "gui/RootControl.h"
#include "gui/SelectFolderDialog.h"
#include "gui/Text.h"
#include "gui/TextEditor.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace guitest {

class FakePlatform;

class FakeTimer : public gui::Timer {
public:
    explicit FakeTimer(FakePlatform& platform);
    ~FakeTimer() override;
    std::uint32_t due = 0;

protected:
    void propertyChanged(AbstractProperty* which) override;
    void restart() override;

private:
    FakePlatform& platform_;
};

// Six pixels per byte, twelve high.
class FakeText : public gui::Text {
public:
    void setText(const std::string& utf8) override { text_ = utf8; }
    const std::string& text() const override { return text_; }
    void setStyle(const gui::TextStyle& style) override { style_ = style; }
    const gui::TextStyle& style() const override { return style_; }
    void setBackingScale(float) override {}
    gui::Point measuredSize() override { return {6.0f * static_cast<float>(text_.size()), 12.0f}; }
    void draw(gui::Canvas&, gui::Point, int) override { ++draws; }
    int draws = 0;

private:
    std::string text_;
    gui::TextStyle style_;
};

// Chooses the item at the path of texts the platform was told to choose ("Stereo/Phone"; none when empty).
class FakePopupMenu : public gui::PopupMenu {
public:
    explicit FakePopupMenu(FakePlatform& platform) : platform_(platform) {}
    gui::MenuItem* show(gui::Menu& menu, const gui::Rect& rect) override;

private:
    FakePlatform& platform_;
};

class FakeTextEditor : public gui::TextEditor {
public:
    using gui::TextEditor::TextEditor;
    std::string typed;
    // The user typed text and pressed Return.
    void type(const std::string& text) {
        typed = text;
        commitAndClose();
    }

protected:
    void openField() override { typed = text.value(); }
    void closeField() override {}
    std::string fieldText() const override { return typed; }
};

class FakeOpenSaveDialog : public gui::OpenSaveDialog {
public:
    FakeOpenSaveDialog(bool save, FakePlatform& platform) : gui::OpenSaveDialog(save), platform_(platform) {}
    bool run() override;

private:
    FakePlatform& platform_;
};

class FakeFolderDialog : public gui::SelectFolderDialog {
public:
    explicit FakeFolderDialog(FakePlatform& platform) : platform_(platform) {}
    bool run() override;

private:
    FakePlatform& platform_;
};

class FakePlatform : public gui::PlatformDelegate {
public:
    struct Message {
        std::string text;
        int flags = 0;
    };
    struct DialogRun {
        bool save = false;
        std::string title, filter, extension, folder;
    };

    std::uint32_t now = 1000;
    int doubleClickMs = 500;
    float doubleClickPixels = 4.0f;
    gui::Point screen{1920.0f, 1080.0f};
    std::vector<FakeTimer*> timers;
    std::vector<Message> messages;
    bool answerOk = true; // how the next message boxes are answered
    std::vector<std::string> urls;
    // The next file and folder dialogs' answers (none: cancelled), and what they were shown with.
    std::optional<std::string> nextFile, nextFolder;
    std::vector<DialogRun> dialogs;
    int menusShown = 0;
    // The item the next popup menu chooses (a path of texts), and what the last one showed, where, and chose.
    std::string menuChoice;
    std::vector<std::string> lastMenuTexts;
    gui::Rect shownAt;
    const std::type_info* chosenType = nullptr; // the chosen item's class (the item goes with the menu)

    gui::UserInterface::Clock clock() {
        return [this] { return now; };
    }

    // Moves the clock forward, firing every timer that falls due on the way in time order.
    void advance(int ms) {
        const std::uint32_t end = now + static_cast<std::uint32_t>(ms);
        for (;;) {
            FakeTimer* next = nullptr;
            for (FakeTimer* t : timers)
                if (t->enabled.value() && static_cast<std::int32_t>(end - t->due) >= 0 &&
                    (!next || static_cast<std::int32_t>(next->due - t->due) > 0))
                    next = t;
            if (!next) break;
            now = next->due;
            next->due = now + static_cast<std::uint32_t>(std::max(1, next->interval.value()));
            next->expire();
        }
        now = end;
    }

    // Expires every enabled timer of this interval once, whatever the clock says.
    int fire(int intervalMs) {
        int fired = 0;
        for (FakeTimer* t : std::vector<FakeTimer*>(timers))
            if (std::find(timers.begin(), timers.end(), t) != timers.end() && t->enabled.value() &&
                t->interval.value() == intervalMs) {
                t->expire();
                ++fired;
            }
        return fired;
    }
    const Message* lastMessage() const { return messages.empty() ? nullptr : &messages.back(); }

    std::unique_ptr<gui::OpenSaveDialog> createOpenSaveDialog(bool save) override {
        return std::make_unique<FakeOpenSaveDialog>(save, *this);
    }
    std::unique_ptr<gui::PopupMenu> createPopupMenu() override {
        return std::make_unique<FakePopupMenu>(*this);
    }
    std::unique_ptr<gui::Text> createText() override { return std::make_unique<FakeText>(); }
    std::unique_ptr<gui::SelectFolderDialog> createFolderDialog() override {
        return std::make_unique<FakeFolderDialog>(*this);
    }
    std::unique_ptr<gui::TextEditor> createTextEditor(gui::UserInterface& ui) override {
        return std::make_unique<FakeTextEditor>(ui);
    }
    gui::Point usableScreenSize() override { return screen; }
    std::string readClipboardText() override { return clipboard; }
    void writeClipboardText(const std::string& utf8) override { clipboard = utf8; }
    float doubleClickDistance() override { return doubleClickPixels; }
    int doubleClickTime() override { return doubleClickMs; }
    bool messageBox(const std::string& text, int flags, std::function<void()> confirm) override {
        messages.push_back({text, flags});
        if (answerOk && confirm) confirm();
        return answerOk;
    }
    std::unique_ptr<gui::Timer> createTimer() override { return std::make_unique<FakeTimer>(*this); }
    bool openUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }

    std::string clipboard;
};

inline FakeTimer::FakeTimer(FakePlatform& platform) : platform_(platform) {
    platform_.timers.push_back(this);
}

inline FakeTimer::~FakeTimer() {
    std::erase(platform_.timers, this);
}

inline void FakeTimer::propertyChanged(AbstractProperty* which) {
    if (which == &enabled || which == &interval) restart();
    gui::Timer::propertyChanged(which);
}

inline void FakeTimer::restart() {
    due = platform_.now + static_cast<std::uint32_t>(std::max(1, interval.value()));
}

inline bool FakeOpenSaveDialog::run() {
    platform_.dialogs.push_back(
        {isSave(), title.value(), filter.value(), defaultExtension.value(), initialFolder.value()});
    const std::optional<std::string> answer = platform_.nextFile;
    platform_.nextFile.reset();
    finish(answer.has_value(), answer.value_or(std::string()));
    return answer.has_value();
}

inline bool FakeFolderDialog::run() {
    platform_.dialogs.push_back({false, title.value(), std::string(), std::string(), folder.value()});
    const std::optional<std::string> answer = platform_.nextFolder;
    platform_.nextFolder.reset();
    if (answer) folder.assign(*answer);
    return answer.has_value();
}

inline gui::MenuItem* FakePopupMenu::show(gui::Menu& menu, const gui::Rect& rect) {
    ++platform_.menusShown;
    platform_.shownAt = rect;
    aboutToShow(menu);
    platform_.lastMenuTexts.clear();
    for (const auto& item : menu.items())
        platform_.lastMenuTexts.push_back(item->text.value());
    // Walks the path of texts ("Stereo/Phone") the test chose.
    const std::string path = platform_.menuChoice;
    platform_.menuChoice.clear();
    gui::Menu* at = &menu;
    gui::MenuItem* found = nullptr;
    size_t start = 0;
    while (!path.empty() && at) {
        const size_t slash = path.find('/', start);
        const std::string name =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        found = nullptr;
        for (const auto& item : at->items())
            if (item->text.value() == name) found = item.get();
        if (!found || slash == std::string::npos) break;
        at = found;
        start = slash + 1;
    }
    platform_.chosenType = found ? &typeid(*found) : nullptr;
    if (found) choose(found);
    return found;
}

// A user interface on a fake platform with a root of 400 x 300.
struct FakeWindow {
    FakePlatform platform;
    gui::UserInterface ui{platform, platform.clock()};
    FakeWindow() { ui.root().setBounds(0, 0, 400, 300); }
    gui::RootControl& root() { return ui.root(); }
};

} // namespace guitest
