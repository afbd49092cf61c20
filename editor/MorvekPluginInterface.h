#pragma once
// The product family's window: the generic window with the family's look (the button styles of the top
// and bottom bars, the images by name, the help hint window) and the MIDI learn overlay. Products derive
// from it and place their panels in body(). Thread: editor.

#include "editor/GenericPluginInterface.h"
#include "gui/Bitmap.h"
#include "gui/Button.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {
class Control;
class Image;
class Text;
} // namespace gui

class AbstractMidiLearnController;

class MorvekPluginInterface : public GenericPluginInterface {
public:
    // The size the panels are placed in (Medium).
    static constexpr float kDesignWidth = 850.0f;
    static constexpr float kDesignHeight = 524.0f;

    // The help hint window: a background image (or a plain dark box) with wrapped text; a click hides it.
    class HintWindow;

    MorvekPluginInterface(GenericPlugin& model, gui::UserInterface& ui, InterfaceListener* listener);
    ~MorvekPluginInterface() override;

    void close() override;

    // The image of a file name at the window's scale; null when the program does not carry it (the
    // control then draws itself plainly).
    gui::BitmapRef image(const std::string& fileName) const;

    // The window's body: fills the window below everything the family adds on top.
    gui::Control& body() const noexcept { return *body_; }
    HintWindow* hintWindow() const noexcept { return hint_; }
    AbstractMidiLearnController* midiLearnController() const noexcept { return learn_; }

    void showHint(const std::string& text, bool forced) override;
    void setMidiLearn(bool on) override;

    // The bottom bar's MIDI learn buttons and the size button (null until built).
    gui::Button* midiLearnButton() const noexcept { return midiLearnButton_; }
    gui::Button* midiMenuButton() const noexcept { return midiMenuButton_; }
    gui::Button* sizeButton() const noexcept { return sizeButton_; }

protected:
    gui::Button* createBarButton(gui::Control& parent, const std::string& icon, const std::string& text,
                                 const std::string& hint) override;
    gui::Button* createABButton(gui::Control& parent) override;
    void buildTopBar(gui::Control& parent) override;
    // The bottom bar (image "BottomBar.png", 26 high at the window's bottom) with the MIDI learn button,
    // its menu button and the size button; products add their own cells between them.
    virtual void buildBottomBar(gui::Control& parent);
    // The hint window and the value display, above the panels. Products call it after their panels.
    void buildOverlays();
    // Brings the body from the design size to the window's size (products call it once their panels
    // are placed in the design of the Medium size).
    void fitBody();
    void midiMappingChanged() override;

    gui::Button::Style barButtonStyle(const std::string& background) const;
    // Runs apply now and again whenever the backing scale changes (it sets a control's images).
    void withImages(std::function<void()> apply);
    void reloadImages();

    gui::Control* bottomBar_ = nullptr;
    gui::Button* midiLearnButton_ = nullptr;
    gui::Button* midiMenuButton_ = nullptr;
    gui::Button* sizeButton_ = nullptr;

private:
    gui::Control* body_ = nullptr;
    HintWindow* hint_ = nullptr;
    AbstractMidiLearnController* learn_ = nullptr;
    std::vector<std::function<void()>> imageSetters_;
};
