#pragma once
// The generic plug-in window every editor of the product family is built on: binds controls to the
// model's parameters, builds the top bar and its menus, runs MIDI learn, help hints and the size rules,
// and reacts to the model's notifications. Knows nothing about equalisers and nothing about the host's
// plug-in format: requests for the host go through its InterfaceListener.
//
// Menus are built as data (EditorMenuItem) each time they open and shown through the toolkit's popup
// menus; their commands are plain operations of the window (tests call both). Messages and
// confirmations go through the platform's message box ("Information" / "Confirmation").
//
// Thread: editor (the host's main thread), for everything; notifications that arrive from the model on
// another thread are posted to the user interface's call queue.

#include "editor/ComponentPresetHandler.h"
#include "editor/EditorMenu.h"
#include "editor/GenericPluginInterfaceBase.h"
#include "framework/GenericPlugin.h"
#include "gui/CallQueue.h"
#include "gui/Component.h"
#include "gui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct EditorLayoutInfo;
class PresetManager;
class PresetFolder;
namespace gui {
class Button;
class Timer;
class UserInterface;
} // namespace gui

class GenericPluginInterface : public GenericPluginInterfaceBase,
                               public GenericPlugin::Listener,
                               public PresetListener,
                               public gui::CallTarget {
public:
    // Implemented by the embedding. Thread: editor.
    class InterfaceListener {
    public:
        virtual ~InterfaceListener() = default;
        // Asks the host to resize its window to a logical size; true when the host accepted.
        virtual bool requestResize(int width, int height) = 0;
        // Shows the host's context menu of parameter index at a logical point of the window.
        virtual bool showParameterContextMenu(int index, float x, float y) = 0;
    };

    // Keeps the window inside the screen: every 1000 ms (unless full screen) a window larger than the
    // usable screen moves to the largest layout that fits.
    class SizeChecker : public gui::Component {
    public:
        static constexpr int kIntervalMs = 1000;
        explicit SizeChecker(GenericPluginInterface& window);
        ~SizeChecker() override;
        void check();
        gui::Timer& timer() const noexcept { return *timer_; }

    private:
        GenericPluginInterface& window_;
        std::unique_ptr<gui::Timer> timer_;
    };

    // A toolkit menu item of the MIDI learn menu, about one MIDI target (a parameter index).
    class MidiMenuItem : public gui::MenuItem {
    public:
        MidiMenuItem(std::string text, int target) : gui::MenuItem(std::move(text)), target(target) {}
        const int target;
    };

    // Product flags.
    enum ProductFlags : int { kOfferEnableMidi = 1, kOfferComponentDisplays = 4 };

    // Notification codes the window posts to itself besides the model's.
    enum WindowNotification : int32_t {
        kRecordUndoStep = -128,
        kApplyInterfaceSize = -5,
        kOpenUserManual = -2,
        kEndMidiLearn = -6, // the window's own: leaves learn mode after the event that asked has ended
    };

    // The top bar in the design of the Medium size.
    static constexpr float kTopBarLeft = 300.0f, kTopBarTop = 9.0f, kTopBarWidth = 546.0f,
                           kTopBarHeight = 20.0f;

    // Texts shown by the window.
    static constexpr const char* kResizeRefusedText =
        "Your host cannot dynamically resize the plug-in interface. To apply the new interface size, simply "
        "close the plug-in interface and then re-open it.";
    static constexpr const char* kPresetOpenFailedText = "The preset file could not be opened.";
    static constexpr const char* kPresetSaveFailedText =
        "An error occurred while saving the preset. Please check that the preset file is writable:";
    static constexpr const char* kPasteFailedText = "Could not paste from the clipboard.";
    static constexpr const char* kRestoreFactoryQuestion =
        "Are you sure you want to restore the factory presets?\n\nIf you have overwritten any factory "
        "presets "
        "or the default preset, your changes will be undone.";
    static constexpr const char* kChangePresetFolderTitle = "Select a folder to store your presets";
    static constexpr const char* kNoPresetsText = "(No Presets)";
    static constexpr const char* kLayoutNames[4] = {"Small", "Medium", "Large", "Extra Large"};

    GenericPluginInterface(GenericPlugin& model, gui::UserInterface& ui, InterfaceListener* listener);
    ~GenericPluginInterface() override;

    // Told before the editor is deleted: ends open gestures, closes menus and text fields, detaches
    // from the model. Idempotent.
    virtual void close();

    // The product's display name ("Vireo 2"), and a text with "$plugin" replaced by it.
    std::string productName() const;
    std::string expand(const std::string& text) const;

    // --- notifications (GenericPlugin::Listener; also the window's own codes)
    void pluginNotification(int32_t code, int32_t argument) override;
    // Queues a notification for the next drain of the user interface's call queue (the next tick).
    void post(int32_t code, int32_t argument = 0);
    void call(int32_t a, int32_t b) override { pluginNotification(a, b); }

    // The preset list may have changed: the presets button follows.
    void presetListChanged() override { refreshButtons(); }

    // --- undo, redo, A/B
    void undo();
    void redo();
    void toggleAB();
    void copyAB();

    // --- presets
    EditorMenuItem presetsMenu();
    EditorMenuItem presetButtonMenu();
    // Loads a preset file; a failure shows the message and changes nothing. Posts -128 on success.
    bool loadPresetFile(const std::string& path);
    // Steps to the previous or next preset of the list from the current one (wrapping).
    bool stepPreset(int direction);
    void savePresetAs();
    void savePreset();
    void saveAsDefault();
    void openOtherPreset();
    void changePresetFolder();
    void restoreFactoryPresets();
    void refreshPresets();
    void copyPresetToClipboard();
    void pastePresetFromClipboard();
    // A file dropped on the window: a preset file is loaded, anything else ignored.
    void fileDropped(gui::Point p, const std::string& path) override;

    // --- help
    EditorMenuItem helpMenu();
    std::string aboutText() const;
    // Shows text in the help hint window; forced texts show even with hints off and stay until clicked.
    virtual void showHint(const std::string& text, bool forced);
    void hintTextChanged(const std::string& text) override;
    // The hint window's text ("" when hidden) and whether it is a forced message.
    const std::string& shownHint() const noexcept { return shownHint_; }
    bool shownHintForced() const noexcept { return hintForced_; }
    void dismissHint();

    // --- MIDI learn
    EditorMenuItem midiLearnMenu();
    bool midiLearnActive() const noexcept { return learning_; }
    virtual void setMidiLearn(bool on);
    // The parameter waiting for a controller (-1: none).
    int learnTarget() const noexcept { return learnTarget_; }
    void setLearnTarget(int index);
    std::string learnStatusText() const;
    // The controller number text of a parameter: decimal, or "-" when none.
    std::string controllerLabel(int index) const;

    // --- size
    EditorMenuItem sizeMenu();
    // Stores the layout as the instance's and applies the interface size.
    void chooseLayout(int layout);
    // Applies the instance's interface size (from another thread: posted as -5).
    void applyInterfaceSize();
    // The instance's interface size: the layout's, or the free size.
    static gui::Point interfaceSizeOf(const GenericPlugin& model);
    // The largest layout, from current downwards, that fits the screen in both directions (0 when none
    // does); current itself when the window fits.
    static int fittingLayout(const EditorLayoutInfo& layouts, int current, gui::Point screen);
    SizeChecker* sizeChecker() const noexcept { return sizeChecker_.get(); }
    void toggleFullScreen();

    // --- top bar buttons (null until the product window built the bar)
    gui::Button* undoButton() const noexcept { return undoButton_; }
    gui::Button* redoButton() const noexcept { return redoButton_; }
    gui::Button* abButton() const noexcept { return abButton_; }
    gui::Button* copyButton() const noexcept { return copyButton_; }
    gui::Button* previousButton() const noexcept { return previousButton_; }
    gui::Button* presetsButton() const noexcept { return presetsButton_; }
    gui::Button* nextButton() const noexcept { return nextButton_; }
    gui::Button* helpButton() const noexcept { return helpButton_; }
    gui::Button* fullScreenButton() const noexcept { return fullScreenButton_; }
    // Refreshes the enabled states and texts of the top bar's buttons.
    void refreshButtons();
    // The presets button's text: the current preset's name, marked "*" when modified.
    std::string presetButtonText() const;

    // Shows a menu below a rectangle of the window (logical); returns whether an item was chosen.
    bool showMenu(const EditorMenuItem& menu, const gui::Rect& rect);

    int productFlags() const noexcept { return productFlags_; }

protected:
    // The window's start after the product built its panels: the top bar's commands, the undo and A/B
    // stores, the welcome hint, the size checker. Product constructors call it last.
    void finishConstruction();

    // Builds the top bar into parent (design of the Medium size: 546 x 20 at 300, 9).
    virtual void buildTopBar(gui::Control& parent);
    // Creates a button with an icon image, or with a text when icon is empty.
    virtual gui::Button* createBarButton(gui::Control& parent, const std::string& icon,
                                         const std::string& text, const std::string& hint);
    virtual gui::Button* createABButton(gui::Control& parent);

    // Product hooks.
    virtual void productParameterChanged(int index) {}
    virtual void editorStateRestored() {}
    virtual void customSettingsChanged() {}
    virtual void midiMappingChanged() {}
    // The text of the component-display switch in the help menu and the product's switches after it.
    virtual std::string componentDisplaysText() const { return "Show Component Displays"; }
    virtual void addProductHelpItems(EditorMenuItem& menu) {}
    virtual void openUserManual();
    virtual void openWebPage(const std::string& url);

    // A message ("Information", OK) or a confirmation ("Confirmation", OK and Cancel; action on OK).
    void message(const std::string& text);
    bool confirm(const std::string& text, std::function<void()> action);
    // Runs a file dialog; the accepted path, or nothing.
    std::optional<std::string> runFileDialog(bool save, const std::string& title, const std::string& filter,
                                             const std::string& extension, const std::string& folder);

    void parameterValueShown(int index) override;
    void gestureClosed(int index) override;
    // The host's menu of the parameter (automation and the like), through the embedding.
    void parameterContextMenu(int index, gui::Point p) override;

    InterfaceListener* listener() const noexcept { return listener_; }
    // Top-level controls the window made (deleted with it).
    void own(gui::Control* control) { owned_.push_back(control); }
    std::vector<gui::Control*>& ownedControls() noexcept { return owned_; }

    gui::Button* undoButton_ = nullptr;
    gui::Button* redoButton_ = nullptr;
    gui::Button* abButton_ = nullptr;
    gui::Button* copyButton_ = nullptr;
    gui::Button* previousButton_ = nullptr;
    gui::Button* presetsButton_ = nullptr;
    gui::Button* nextButton_ = nullptr;
    gui::Button* helpButton_ = nullptr;
    gui::Button* fullScreenButton_ = nullptr;
    gui::Control* topBar_ = nullptr;

private:
    // The user interface's 10 ms tick: the model collects the processor's analysis results.
    void uiTick();
    EditorMenuItem folderMenu(const PresetFolder& folder, const std::string& current);
    bool savePresetTo(const std::string& path);
    void afterLoad();
    PresetManager* presetManager() const;

    InterfaceListener* listener_;
    int productFlags_ = kOfferEnableMidi | kOfferComponentDisplays;
    std::unique_ptr<SizeChecker> sizeChecker_;
    std::vector<gui::Control*> owned_;
    std::string shownHint_;
    bool hintForced_ = false;
    bool learning_ = false;
    int learnTarget_ = -1;
    bool closed_ = false;
};

// The product's editor built into ui's root control. Thread: editor (the host's main thread).
std::unique_ptr<GenericPluginInterface>
createPluginInterface(GenericPlugin& model, gui::UserInterface& ui,
                      GenericPluginInterface::InterfaceListener* listener);
