/*
 * Drives widgets through a FakeWindow. Synthetic mouse presses and releases go to its root
 * control, while its fake platform supplies menu choices, records shown menus and advances time
 * for drags and animations. Assertions read each widget's public values and listener callbacks
 * after a gesture. GestureLog collects the (kind, value) pairs a ValueControl reports, and click
 * sends one left press and release at a point. FieldEditor replaces the platform text field with a
 * plain string, so TextEditor's commit and report logic can run without a real field.
 */
#include "FakePlatform.h"

#include "gui/Animator.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/FadeOverlay.h"
#include "gui/FloatValueButton.h"
#include "gui/Image.h"
#include "gui/Label.h"
#include "gui/Light.h"
#include "gui/Menu.h"
#include "gui/PopupButton.h"
#include "gui/RootControl.h"
#include "gui/SelectButton.h"
#include "gui/Shape.h"
#include "gui/TextEditor.h"
#include "gui/ToggleButton.h"

#include <gtest/gtest.h>
#include <vector>

using namespace gui;
using guitest::FakeWindow;

namespace {

struct GestureLog : ValueControlListener {
    std::vector<std::pair<int, int>> calls;
    // Keeps every call in order, so a test can compare the whole sequence a gesture produces.
    void controlChanged(ValueControl&, int kind, int value) override { calls.emplace_back(kind, value); }
};

// The press carries the left-button-down flag; the release passes only the extra flags, because
// the button is no longer held.
void click(RootControl& root, Point p, int flags = 0) {
    root.mousePress(Control::kLeftButton, p, Control::kLeftButtonDown | flags);
    root.mouseRelease(Control::kLeftButton, p, flags);
}

class FieldEditor : public TextEditor {
public:
    explicit FieldEditor(UserInterface& ui) : TextEditor(ui) {}
    std::string field;
    int opens = 0, closes = 0;

protected:
    // Runs when the editor opens: it counts the call and loads the field with the current text.
    void openField() override {
        ++opens;
        field = text.value();
    }
    void closeField() override { ++closes; }
    // The editor reads the edited text from here, so a test chooses what gets committed by
    // assigning to field.
    std::string fieldText() const override { return field; }

public:
    using TextEditor::reportKey;
    using TextEditor::reportTab;
};

} // namespace

TEST(Menu, ItemsNestSeparateAndNumberVisibleItemsInBuildOrder) {
    Menu menu;
    int changes = 0;
    menu.Changed.addFunction([&](void*) { ++changes; });
    // Text containing an ampersand, with tag 7; the text comes back exactly as given.
    MenuItem& a = menu.addItem("A & B", 7);
    // The separator takes a slot of its own, which is why item(1) is a separator.
    menu.addSeparator();
    MenuItem& sub = menu.addItem("Sub");
    MenuItem& hidden = sub.addItem("Hidden");
    sub.addItem("Shown");
    // Hiding an item keeps its place under its parent.
    hidden.visible.assign(false);
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(menu.item(1).isSeparator());
    EXPECT_EQ(a.tag.value(), 7);
    EXPECT_EQ(hidden.parent(), &sub);
    std::vector<std::string> texts;
    for (MenuItem* item : menu.numberedItems())
        texts.push_back(item->text.value());
    // Submenu items follow their parent, separators show as "-", and the hidden item is left out.
    EXPECT_EQ(texts, (std::vector<std::string>{"A & B", "-", "Sub", "Shown"}));
    const int before = changes;
    {
        // Changes made while the batch lives are reported once, when it goes out of scope: two
        // assignments give one Changed.
        UpdateBatch batch(menu);
        a.checked.assign(true);
        a.enabled.assign(false);
    }
    EXPECT_EQ(changes, before + 1);
}

TEST(SelectButton, ChoosingAnItemSetsTheValueInOneGesture) {
    FakeWindow w;
    auto* b = w.root().create<SelectButton>();
    b->setBounds(10, 20, 100, 20);
    // With minimum 0, three items give maximum 2, and the value is the item's index.
    b->minimum.assign(0);
    b->setItems({"Bell", "Low Shelf", "Low Cut"});
    EXPECT_EQ(b->maximum.value(), 2);
    GestureLog log;
    b->addListener(&log);
    // The fake platform returns this choice when the menu is shown.
    w.platform.menuChoice = "Low Cut";
    click(w.root(), {20, 25});
    EXPECT_EQ(w.platform.lastMenuTexts, (std::vector<std::string>{"Bell", "Low Shelf", "Low Cut"}));
    // Rect(10, 20, 110, 40) spans the button's bounds, x from 10 to 110 and y from 20 to 40.
    EXPECT_EQ(w.platform.shownAt, Rect(10, 20, 110, 40));
    EXPECT_EQ(b->value.value(), 2);
    // One gesture makes three calls: kind 0 with value 0, then kinds 1 and 2, both with the new
    // index 2.
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {2, 2}}));
    EXPECT_EQ(b->textOf(b->value.value()), "Low Cut");
}

TEST(ToggleButton, ClickTogglesBetweenOnAndOff) {
    FakeWindow w;
    auto* b = w.root().create<ToggleButton>();
    b->setBounds(0, 0, 20, 20);
    int clicks = 0;
    b->Clicked.addFunction([&](void*) { ++clicks; });
    // Each click flips the value between the off value 0 and the on value 1 and fires Clicked.
    click(w.root(), {5, 5});
    EXPECT_EQ(b->value.value(), 1);
    EXPECT_TRUE(b->isOn());
    click(w.root(), {5, 5});
    EXPECT_EQ(b->value.value(), 0);
    EXPECT_EQ(clicks, 2);
    b->onValue.assign(0); // the off value becomes 1
    EXPECT_EQ(b->offValue.value(), 1);
    // The value, still 0, now counts as on.
    EXPECT_TRUE(b->isOn());
}

TEST(ToggleButton, AQuickSecondClickIsASecondClick) {
    FakeWindow w;
    auto* b = w.root().create<ToggleButton>();
    b->setBounds(0, 0, 20, 20);
    int clicks = 0;
    b->Clicked.addFunction([&](void*) { ++clicks; });
    click(w.root(), {5, 5});
    // The platform flags the second press of a quick pair as a double click (8 left, 64 double).
    w.root().mousePress(0, {5, 5}, 8 | 64);
    w.root().mouseRelease(0, {5, 5}, 0);
    // The double-click flag does not swallow the press: the second click toggles back to 0 and
    // fires Clicked again.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(b->value.value(), 0);
}

TEST(PopupButton, PressOnTheBackgroundClosesAndReachesTheControlUnder) {
    FakeWindow w;
    auto* target = w.root().create<ToggleButton>();
    target->setBounds(200, 200, 20, 20);
    auto* b = w.root().create<PopupButton>();
    b->setBounds(0, 0, 20, 20);
    auto* popup = new Control(w.ui);
    popup->setBounds(0, 20, 100, 100);
    b->setPopup(popup);
    // Pressing the button opens the popup by attaching it to the root control; the release that
    // follows leaves it open.
    w.root().mousePress(Control::kLeftButton, {5, 5}, Control::kLeftButtonDown);
    EXPECT_TRUE(b->isOpen());
    EXPECT_EQ(popup->currentParent(), &w.root());
    w.root().mouseRelease(Control::kLeftButton, {5, 5}, 0);
    EXPECT_TRUE(b->isOpen());
    // A click on the toggle, outside both the button and the popup, closes and detaches the popup
    // and still toggles the target.
    click(w.root(), {205, 205});
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(popup->currentParent(), nullptr);
    EXPECT_EQ(target->value.value(), 1); // the press went through
}

TEST(FloatValueButton, DragStartsAfterFourPixelsAndCtrlResets) {
    FakeWindow w;
    auto* b = w.root().create<FloatValueButton>();
    b->setBounds(0, 0, 60, 20);
    b->defaultValue.assign(100);
    b->value.assign(50);
    // The press is at y 10. Moving 3 pixels up to y 7 stays under the four-pixel threshold, while
    // moving 6 pixels up to y 4 starts the drag.
    w.root().mousePress(Control::kLeftButton, {10, 10}, Control::kLeftButtonDown);
    w.root().mouseMove({10, 7}, Control::kLeftButtonDown);
    EXPECT_FALSE(b->dragging());
    // Time passes between moves, as it does between real mouse events.
    w.platform.advance(10);
    w.root().mouseMove({10, 4}, Control::kLeftButtonDown);
    EXPECT_TRUE(b->dragging());
    w.platform.advance(10);
    // Dragging upward raises the value.
    w.root().mouseMove({10, -16}, Control::kLeftButtonDown);
    w.root().mouseRelease(Control::kLeftButton, {10, -16}, 0);
    EXPECT_GT(b->value.value(), 50);
    // A ctrl-click returns the value to defaultValue.
    click(w.root(), {10, 10}, Control::kCtrl);
    EXPECT_EQ(b->value.value(), 100);
    EXPECT_EQ(b->valueText(), "100");
}

TEST(TextEditor, CommitTabAndKeyReporting) {
    FakeWindow w;
    auto* e = w.root().create<FieldEditor>();
    // This text is what open() copies into the field.
    e->text.assign("1.0 kHz");
    int changes = 0;
    std::vector<int> tabs;
    e->addChangeListener([&](TextEditor&) { ++changes; });
    e->addTabListener([&](TextEditor&, int direction) { tabs.push_back(direction); });
    // Consumes only the up arrow; the return value tells reportKey whether the key was taken.
    e->addKeyListener([&](TextEditor&, int code) { return code == Control::kKeyUp; });
    e->open();
    EXPECT_EQ(e->opens, 1);
    e->commitAndClose(); // unchanged: no change reported
    EXPECT_EQ(changes, 0);
    // Closing still calls closeField even when nothing changed.
    EXPECT_EQ(e->closes, 1);
    e->open();
    e->field = "2 kHz";
    // A tab commits the edited field into text, reports one change and the direction -1, then
    // closes the editor.
    e->reportTab(-1);
    EXPECT_EQ(e->text.value(), "2 kHz");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tabs, (std::vector<int>{-1}));
    EXPECT_FALSE(e->isOpen());
    EXPECT_FALSE(e->reportKey(Control::kKeyUp)); // reporting is off
    e->arrowKeyReporting.assign(true);
    EXPECT_TRUE(e->reportKey(Control::kKeyUp));
    // With reporting on, the listener's answer is passed back: true for up, false for down.
    EXPECT_FALSE(e->reportKey(Control::kKeyDown));
}

TEST(Label, LinesAndHitLines) {
    FakeWindow w;
    auto* l = w.root().create<MultiLabel>(5);
    l->setBounds(0, 0, 100, 50);
    l->setLine(2, "Gain 3 dB");
    EXPECT_EQ(l->line(2), "Gain 3 dB");
    EXPECT_EQ(l->lineAt({10, 25}), 2);
    EXPECT_EQ(l->lineAt({10, 60}), -1);
    auto* single = w.root().create<Label>();
    single->text.assign("Hi");
    EXPECT_EQ(single->line(0), "Hi");
}

TEST(FadeOverlay, FadesInAndOutAndHidesAtTheEnd) {
    FakeWindow w;
    // The animator needs a frame rate and must be running before fades advance.
    w.ui.animator().frameRate.assign(50);
    w.ui.animator().running.assign(true);
    auto* o = w.root().create<FadeOverlay>();
    // A new overlay takes its parent's bounds, here the 400 × 300 root.
    EXPECT_EQ(o->bounds.value(), Rect(0, 0, 400, 300)); // covers its parent
    o->visible.assign(false);
    o->fadeIn();
    EXPECT_TRUE(o->visible.value());
    // 300 time units on the fake platform are enough for the fade to complete.
    w.platform.advance(300);
    EXPECT_EQ(o->opacity.value(), 255);
    o->fadeOut();
    w.platform.advance(300);
    EXPECT_EQ(o->opacity.value(), 0);
    // Fading out to 0 also hides the overlay.
    EXPECT_FALSE(o->visible.value());
    w.root().setBounds(0, 0, 500, 400);
    // The overlay follows later size changes of its parent.
    EXPECT_EQ(o->bounds.value(), Rect(0, 0, 500, 400));
}

TEST(Decorations, ShapesLightsImagesAndButtonsPaintTheirLook) {
    FakeWindow w;
    auto* shape = w.root().create<Shape>();
    shape->setBounds(0, 0, 20, 20);
    shape->fillColour.assign(Color(10, 200, 30));
    auto* light = w.root().create<Light>();
    light->setBounds(30, 0, 20, 20);
    light->lit.assign(true);
    auto* image = w.root().create<Image>();
    image->setBounds(60, 0, 20, 20);
    auto white = std::make_shared<Bitmap>(4, 4);
    white->clear(0xFFFFFFFFu);
    image->setImage(white);
    image->tint.assign(Color(0, 0, 255));
    // Multiplying white by the blue tint leaves pure blue.
    image->colorizeMode.assign(ColorizeMode::Multiply);
    auto* button = w.root().create<ToggleButton>();
    button->setBounds(90, 0, 20, 20);
    Button::Style style;
    style.background = Color(50, 50, 50);
    style.backgroundOn = Color(200, 0, 0);
    // A transparent highlight leaves the sampled colour as the plain on background.
    style.highlight = Color(0, 0, 0, 0);
    button->setStyle(style);
    // Value 1 is on, so the button paints with backgroundOn.
    button->value.assign(1);
    // Paints the whole tree at scale 1 into a bitmap the size of the root, then samples the centre
    // of each 20 × 20 control.
    Bitmap target(400, 300);
    Canvas canvas(target, 1.0f);
    w.root().paintAll(canvas);
    EXPECT_EQ(target.colorAt(10, 10), Color(10, 200, 30));
    EXPECT_EQ(target.colorAt(40, 10), light->litColour.value());
    EXPECT_EQ(target.colorAt(70, 10), Color(0, 0, 255));
    EXPECT_EQ(target.colorAt(100, 10), Color(200, 0, 0));
}
