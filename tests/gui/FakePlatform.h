#pragma once
// A scripted platform for toolkit tests: a hand-driven millisecond clock, timers that fire only when the
// test advances the clock, texts with a fixed metric, and a popup menu that chooses what the test says.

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
#include <string>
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

// Chooses the item with the text the platform was told to choose (none when empty).
class FakePopupMenu : public gui::PopupMenu {
public:
    explicit FakePopupMenu(FakePlatform& platform) : platform_(platform) {}
    gui::MenuItem* show(gui::Menu& menu, const gui::Rect& rect) override;

private:
    FakePlatform& platform_;
};

class FakePlatform : public gui::PlatformDelegate {
public:
    std::uint32_t now = 1000;
    int doubleClickMs = 500;
    float doubleClickPixels = 4.0f;
    std::vector<FakeTimer*> timers;
    std::string chooseText;             // what the next popup menu chooses
    std::vector<std::string> shownMenu; // the texts of the last menu shown
    gui::Rect shownAt;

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

    std::unique_ptr<gui::OpenSaveDialog> createOpenSaveDialog(bool) override { return nullptr; }
    std::unique_ptr<gui::PopupMenu> createPopupMenu() override {
        return std::make_unique<FakePopupMenu>(*this);
    }
    std::unique_ptr<gui::SelectFolderDialog> createFolderDialog() override { return nullptr; }
    std::unique_ptr<gui::Text> createText() override { return std::make_unique<FakeText>(); }
    std::unique_ptr<gui::TextEditor> createTextEditor(gui::UserInterface&) override { return nullptr; }
    gui::Point usableScreenSize() override { return {1920, 1080}; }
    std::string readClipboardText() override { return clipboard; }
    void writeClipboardText(const std::string& utf8) override { clipboard = utf8; }
    float doubleClickDistance() override { return doubleClickPixels; }
    int doubleClickTime() override { return doubleClickMs; }
    bool messageBox(const std::string&, int, std::function<void()>) override { return false; }
    std::unique_ptr<gui::Timer> createTimer() override { return std::make_unique<FakeTimer>(*this); }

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

inline gui::MenuItem* FakePopupMenu::show(gui::Menu& menu, const gui::Rect& rect) {
    aboutToShow(menu);
    platform_.shownMenu.clear();
    platform_.shownAt = rect;
    gui::MenuItem* chosen = nullptr;
    for (gui::MenuItem* item : menu.numberedItems()) {
        platform_.shownMenu.push_back(item->text.value());
        if (!chosen && item->text.value() == platform_.chooseText) chosen = item;
    }
    choose(chosen);
    return chosen;
}

// A user interface on a fake platform with a root of 400 x 300.
struct FakeWindow {
    FakePlatform platform;
    gui::UserInterface ui{platform, platform.clock()};
    FakeWindow() { ui.root().setBounds(0, 0, 400, 300); }
    gui::RootControl& root() { return ui.root(); }
};

} // namespace guitest
