/*
 * Gives the generic plugin window the product family's look and extra parts: a body control for
 * the product panels, bar buttons and bars built from images with plain-colour fallbacks, the
 * value display, the help hint window and the MIDI learn overlay. Every image assignment goes
 * through withImages(). It runs the assignment at once and stores it, and reloadImages() replays
 * all stored assignments when the UI's ScaleChanged event fires. close() drops those setters and
 * the event registration, then clears the cached control pointers before the generic close runs.
 * Products build their panels into body(), then call buildOverlays() and fitBody().
 */
#include "editor/MorvekPluginInterface.h"

#include <algorithm>

#include "editor/ABButton.h"
#include "editor/EditorImages.h"
#include "editor/MidiLearnController.h"
#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/RootControl.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"

namespace {

// The family's colours where an image is missing.
constexpr gui::Color kBackground(30, 31, 36);
constexpr gui::Color kBarBackground(44, 45, 52);
constexpr gui::Color kButtonBackground(60, 62, 70);
constexpr gui::Color kButtonOn(48, 157, 251);
constexpr gui::Color kButtonText(220, 222, 228);
constexpr gui::Color kHintBackground(38, 40, 46, 245);
constexpr gui::Color kHintText(222, 224, 230);

constexpr const char* kMidiLearnHint = "The MIDI Learn button enables or disables MIDI Learning.";
constexpr const char* kMidiMenuHint =
    "The MIDI Learn menu lets you control the current parameter associations.";
constexpr const char* kSizeHint =
    "The Resize / Scaling button selects between different interface sizes, ranging from small to large "
    "sizes, and sets the preferred interface scaling.";

// Plain texts for icons the program does not carry.
std::string fallbackText(const std::string& icon) {
    if (icon == "IconUndo.png") return "<-";
    if (icon == "IconRedo.png") return "->";
    if (icon == "IconPrevious.png") return "<";
    if (icon == "IconNext.png") return ">";
    if (icon == "IconFullScreen.png") return "[ ]";
    if (icon == "IconMenu.png") return "v";
    if (icon == "IconResize.png") return "[/]";
    // Any other icon name gives an empty text, so a button with neither a bitmap nor a known name
    // shows no caption.
    return std::string();
}

template <class F> void onEvent(NotifyEvent& event, F f) {
    auto call = [f = std::move(f)](void*) { f(); };
    event.add(std::make_unique<NotifyEvent::HandlerImplFunc<decltype(call)>>(std::move(call)));
}

} // namespace

// --- hint window -------------------------------------------------------------------------------------

class MorvekPluginInterface::HintWindow : public gui::Control {
public:
    // Text insets: left, top, right, bottom.
    static constexpr float kInsetLeft = 15.0f, kInsetTop = 10.0f, kInsetRight = 35.0f, kInsetBottom = 15.0f;
    // The height of the background image.
    static constexpr float kMinimumHeight = 110.0f;

    HintWindow(gui::UserInterface& ui, MorvekPluginInterface& window)
        : gui::Control(ui), window_(window), text_(ui.delegate().createText()) {
        loadImages();
        // The window stays hidden until setText() is given a non-empty text.
        visible.assign(false);
    }

    void loadImages() {
        // A missing image leaves background_ null, and paint() then draws a rounded dark box
        // instead.
        background_ = window_.image("HelpHintBackground.png");
        repaint();
    }

    void setText(const std::string& text) {
        // shown_ is kept even when there is no text object, so text() still reports what was asked
        // for.
        shown_ = text;
        if (text_) {
            text_->setStyle(textStyle());
            text_->setText(text);
            // The window grows with a long text; the background image stretches with it.
            const float needed = text.empty() ? 0.0f : text_->measuredSize().y + kInsetTop + kInsetBottom;
            setSize(width(), std::max(kMinimumHeight, needed));
        }
        visible.assign(!text.empty());
        repaint();
    }
    const std::string& text() const noexcept { return shown_; }

    void paint(gui::Canvas& canvas) override {
        const gui::Rect r(0.0f, 0.0f, width(), height());
        if (background_)
            canvas.drawImage(*background_, r);
        else
            canvas.fillRoundedRect(r, 6.0f, kHintBackground);
        if (!text_) return;
        canvas.pushClip(gui::Rect(kInsetLeft, kInsetTop, width() - kInsetRight, height() - kInsetBottom));
        text_->draw(canvas, gui::Point(kInsetLeft, kInsetTop), 255);
        canvas.popClip();
    }

    void backingScaleChanged(float scale) override {
        gui::Control::backingScaleChanged(scale);
        // The text object is told the new backing scale so that it draws at that scale.
        if (text_) text_->setBackingScale(scale);
    }

    void mouseDown(int button, gui::Point p, int flags) override {
        gui::Control::mouseDown(button, p, flags);
        // Any press anywhere on the hint dismisses it through the window.
        window_.dismissHint();
    }

private:
    gui::TextStyle textStyle() const {
        gui::TextStyle style = text_->style();
        style.size = 9.0f;
        style.colour = kHintText;
        style.multiLine = true;
        // The wrap width follows the current width. At the 260 width that buildOverlays() sets, it
        // is 260 - 15 - 35 = 210.
        style.maxWidth = width() - kInsetLeft - kInsetRight;
        style.overflowMode = 2;
        return style;
    }

    MorvekPluginInterface& window_;
    std::unique_ptr<gui::Text> text_;
    gui::BitmapRef background_;
    std::string shown_;
};

// --- window ------------------------------------------------------------------------------------------

MorvekPluginInterface::MorvekPluginInterface(GenericPlugin& model, gui::UserInterface& ui,
                                             InterfaceListener* listener)
    : GenericPluginInterface(model, ui, listener) {
    // A window that has no size yet takes the instance's.
    if (root().width() <= 0.0f || root().height() <= 0.0f) {
        // The root is resized only when it has no size, and it then takes interfaceSizeOf(model).
        const gui::Point size = interfaceSizeOf(model);
        root().setSize(size.x, size.y);
    }
    body_ = root().create<gui::Control>();
    // own() is needed for controls created on the root; buildTopBar() and buildBottomBar() call it
    // only when their parent is the root.
    own(body_);
    // The panels are placed in the design of the Medium size; fitBody() then brings the body to the
    // window's size and the anchors move them.
    body_->setBounds(0.0f, 0.0f, kDesignWidth, kDesignHeight);
    // Anchored on all four sides, the body stretches with the window, and its children's anchors
    // then move the panels.
    body_->anchors.assign(gui::Control::kAnchorLeft | gui::Control::kAnchorTop | gui::Control::kAnchorRight |
                          gui::Control::kAnchorBottom);
    body_->backgroundColour.assign(kBackground);
    body_->opaque.assign(true);
    // Images are loaded for the backing scale in force; a new scale loads them again.
    ui.ScaleChanged.add(this, &MorvekPluginInterface::reloadImages);
}

MorvekPluginInterface::~MorvekPluginInterface() {
    // close() runs here as well, so the setters and the ScaleChanged registration are gone even if
    // nobody closed the window.
    close();
}

void MorvekPluginInterface::withImages(std::function<void()> apply) {
    // The setter runs once now so the control has its images at once. Storing it lets
    // reloadImages() repeat it at a new scale.
    apply();
    imageSetters_.push_back(std::move(apply));
}

void MorvekPluginInterface::reloadImages() {
    // The loop runs over a copy, so a setter that changes imageSetters_ does not break it.
    for (const auto& apply : std::vector<std::function<void()>>(imageSetters_))
        apply();
}

void MorvekPluginInterface::close() {
    // The controls the setters touch go with the window.
    imageSetters_.clear();
    // Unregistering here means a later scale change no longer calls reloadImages() on this window.
    ui().ScaleChanged.remove(this, &MorvekPluginInterface::reloadImages);
    hint_ = nullptr;
    learn_ = nullptr;
    bottomBar_ = nullptr;
    // With these pointers null, the accessors return null and the null checks in showHint() and
    // setMidiLearn() skip the closed controls.
    midiLearnButton_ = midiMenuButton_ = sizeButton_ = nullptr;
    GenericPluginInterface::close();
}

gui::BitmapRef MorvekPluginInterface::image(const std::string& fileName) const {
    return EditorImages::load(ui(), fileName);
}

gui::Button::Style MorvekPluginInterface::barButtonStyle(const std::string& background) const {
    gui::Button::Style style;
    // Only the normal state gets an image, and only when a file is named. The colours are always
    // set, so a missing image still gives a drawn button.
    if (!background.empty()) style.images[gui::Button::Style::kNormal] = image(background);
    style.background = kButtonBackground;
    style.backgroundOn = kButtonOn;
    style.textColour = kButtonText;
    style.cornerRadius = 3.0f;
    style.text.size = 9.0f;
    return style;
}

gui::Button* MorvekPluginInterface::createBarButton(gui::Control& parent, const std::string& icon,
                                                    const std::string& text, const std::string& hint) {
    gui::Button* button = GenericPluginInterface::createBarButton(parent, icon, text, hint);
    const bool fullScreen = icon == "IconFullScreen.png";
    // icon and text are captured by value because the setter outlives this call. On each replay
    // the style is rebuilt and the icon reloaded at the new scale.
    withImages([this, button, icon, text, fullScreen] {
        // The full-screen button gets its own background image; every other bar button gets none.
        button->setStyle(barButtonStyle(fullScreen ? "ButtonBarFullScreen.png" : ""));
        if (icon.empty()) return;
        gui::BitmapRef bitmap = image(icon);
        button->setIcon(bitmap);
        // A caption passed in is never replaced. Without one, the text is cleared when the icon
        // loaded and set to the fallback otherwise: a missing "IconMenu.png" shows "v".
        if (text.empty()) button->text.assign(bitmap ? std::string() : fallbackText(icon));
    });
    return button;
}

gui::Button* MorvekPluginInterface::createABButton(gui::Control& parent) {
    gui::Button* button = GenericPluginInterface::createABButton(parent);
    // The style is set once rather than through withImages(), since an empty background name loads
    // no image that a scale change could affect.
    button->setStyle(barButtonStyle(""));
    return button;
}

void MorvekPluginInterface::buildTopBar(gui::Control& parent) {
    // The logo bar image lies under the bar's cells (546 x 20 at 300, 9 in the design of the Medium size).
    gui::Image* logo = parent.create<gui::Image>();
    // The logo is owned only when it sits on the root; on any other parent it belongs to that
    // parent.
    if (&parent == &root()) own(logo);
    logo->setBounds(kTopBarLeft, kTopBarTop, kTopBarWidth, kTopBarHeight);
    logo->anchors.assign(gui::Control::kAnchorTop | gui::Control::kAnchorRight);
    withImages([this, logo] {
        gui::BitmapRef bar = image("LogoBar.png");
        logo->setImage(bar);
        logo->backgroundColour.assign(bar ? gui::Color(0, 0, 0, 0) : kBarBackground);
    });
    GenericPluginInterface::buildTopBar(parent);
    // The bar and the logo use the same top-right anchors, so they stay together when the window
    // widens.
    topBar_->anchors.assign(gui::Control::kAnchorTop | gui::Control::kAnchorRight);
}

void MorvekPluginInterface::buildBottomBar(gui::Control& parent) {
    gui::Image* bar = parent.create<gui::Image>();
    if (&parent == &root()) own(bar);
    bottomBar_ = bar;
    // The bar is 26 high and ends 1 pixel above the parent's bottom. It stretches across the width
    // and stays at the bottom.
    bar->setBounds(0.0f, parent.height() - 27.0f, parent.width(), 26.0f);
    bar->anchors.assign(gui::Control::kAnchorLeft | gui::Control::kAnchorRight | gui::Control::kAnchorBottom);
    withImages([this, bar] {
        gui::BitmapRef background = image("BottomBar.png");
        bar->setImage(background);
        bar->backgroundColour.assign(background ? gui::Color(0, 0, 0, 0) : kBarBackground);
    });

    midiLearnButton_ = createBarButton(*bar, "", "MIDI Learn", kMidiLearnHint);
    // The 72-wide learn button ends at x 80, where the menu button begins.
    midiLearnButton_->setBounds(8.0f, 3.0f, 72.0f, 20.0f);
    midiMenuButton_ = createBarButton(*bar, "IconMenu.png", "", kMidiMenuHint);
    midiMenuButton_->setBounds(80.0f, 3.0f, 20.0f, 20.0f);
    sizeButton_ = createBarButton(*bar, "IconResize.png", "", kSizeHint);
    // The size button sits 28 from the bar's right edge and follows that edge through its anchors.
    sizeButton_->setBounds(bar->width() - 28.0f, 3.0f, 20.0f, 20.0f);
    sizeButton_->anchors.assign(gui::Control::kAnchorTop | gui::Control::kAnchorRight);

    // The click toggles learn mode, and setMidiLearn() then sets the button's on state to match.
    onEvent(midiLearnButton_->Clicked, [this] { setMidiLearn(!midiLearnActive()); });
    onEvent(midiMenuButton_->Clicked, [this] { showMenu(midiLearnMenu(), midiMenuButton_->rectInRoot()); });
    onEvent(sizeButton_->Clicked, [this] { showMenu(sizeMenu(), sizeButton_->rectInRoot()); });
}

void MorvekPluginInterface::fitBody() {
    // The body has been placed at design size until now. Setting it to the root's size moves the
    // anchored panels to the real window size.
    body_->setBounds(0.0f, 0.0f, root().width(), root().height());
}

void MorvekPluginInterface::buildOverlays() {
    ParameterValueDisplay& display = createValueDisplay(root());
    own(&display);
    // display is captured by reference; it is owned by the window. When the image loads the fill
    // becomes transparent, otherwise a dark translucent box is drawn.
    withImages([this, &display] {
        display.setBackgroundImage(image("ParameterValueDisplayBackground.png"));
        display.backgroundColour.assign(display.backgroundImage() ? gui::Color(0, 0, 0, 0)
                                                                  : gui::Color(20, 20, 24, 220));
    });
    display.textColour.assign(kButtonText);
    display.insets.assign(gui::Rect(6.0f, 3.0f, 6.0f, 3.0f));
    // The display is 112 wide and starts 132 from the root's right edge, which leaves a 20-pixel
    // margin. Its anchors keep it there.
    display.setBounds(root().width() - 132.0f, 44.0f, 112.0f, 76.0f);
    display.anchors.assign(gui::Control::kAnchorTop | gui::Control::kAnchorRight);

    hint_ = root().create<HintWindow>(*this);
    own(hint_);
    // This setter is only stored, not run, because HintWindow's constructor has already loaded its
    // image.
    imageSetters_.push_back([this] {
        if (hint_) hint_->loadImages();
    });
    hint_->setBounds(16.0f, 44.0f, 260.0f, 110.0f);
    // A hint shown before the overlays existed appears now. setBounds() comes first so that the
    // text wraps at the final width.
    if (!shownHint().empty()) hint_->setText(shownHint());
}

void MorvekPluginInterface::showHint(const std::string& text, bool forced) {
    // The base decides what is shown, and the hint window then shows shownHint(), not the text
    // passed in.
    GenericPluginInterface::showHint(text, forced);
    if (hint_) hint_->setText(shownHint());
}

void MorvekPluginInterface::setMidiLearn(bool on) {
    GenericPluginInterface::setMidiLearn(on);
    if (midiLearnButton_) midiLearnButton_->value.assign(on ? 1 : 0);
    // Asking for learn mode twice does not make a second overlay, and turning it off when there is
    // no overlay does nothing.
    if (on && learn_ == nullptr) {
        learn_ = root().create<MidiLearnController>(*this);
        own(learn_);
        // The overlay covers its parent and is filled at once through refresh(), so the labels
        // appear with it.
        learn_->coverParent();
        learn_->refresh();
    } else if (!on && learn_ != nullptr) {
        // The overlay is taken out of the owned list before it is deleted, so the window holds no
        // pointer to it.
        std::erase(ownedControls(), static_cast<gui::Control*>(learn_));
        delete learn_;
        learn_ = nullptr;
    }
}

void MorvekPluginInterface::midiMappingChanged() {
    GenericPluginInterface::midiMappingChanged();
    // The labels are rebuilt so they show the new controller numbers.
    if (learn_) learn_->refresh();
}
