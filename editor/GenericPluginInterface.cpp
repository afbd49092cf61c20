/*
 * Builds and drives a plug-in editor window: a top bar of undo/redo, A/B compare, preset-browsing,
 * help and full-screen buttons, plus the menus these buttons open. Button clicks and menu commands
 * call the model (undo history, compare states, preset instance, settings, MIDI mapping) and then
 * refreshButtons() brings the bar back in line with the model. Model notifications come through
 * pluginNotification(), either queued by post() or run at once when queuing fails. A SizeChecker
 * timer shrinks the window when it no longer fits the screen. The required call order is:
 * construction, buildTopBar(), finishConstruction(), and finally close() (also run by the
 * destructor), which detaches every handler before deleting the window's controls.
 */
#include "editor/GenericPluginInterface.h"

#include "base/Platform.h"
#include "editor/ABButton.h"
#include "framework/AbstractPluginParameter.h"
#include "framework/ControllerMapping.h"
#include "framework/GenericPluginSettings.h"
#include "framework/UndoHistory.h"
#include "gui/Button.h"
#include "gui/ControlBar.h"
#include "gui/Menu.h"
#include "gui/OpenSaveDialog.h"
#include "gui/PopupMenu.h"
#include "gui/RootControl.h"
#include "gui/SelectFolderDialog.h"
#include "gui/Timer.h"
#include "presets/ByteStream.h"
#include "presets/FileStream.h"
#include "presets/InstancePresets.h"
#include "presets/PluginPresetInstance.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Web pages opened from the Help menu; the manual page is also opened by the kOpenUserManual
// notification.
constexpr const char* kWebSite = "https://www.morvek.com/";
constexpr const char* kSupportPage = "https://www.morvek.com/support/";
constexpr const char* kManualPage = "https://www.morvek.com/manuals/vireo2/";

// The $plugin placeholders are replaced with the product name by expand(); finishConstruction()
// shows this text once as a forced hint and then clears the shared flag.
constexpr const char* kWelcomeText =
    "Welcome to Morvek $plugin! This help hint window gives you hints and tips when you move the mouse "
    "cursor "
    "over a control. It pops up after one second.\n\nIf you want to learn more, open the user manual by "
    "clicking Help Topics on the Help menu.\n\nTip: You can disable help hints by unchecking Show "
    "Interactive Help Hints on the Help menu.";

// Hint texts of the top bar's buttons.
constexpr const char* kUndoHint =
    "The Undo button undoes the last change you made to the plug-in, for example when adjusting a knob or "
    "loading a preset. Every change you make is remembered, so you can undo up to 99 steps.";
constexpr const char* kRedoHint =
    "The Redo button cancels the last undo command. You can redo every step you undid, until you make a new "
    "change.";
constexpr const char* kABHint =
    "The A/B button switches between two plug-in states: A and B. Use it to compare two settings: set up "
    "one, switch to the other state, change it and switch back and forth to hear the difference.";
constexpr const char* kCopyHint =
    "The Copy button works together with the A/B button. It copies the current state to the other state, so "
    "both are equal and you can start changing one of them from there.";
constexpr const char* kPreviousHint =
    "The Previous Preset button selects the previous preset in the presets menu. When the first preset is "
    "reached, it continues with the last one.";
constexpr const char* kPresetsHint = "The Presets button opens the presets menu, where you can open and save "
                                     "presets. It shows the name of the "
                                     "current preset; an asterisk means the preset was changed since it was "
                                     "loaded or saved. Right-click it to "
                                     "copy, paste or save the current settings.";
constexpr const char* kNextHint =
    "The Next Preset button selects the next preset in the presets menu. When the last preset is reached, it "
    "continues with the first one.";
constexpr const char* kHelpHint = "The Help button provides access to the help file, the Morvek web site and "
                                  "the About dialog, and lets you "
                                  "switch these help hints on or off.";
constexpr const char* kFullScreenHint =
    "Click the Full Screen button to enter full-screen mode, so $plugin will fill the entire screen. This "
    "allows you to make very precise changes.\n\nYou can leave full-screen mode by simply pressing the "
    "Escape "
    "key or clicking the Full Screen button again.";

// Wraps a parameterless callable in a handler that ignores the event's void* argument, so Clicked
// events can call member functions directly; the event takes ownership of the handler.
template <class F> void onEvent(NotifyEvent& event, F f) {
    auto call = [f = std::move(f)](void*) { f(); };
    event.add(std::make_unique<NotifyEvent::HandlerImplFunc<decltype(call)>>(std::move(call)));
}

// Compares the last tail.size() characters of text. Each byte is cast to unsigned char first so
// tolower never gets a negative value. Example: "Pad.MVP" and ".mvp" match. An empty tail matches
// every text because the loop never runs.
bool endsWithIgnoringCase(const std::string& text, const std::string& tail) {
    if (tail.size() > text.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(text[text.size() - tail.size() + i]);
        const unsigned char b = static_cast<unsigned char>(tail[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// The folder part of a path, with its separator ("" when none).
std::string folderOf(const std::string& path) {
    // Both separator kinds are accepted, so "a/b\\c.mvp" gives "a/b\\" and a bare "c.mvp" gives
    // "".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// __DATE__ ("Dec 14 2026") as "December 14, 2026".
std::string buildDate() {
    // The month is found by its three-letter prefix in kShort, with index 0 kept if nothing
    // matches. The day and year are read after the first three characters, and %d skips the
    // padding space that __DATE__ puts before a one-digit day.
    static constexpr const char* kMonths[12] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
    static constexpr const char* kShort = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(date, kShort + 3 * m, 3) == 0) month = m;
    int day = 0, year = 0;
    std::sscanf(date + 3, "%d %d", &day, &year);
    char text[64];
    std::snprintf(text, sizeof text, "%s %d, %d", kMonths[month], day, year);
    return text;
}

} // namespace

// --- size checker ------------------------------------------------------------------------------------

GenericPluginInterface::SizeChecker::SizeChecker(GenericPluginInterface& window)
    : gui::Component(window.ui()), window_(window), timer_(window.ui().createTimer()) {
    // The timer runs check() every kIntervalMs for as long as the checker exists.
    timer_->Expired.add(this, &SizeChecker::check);
    timer_->start(kIntervalMs);
}

// Stopping the timer here keeps it from firing check() into a destroyed checker.
GenericPluginInterface::SizeChecker::~SizeChecker() {
    timer_->stop();
}

// Shrinks the interface when the root no longer fits the usable screen. Nothing happens in
// full-screen mode, without settings, when the screen size is unknown (zero or less), or when the
// root already fits. Example: on a 1280x720 screen with a 1400x800 root, interfaceWidth 1400
// becomes 1280 and interfaceHeight 800 becomes 720. The three assignments sit inside
// beginChanges/endChanges, and applyInterfaceSize() then resizes the window.
void GenericPluginInterface::SizeChecker::check() {
    gui::RootControl& root = window_.root();
    if (root.fullScreen.value()) return;
    GenericPlugin::Settings* settings = window_.model().settings();
    if (settings == nullptr) return;
    const gui::Point screen = window_.platform().usableScreenSize();
    if (screen.x <= 0.0f || screen.y <= 0.0f) return;
    if (root.width() <= screen.x && root.height() <= screen.y) return;
    const EditorLayoutInfo& layouts = settings->layouts();
    const int layout = settings->interfaceLayout.value();
    settings->beginChanges();
    // A negative layout means free sizing, so only the width and height clamps apply to it;
    // otherwise the largest predefined layout that fits is chosen.
    if (layout >= 0) settings->interfaceLayout.assign(fittingLayout(layouts, layout, screen));
    settings->interfaceWidth.assign(std::min(settings->interfaceWidth.value(), int32_t(screen.x)));
    settings->interfaceHeight.assign(std::min(settings->interfaceHeight.value(), int32_t(screen.y)));
    settings->endChanges();
    window_.applyInterfaceSize();
}

// --- construction ------------------------------------------------------------------------------------

GenericPluginInterface::GenericPluginInterface(GenericPlugin& model, gui::UserInterface& ui,
                                               InterfaceListener* listener)
    : GenericPluginInterfaceBase(model, ui), listener_(listener) {
    // Registering as the model's listener sends model notifications to this window; close()
    // removes that registration again.
    model.setListener(this);
    if (GenericPlugin::SharedSettings* shared = model.sharedSettings())
        ui.showHints.assign(shared->showInteractiveHelp.value());
    // The UI tick drives the model's timer, and full-screen changes made outside the Full Screen
    // button still update that button's state.
    ui.Tick.add(this, &GenericPluginInterface::uiTick);
    ui.root().FullScreenChanged.add(this, &GenericPluginInterface::refreshButtons);
}

// Ticks that arrive after close() must not reach the model on behalf of a closed window.
void GenericPluginInterface::uiTick() {
    if (!closed_) model().timerTick(this);
}

// close() does nothing on a second call, so calling it explicitly before destruction causes no
// harm.
GenericPluginInterface::~GenericPluginInterface() {
    close();
}

// The order matters. The size checker and event handlers go first so no timer or tick runs during
// teardown. Gestures end before controls are unbound. The model listener is cleared only if it
// still points here, because another window may have replaced it. Posted calls are cancelled so no
// queued notification arrives later. Owned controls are deleted in reverse creation order, and
// every button pointer is cleared.
void GenericPluginInterface::close() {
    if (closed_) return;
    closed_ = true;
    sizeChecker_.reset();
    ui().Tick.remove(this, &GenericPluginInterface::uiTick);
    root().FullScreenChanged.remove(this, &GenericPluginInterface::refreshButtons);
    endOpenGestures();
    unbindAllControls();
    if (model().listener() == this) model().setListener(nullptr);
    ui().cancelCalls(this);
    ui().acceptFiles.assign(false);
    // The window's controls go with it: nothing in the tree may call back into a deleted window.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
        delete *it;
    owned_.clear();
    topBar_ = nullptr;
    undoButton_ = redoButton_ = abButton_ = copyButton_ = nullptr;
    previousButton_ = presetsButton_ = nextButton_ = helpButton_ = fullScreenButton_ = nullptr;
}

// Call this after buildTopBar(): refreshButtons() fills the bar from the model's snapshots, which
// are set up first. The size checker starts last so its first check sees the finished window.
void GenericPluginInterface::finishConstruction() {
    model().initializeSnapshots();
    ui().acceptFiles.assign(true);
    refreshButtons();
    if (GenericPlugin::SharedSettings* shared = model().sharedSettings();
        shared && shared->showWelcomeHint.value()) {
        showHint(kWelcomeText, true);
        shared->showWelcomeHint.assign(false);
    }
    sizeChecker_ = std::make_unique<SizeChecker>(*this);
}

std::string GenericPluginInterface::productName() const {
    return model().productDisplayName();
}

// Replaces every "$plugin" with the product name; e.g. "Welcome to $plugin!" with name "Synth"
// becomes "Welcome to Synth!". The search resumes after the inserted name, so a name that itself
// contains "$plugin" is not expanded again.
std::string GenericPluginInterface::expand(const std::string& text) const {
    static const std::string kKey = "$plugin";
    std::string out = text;
    const std::string name = productName();
    for (size_t at = out.find(kKey); at != std::string::npos; at = out.find(kKey, at + name.size()))
        out.replace(at, kKey.size(), name);
    return out;
}

// --- notifications -----------------------------------------------------------------------------------

void GenericPluginInterface::post(int32_t code, int32_t argument) {
    // Queues the notification on the UI thread. If the UI refuses the post, the notification is
    // handled at once on the calling thread.
    if (!ui().post(this, code, argument, 0)) pluginNotification(code, argument);
}

// Dispatches model notifications and this window's own posted codes; nothing is handled after
// close().
void GenericPluginInterface::pluginNotification(int32_t code, int32_t argument) {
    if (closed_) return;
    switch (code) {
    case GenericPlugin::kParameterValuesChanged:
        parameterChanged(argument);
        break;
    case GenericPlugin::kPresetChanged:
        refreshButtons();
        break;
    case GenericPlugin::kProcessorNotice:
        // In learn mode the notice's argument is taken as a controller number. It is mapped to the
        // chosen target only when a target is set and the number is within [0, kControllers). The
        // mapping display is refreshed in every case.
        if (learning_ && learnTarget_ >= 0 && argument >= 0 && argument < ControllerMapping::kControllers)
            if (ControllerMapping* mapping = model().midiMapping()) mapping->assign(argument, learnTarget_);
        midiMappingChanged();
        break;
    case GenericPlugin::kEditorStateRestored:
        editorStateRestored();
        break;
    case GenericPlugin::kMidiMappingChanged:
        midiMappingChanged();
        break;
    case GenericPlugin::kCustomSettingsChanged:
        customSettingsChanged();
        break;
    case GenericPlugin::kParameterIndicationChanged:
        parameterIndicationChanged(argument);
        break;
    // Records an undo step for a load posted by afterLoad(), then updates Undo/Redo.
    case kRecordUndoStep:
        model().undoHistory().record(-1);
        refreshButtons();
        break;
    case kApplyInterfaceSize:
        applyInterfaceSize();
        break;
    case kOpenUserManual:
        openUserManual();
        break;
    case kEndMidiLearn:
        setMidiLearn(false);
        break;
    default:
        break;
    }
}

// The base class shows the value first, then the product hook runs. The bar is refreshed because a
// changed value can set the preset's modified asterisk and the undo state.
void GenericPluginInterface::parameterValueShown(int index) {
    GenericPluginInterfaceBase::parameterValueShown(index);
    productParameterChanged(index);
    refreshButtons();
}

// When the closed gesture belongs to a parameter in the preset instance's interface collection,
// its current value is stored as that parameter's interface default.
void GenericPluginInterface::gestureClosed(int index) {
    // Analyser settings and the like survive presets: the user's choice becomes the default.
    AbstractPluginParameter* p = model().parameterAt(index);
    if (PluginPresetInstance* presets = model().presetInstance(); presets && p)
        if (presets->interfaceCollection().positionOf(p) >= 0) presets->storeInterfaceDefault(index);
    refreshButtons();
}

// Parameter context menus are left to the listener; without one, right-clicking a parameter does
// nothing.
void GenericPluginInterface::parameterContextMenu(int index, gui::Point p) {
    if (listener_) listener_->showParameterContextMenu(index, p.x, p.y);
}

// --- undo, redo, A/B ---------------------------------------------------------------------------------

void GenericPluginInterface::undo() {
    // Undo, redo, A/B toggle and A/B copy each change the model and then refresh the bar, so
    // button activity, the A/B index and the preset name match the new state.
    model().undoHistory().undo();
    refreshButtons();
}

void GenericPluginInterface::redo() {
    model().undoHistory().redo();
    refreshButtons();
}

void GenericPluginInterface::toggleAB() {
    model().compareStates().toggle();
    refreshButtons();
}

void GenericPluginInterface::copyAB() {
    model().compareStates().copy();
    refreshButtons();
}

// A modified preset "Bass" is shown as "Bass *".
std::string GenericPluginInterface::presetButtonText() const {
    std::string name = model().presetName();
    if (model().presetModified()) name += " *";
    return name;
}

// Each button is checked for null because the bar exists only after buildTopBar() and is cleared
// in close(). The A/B and full-screen values are not overwritten while the user holds that button,
// so a refresh cannot fight an ongoing gesture.
void GenericPluginInterface::refreshButtons() {
    if (closed_) return;
    GenericPlugin::UndoHistory& history = model().undoHistory();
    if (undoButton_) undoButton_->active.assign(history.canUndo());
    if (redoButton_) redoButton_->active.assign(history.canRedo());
    GenericPlugin::CompareStates& compare = model().compareStates();
    if (copyButton_) copyButton_->active.assign(compare.changedSinceCopy());
    if (abButton_ && !abButton_->inGesture()) abButton_->value.assign(compare.currentIndex());
    if (presetsButton_) presetsButton_->text.assign(presetButtonText());
    if (fullScreenButton_ && !fullScreenButton_->inGesture())
        fullScreenButton_->value.assign(root().fullScreen.value() ? 1 : 0);
}

// --- presets -----------------------------------------------------------------------------------------

PresetManager* GenericPluginInterface::presetManager() const {
    // Returns null when no preset library is current; every caller checks for this.
    PresetLibrary* library = PresetLibrary::current();
    return library ? &library->presets() : nullptr;
}

// Builds the menu recursively, listing subfolders before presets. A preset item is checked when
// its path equals the current preset path. The path is captured by value so the command outlives
// the entry. An empty folder gets one disabled placeholder item. The folder itself is checked when
// the current path starts with its path (rfind(...,0)==0 is a prefix test): folder "P/Bass/" with
// current "P/Bass/Deep.mvp" is checked.
EditorMenuItem GenericPluginInterface::folderMenu(const PresetFolder& folder, const std::string& current) {
    EditorMenuItem menu{folder.displayName()};
    for (const auto& sub : folder.subfolders())
        menu.items.push_back(folderMenu(*sub, current));
    for (const PresetEntry& preset : folder.presets()) {
        const std::string path = preset.path;
        menu.items.push_back(EditorMenuItem::command(
            preset.name, [this, path] { loadPresetFile(path); }, !current.empty() && path == current));
        menu.items.back().presetPath = path;
    }
    if (menu.items.empty()) menu.items.push_back(EditorMenuItem::command(kNoPresetsText, {}, false, false));
    menu.checked = !folder.path().empty() && !current.empty() && current.rfind(folder.path(), 0) == 0;
    return menu;
}

// The library tree comes first, then any extra folders, each followed by a separator, then Save As
// and the Options submenu. Without a manager only a disabled placeholder heads the menu.
EditorMenuItem GenericPluginInterface::presetsMenu() {
    EditorMenuItem menu{"Presets"};
    const std::string current = model().presetPath();
    PresetManager* manager = presetManager();
    if (manager)
        menu.items = folderMenu(*manager, current).items;
    else
        menu.items.push_back(EditorMenuItem::command(kNoPresetsText, {}, false, false));
    menu.items.push_back(EditorMenuItem::separator());
    if (manager && !manager->extraFolders().empty()) {
        for (const auto& extra : manager->extraFolders())
            menu.items.push_back(folderMenu(*extra, current));
        menu.items.push_back(EditorMenuItem::separator());
    }
    menu.items.push_back(EditorMenuItem::command("Save As...", [this] { savePresetAs(); }));
    menu.items.push_back(EditorMenuItem::separator());

    EditorMenuItem options{"Options"};
    GenericPlugin::SharedSettings* shared = model().sharedSettings();
    // The command reads the shared settings again when clicked instead of using the pointer
    // captured while the menu was built.
    options.items.push_back(EditorMenuItem::command(
        "Enable MIDI Program Changes",
        [this] {
            if (GenericPlugin::SharedSettings* s = model().sharedSettings())
                s->enableMidiProgramChanges.assign(!s->enableMidiProgramChanges.value());
        },
        shared && shared->enableMidiProgramChanges.value()));
    options.items.push_back(EditorMenuItem::separator());
    options.items.push_back(EditorMenuItem::command("Save As Default", [this] { saveAsDefault(); }));
    options.items.push_back(EditorMenuItem::separator());
    options.items.push_back(EditorMenuItem::command("Open Other Preset...", [this] { openOtherPreset(); }));
    options.items.push_back(
        EditorMenuItem::command("Change Preset Folder...", [this] { changePresetFolder(); }));
    options.items.push_back(
        EditorMenuItem::command("Restore Factory Presets", [this] { restoreFactoryPresets(); }));
    options.items.push_back(EditorMenuItem::command("Refresh", [this] { refreshPresets(); }));
    menu.items.push_back(std::move(options));
    return menu;
}

EditorMenuItem GenericPluginInterface::presetButtonMenu() {
    EditorMenuItem menu{"Preset"};
    menu.items.push_back(EditorMenuItem::command("Copy", [this] { copyPresetToClipboard(); }));
    menu.items.push_back(EditorMenuItem::command("Paste", [this] { pastePresetFromClipboard(); }));
    menu.items.push_back(EditorMenuItem::command("Save", [this] { savePreset(); }));
    menu.items.push_back(EditorMenuItem::command("Save As...", [this] { savePresetAs(); }));
    return menu;
}

// Refreshing here updates the preset name at once; the undo step itself arrives later through the
// queue.
void GenericPluginInterface::afterLoad() {
    // Recorded after the load's own notifications have been handled.
    post(kRecordUndoStep);
    refreshButtons();
}

// A failed load shows the instance's error message and leaves afterLoad() unrun, so no undo step
// is recorded for it.
bool GenericPluginInterface::loadPresetFile(const std::string& path) {
    PluginPresetInstance* presets = model().presetInstance();
    if (presets == nullptr) return false;
    const ErrorResult result = presets->loadPresetFile(path);
    if (!result.ok()) {
        message(std::string(kPresetOpenFailedText) + "\n" + result.errorMessage());
        return false;
    }
    afterLoad();
    return true;
}

// Moves to the previous or next preset around the current path. If the current preset is not
// listed, Previous takes the last entry of the first group and Next takes the first entry.
// Example: with firstGroupCount() 5, Previous loads index 4; with 0, std::max makes it index 0.
bool GenericPluginInterface::stepPreset(int direction) {
    PresetManager* manager = presetManager();
    if (manager == nullptr) return false;
    const PresetManager::Direction d =
        direction < 0 ? PresetManager::Direction::Previous : PresetManager::Direction::Next;
    std::string path;
    if (const PresetEntry* entry = manager->step(model().presetPath(), d)) {
        path = entry->path;
    } else {
        // The current preset is not listed: start at the first (or last) preset of the folder tree.
        const auto all = manager->flatten();
        const int first = manager->firstGroupCount();
        if (all.empty()) return false;
        const int at = direction < 0 ? std::max(first, 1) - 1 : 0;
        path = all[size_t(at)]->path;
    }
    return loadPresetFile(path);
}

// Returns nullopt when the platform has no dialog, when the user cancels, or when the dialog gives
// an empty path.
std::optional<std::string> GenericPluginInterface::runFileDialog(bool save, const std::string& title,
                                                                 const std::string& filter,
                                                                 const std::string& extension,
                                                                 const std::string& folder) {
    std::unique_ptr<gui::OpenSaveDialog> dialog = platform().createOpenSaveDialog(save);
    if (!dialog) return std::nullopt;
    dialog->title.assign(title);
    dialog->filter.assign(filter);
    dialog->defaultExtension.assign(extension);
    dialog->initialFolder.assign(folder);
    if (!dialog->run() || dialog->filePath.value().empty()) return std::nullopt;
    return dialog->filePath.value();
}

// A failed save names the target path in the message. The bar is refreshed on success because
// saving can change the preset name and clear the asterisk.
bool GenericPluginInterface::savePresetTo(const std::string& path) {
    PluginPresetInstance* presets = model().presetInstance();
    if (presets == nullptr) return false;
    if (!presets->savePreset(PresetEntry::fromPath(path))) {
        message(std::string(kPresetSaveFailedText) + "\n" + path);
        return false;
    }
    refreshButtons();
    return true;
}

// The dialog's default extension is given without its dot (".mvp" becomes "mvp"). The start folder
// is the current preset's folder, or the manager's root when there is none. A chosen name that
// lacks the extension gets it appended: "Pad" becomes "Pad.mvp", while "Pad.MVP" is kept.
void GenericPluginInterface::savePresetAs() {
    const std::string extension = model().presetFileExtension();
    const std::string bare = extension.empty() || extension[0] != '.' ? extension : extension.substr(1);
    std::string folder = folderOf(model().presetPath());
    if (folder.empty())
        if (PresetManager* manager = presetManager()) folder = manager->path();
    const std::string filter = "Morvek Preset (*" + extension + ")|*" + extension + "|Any File (*.*)|*.*";
    std::optional<std::string> path = runFileDialog(true, "Preset", filter, bare, folder);
    if (!path) return;
    if (!endsWithIgnoringCase(*path, extension)) *path += extension;
    savePresetTo(*path);
}

// Falls back to Save As when the preset has no path or its file no longer exists. Otherwise the
// overwrite happens in the confirmation callback, which captures the path by value.
void GenericPluginInterface::savePreset() {
    const std::string path = model().presetPath();
    if (path.empty() || !FileStream::exists(path)) {
        savePresetAs();
        return;
    }
    confirm("Are you sure you want to overwrite  '" + model().presetName() + "'?",
            [this, path] { savePresetTo(path); });
}

// The path is built as library root + default preset name + extension, with no separator added
// between the parts.
void GenericPluginInterface::saveAsDefault() {
    PresetLibrary* library = PresetLibrary::current();
    if (library == nullptr) return;
    savePresetTo(library->presetRoot() + model().defaultPresetName() + model().presetFileExtension());
}

// Opens any preset file, starting in the same folder that Save As would use.
void GenericPluginInterface::openOtherPreset() {
    std::string folder = folderOf(model().presetPath());
    if (folder.empty())
        if (PresetManager* manager = presetManager()) folder = manager->path();
    std::optional<std::string> path =
        runFileDialog(false, "Preset", "Morvek Presets (*.mvp)|*.mvp|All Files (*.*)|*.*", "mvp", folder);
    if (path) loadPresetFile(*path);
}

// A cancelled or empty selection leaves the preset folder unchanged.
void GenericPluginInterface::changePresetFolder() {
    std::unique_ptr<gui::SelectFolderDialog> dialog = platform().createFolderDialog();
    if (!dialog) return;
    dialog->title.assign(kChangePresetFolderTitle);
    dialog->folder.assign(model().presetFolder());
    if (!dialog->run() || dialog->folder.value().empty()) return;
    model().setPresetFolder(dialog->folder.value());
    refreshButtons();
}

// The library is looked up inside the callback because the confirmation may finish after the menu
// is gone; a failure shows the library's own message.
void GenericPluginInterface::restoreFactoryPresets() {
    confirm(kRestoreFactoryQuestion, [this] {
        PresetLibrary* library = PresetLibrary::current();
        if (library == nullptr) return;
        std::string failure;
        if (!library->restoreFactoryPresets(failure)) message(failure);
    });
}

void GenericPluginInterface::refreshPresets() {
    if (PresetManager* manager = presetManager()) manager->rescanAll();
}

// Writes the preset parameters in the text preset format and puts the resulting bytes on the
// clipboard as text; if writing fails, the clipboard is left untouched.
void GenericPluginInterface::copyPresetToClipboard() {
    PluginPresetInstance* presets = model().presetInstance();
    if (presets == nullptr) return;
    MemoryOutputStream stream;
    if (!PresetFile::writeText(stream, presets->presetParameters(), InstancePresets::kPresetVersion, true,
                               presets))
        return;
    const std::vector<uint8_t>& bytes = stream.bytes();
    platform().writeClipboardText(std::string(bytes.begin(), bytes.end()));
}

// All plain values are saved first so a failed paste can restore them. The load runs inside one
// model change group, and an empty clipboard is treated as a failure without parsing. On success
// the model is asked for its first reset, and afterLoad() records the undo step.
void GenericPluginInterface::pastePresetFromClipboard() {
    PluginPresetInstance* presets = model().presetInstance();
    if (presets == nullptr) return;
    const std::string text = platform().readClipboardText();
    OwningMemoryInputStream stream(std::vector<uint8_t>(text.begin(), text.end()));
    // A text that fails to load leaves the instance as it was.
    std::vector<float> before;
    presets->presetParameters().getAllPlain(before);
    model().beginChangeGroup();
    ErrorResult result = text.empty() ? ErrorResult(ErrorResult::kFailure, "The clipboard holds no text.")
                                      : InstancePresets::load(*presets, stream);
    if (result.ok())
        model().requestFirstReset();
    else
        presets->presetParameters().setAllPlain(before);
    model().endChangeGroup();
    if (!result.ok()) {
        message(std::string(kPasteFailedText) + "\n" + result.errorMessage());
        return;
    }
    afterLoad();
}

// Only files ending in the preset extension, compared without regard to case, are loaded; other
// drops are ignored, as are drops after close().
void GenericPluginInterface::fileDropped(gui::Point, const std::string& path) {
    if (closed_ || !endsWithIgnoringCase(path, model().presetFileExtension())) return;
    loadPresetFile(path);
}

// --- help --------------------------------------------------------------------------------------------

EditorMenuItem GenericPluginInterface::helpMenu() {
    // Toggle commands read the shared settings again when clicked. Their checkmarks show the state
    // at the moment the menu was built.
    EditorMenuItem menu{"Help"};
    GenericPlugin::SharedSettings* shared = model().sharedSettings();
    menu.items.push_back(EditorMenuItem::command("Help Topics", [this] { openUserManual(); }));
    menu.items.push_back(EditorMenuItem::command(
        "Show Interactive Help Hints",
        [this] {
            if (GenericPlugin::SharedSettings* s = model().sharedSettings()) {
                s->showInteractiveHelp.assign(!s->showInteractiveHelp.value());
                // The UI's hint switch is kept equal to the stored setting so the change takes
                // effect at once.
                ui().showHints.assign(s->showInteractiveHelp.value());
            }
        },
        shared && shared->showInteractiveHelp.value()));
    menu.items.push_back(EditorMenuItem::separator());
    // The component-displays toggle appears only in products that set kOfferComponentDisplays;
    // product-specific items follow it.
    if (productFlags_ & kOfferComponentDisplays)
        menu.items.push_back(EditorMenuItem::command(
            componentDisplaysText(),
            [this] {
                if (GenericPlugin::SharedSettings* s = model().sharedSettings())
                    s->showComponentDisplays.assign(!s->showComponentDisplays.value());
            },
            shared && shared->showComponentDisplays.value()));
    addProductHelpItems(menu);
    menu.items.push_back(EditorMenuItem::separator());
    menu.items.push_back(EditorMenuItem::command("Morvek Web Site", [this] { openWebPage(kWebSite); }));
    menu.items.push_back(EditorMenuItem::command("Morvek Support", [this] { openWebPage(kSupportPage); }));
    menu.items.push_back(EditorMenuItem::separator());
    menu.items.push_back(EditorMenuItem::command("About", [this] { message(aboutText()); }));
    return menu;
}

// Lists the product name, the version, the build date from buildDate() and the plug-in format, one
// per line.
std::string GenericPluginInterface::aboutText() const {
    return productName() + "\nversion " + Platform::versionText() + " (64-bit)\n" + buildDate() +
           "\nCLAP plug-in format";
}

void GenericPluginInterface::openUserManual() {
    openWebPage(kManualPage);
}

void GenericPluginInterface::openWebPage(const std::string& url) {
    platform().openUrl(url);
}

// A hint is forced only when its text is not empty, so clearing the hint can never leave the
// window locked on a forced hint.
void GenericPluginInterface::showHint(const std::string& text, bool forced) {
    shownHint_ = expand(text);
    hintForced_ = forced && !text.empty();
}

// Hover hints are dropped while a forced hint is shown.
void GenericPluginInterface::hintTextChanged(const std::string& text) {
    // A message stays until it is clicked away.
    if (hintForced_) return;
    showHint(text, false);
}

// Clears the forced flag first so the empty hint replaces the message.
void GenericPluginInterface::dismissHint() {
    hintForced_ = false;
    showHint(std::string(), false);
}

// --- MIDI learn --------------------------------------------------------------------------------------

EditorMenuItem GenericPluginInterface::midiLearnMenu() {
    // The Enable MIDI command flips the receive-MIDI parameter between plain values 0 and 1, and
    // it is disabled when the model has no such parameter.
    EditorMenuItem menu{"MIDI Learn"};
    if (productFlags_ & kOfferEnableMidi) {
        AbstractPluginParameter* receive = model().receiveMidiParameter();
        const bool enabled = receive && receive->currentPlain() == 0.0f;
        menu.items.push_back(EditorMenuItem::command(
            "Enable MIDI",
            [this] {
                if (AbstractPluginParameter* p = model().receiveMidiParameter())
                    changeParameter(p->index(), kChange, p->currentPlain() == 0.0f ? 1.0f : 0.0f);
            },
            enabled, receive != nullptr));
        menu.items.push_back(EditorMenuItem::separator());
    }
    ControllerMapping* mapping = model().midiMapping();
    EditorMenuItem clear{"Clear"};
    if (mapping) {
        // Collects the target of every assigned controller, then sorts and de-duplicates them, so
        // a target driven by several controllers is listed once. Targets from kExtraTargetBase
        // upward are named "Target 1", "Target 2" and so on; a parameter target the model no
        // longer knows is skipped.
        std::vector<int32_t> targets;
        for (int c = 0; c < ControllerMapping::kControllers; ++c)
            if (const int32_t target = mapping->entry(c); target != ControllerMapping::kUnassigned)
                targets.push_back(target);
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        for (int32_t target : targets) {
            std::string name;
            if (target >= ControllerMapping::kExtraTargetBase)
                name = "Target " + std::to_string(target - ControllerMapping::kExtraTargetBase + 1);
            else if (AbstractPluginParameter* p = model().parameterAt(target))
                name = p->name();
            else
                continue;
            clear.items.push_back(EditorMenuItem::command(name, [this, target] {
                // Assigning controller -1 to a target is how this menu clears that target's
                // mapping.
                if (ControllerMapping* m = model().midiMapping()) m->assign(-1, target);
            }));
            clear.items.back().midiTarget = target;
        }
    }
    // Clear is disabled, and Clear All left out, when no listed target remains.
    const bool anyAssigned = !clear.items.empty();
    clear.enabled = anyAssigned;
    menu.items.push_back(std::move(clear));
    menu.items.push_back(EditorMenuItem::command("Revert", [this] { model().loadUserMidiMap(); }));
    menu.items.push_back(EditorMenuItem::command("Save", [this] { model().saveMidiMap(); }));
    if (anyAssigned) {
        menu.items.push_back(EditorMenuItem::separator());
        menu.items.push_back(EditorMenuItem::command("Clear All", [this] {
            if (ControllerMapping* m = model().midiMapping()) m->clearAll();
        }));
    }
    return menu;
}

// Every switch of learn mode, on or off, also drops the chosen target.
void GenericPluginInterface::setMidiLearn(bool on) {
    learning_ = on;
    learnTarget_ = -1;
}

// A target is kept only in learn mode and only for an index the model knows; anything else resets
// it to -1.
void GenericPluginInterface::setLearnTarget(int index) {
    learnTarget_ = learning_ && model().parameterAt(index) ? index : -1;
}

// The wording depends on stepped(): 0 asks for a slider or knob, any other value for any MIDI
// control.
std::string GenericPluginInterface::learnStatusText() const {
    AbstractPluginParameter* p = learnTarget_ >= 0 ? model().parameterAt(learnTarget_) : nullptr;
    if (p == nullptr) return "Click a control to activate it for MIDI Learn mode";
    if (p->stepped() == 0)
        return "Move a slider/knob on your MIDI controller to associate it to: " + p->name();
    return "Move a MIDI control to associate it to: " + p->name();
}

// Shows the mapped controller number, or "-" when there is no mapping or the parameter has no
// controller.
std::string GenericPluginInterface::controllerLabel(int index) const {
    ControllerMapping* mapping = model().midiMapping();
    const int controller = mapping ? mapping->controllerOf(index) : -1;
    return controller >= 0 ? std::to_string(controller) : std::string("-");
}

// --- size --------------------------------------------------------------------------------------------

gui::Point GenericPluginInterface::interfaceSizeOf(const GenericPlugin& model) {
    // Without settings the default is 850x524. A layout index within range uses that layout's
    // fixed size. A negative or out-of-range index falls back to the stored width and height.
    const GenericPlugin::Settings* settings = model.settings();
    if (settings == nullptr) return gui::Point(850.0f, 524.0f);
    const EditorLayoutInfo& layouts = settings->layouts();
    const int layout = settings->interfaceLayout.value();
    if (layout >= 0 && layout < layouts.layoutCount())
        return gui::Point(float(layouts.sizes[size_t(layout)].width),
                          float(layouts.sizes[size_t(layout)].height));
    return gui::Point(float(settings->interfaceWidth.value()), float(settings->interfaceHeight.value()));
}

// Steps down from the current layout, clamped into range, and returns the first one that fits.
// Example: sizes 800x500, 1000x600 and 1300x800 with a 1100x700 screen and current 2 give 1. If
// none fits the result is 0, and with no layouts the current value is returned unchanged.
int GenericPluginInterface::fittingLayout(const EditorLayoutInfo& layouts, int current, gui::Point screen) {
    if (layouts.layoutCount() == 0) return current;
    const int start = std::clamp(current, 0, layouts.layoutCount() - 1);
    for (int layout = start; layout >= 0; --layout) {
        const EditorLayoutInfo::Size& s = layouts.sizes[size_t(layout)];
        if (float(s.width) <= screen.x && float(s.height) <= screen.y) return layout;
    }
    return 0;
}

// Custom Size is checked for a negative layout and enabled only when free sizing is allowed. The
// first four layouts take names from kLayoutNames; later ones are called "Size 5", "Size 6" and so
// on.
EditorMenuItem GenericPluginInterface::sizeMenu() {
    EditorMenuItem menu{"Size"};
    GenericPlugin::Settings* settings = model().settings();
    const int current = settings ? settings->interfaceLayout.value() : 0;
    const bool free = settings && settings->layouts().freeSizing;
    menu.items.push_back(EditorMenuItem::command(
        "Custom Size", [this] { chooseLayout(GenericPlugin::Settings::kFreeSizeLayout); }, current < 0,
        free));
    const int count = settings ? settings->layouts().layoutCount() : 0;
    for (int layout = 0; layout < count; ++layout) {
        const std::string name = layout < 4 ? kLayoutNames[layout] : "Size " + std::to_string(layout + 1);
        menu.items.push_back(EditorMenuItem::command(
            name, [this, layout] { chooseLayout(layout); }, layout == current));
    }
    return menu;
}

// Free sizing is refused unless the layouts allow it, so a negative layout is never stored without
// free sizing.
void GenericPluginInterface::chooseLayout(int layout) {
    GenericPlugin::Settings* settings = model().settings();
    if (settings == nullptr) return;
    if (layout < 0 && !settings->layouts().freeSizing) return;
    settings->interfaceLayout.assign(layout);
    applyInterfaceSize();
}

// Calls from another thread re-post themselves so the resize runs on the creating thread. The new
// size is compared in whole pixels, so a sub-pixel difference causes no resize. The root is
// resized only when the listener accepts the request; otherwise a forced hint explains the
// refusal.
void GenericPluginInterface::applyInterfaceSize() {
    if (!model().onCreatingThread()) {
        post(kApplyInterfaceSize);
        return;
    }
    const gui::Point size = interfaceSizeOf(model());
    const long width = std::lround(size.x), height = std::lround(size.y);
    if (width == std::lround(root().width()) && height == std::lround(root().height())) return;
    if (listener_ && listener_->requestResize(int(width), int(height)))
        root().setSize(float(width), float(height));
    else
        showHint(kResizeRefusedText, true);
}

// Refreshing after the toggle keeps the Full Screen button in step even if no FullScreenChanged
// event is raised.
void GenericPluginInterface::toggleFullScreen() {
    root().fullScreen.assign(!root().fullScreen.value());
    refreshButtons();
}

// --- messages and menus ------------------------------------------------------------------------------

void GenericPluginInterface::message(const std::string& text) {
    // Shows an OK-only message box with no follow-up action.
    platform().messageBox(text, gui::PlatformDelegate::kMessageOk, {});
}

// The action goes to the platform with the confirmation box, and the result of messageBox is
// passed back unchanged.
bool GenericPluginInterface::confirm(const std::string& text, std::function<void()> action) {
    return platform().messageBox(text, gui::PlatformDelegate::kMessageConfirmation, std::move(action));
}

// Items that carry a MIDI target become MidiMenuItem entries; the factory's null result leaves
// every other item to the default fill. Returns true only when show() returns an item, and false
// when no popup could be created.
bool GenericPluginInterface::showMenu(const EditorMenuItem& menu, const gui::Rect& rect) {
    std::unique_ptr<gui::PopupMenu> popup = platform().createPopupMenu();
    if (!popup) return false;
    menu.fill(*popup, [](const EditorMenuItem& item) -> std::unique_ptr<gui::MenuItem> {
        if (item.midiTarget < 0) return nullptr;
        return std::make_unique<MidiMenuItem>(item.text, item.midiTarget);
    });
    return popup->show(rect) != nullptr;
}

// --- top bar -----------------------------------------------------------------------------------------

gui::Button* GenericPluginInterface::createBarButton(gui::Control& parent, const std::string&,
                                                     const std::string& text, const std::string& hint) {
    gui::Button* button = parent.create<gui::Button>();
    button->text.assign(text);
    button->hintText.assign(expand(hint));
    return button;
}

// The bar is registered with own() only when it sits on the root, so close() deletes it there.
// Buttons are placed left to right with spacers between groups. Flexible cells share spare width
// by weight, so the presets button (weight 6) grows about six times as fast as the others, up to
// 400. Click handlers capture this, which is why close() deletes the owned controls.
void GenericPluginInterface::buildTopBar(gui::Control& parent) {
    gui::ControlBar* bar = parent.create<gui::ControlBar>();
    topBar_ = bar;
    if (&parent == &root()) own(bar);
    bar->setBounds(kTopBarLeft, kTopBarTop, kTopBarWidth, kTopBarHeight);
    bar->spacing.assign(0.0f);
    bar->layout.assign(3);
    // A spacer is an empty flexible cell with weight 1; a maximum of 0 fixes its size at the
    // preferred value.
    auto spacer = [&](float preferred, float minimum, float maximum) {
        gui::FlexibleControl* cell = bar->create<gui::FlexibleControl>();
        bar->setFlexible(*cell, gui::FlexibleInfo{preferred, minimum, maximum, 1.0f});
    };
    auto flexible = [&](gui::Control* cell, float preferred, float minimum, float maximum, float weight) {
        cell->setSize(preferred, 20.0f);
        bar->setFlexible(*cell, gui::FlexibleInfo{preferred, minimum, maximum, weight});
    };
    auto fixed = [&](gui::Control* cell, float width) {
        cell->setSize(width, 20.0f);
        bar->setFixed(*cell);
    };

    spacer(0.0f, 0.0f, 8.0f);
    undoButton_ = createBarButton(*bar, "IconUndo.png", "", kUndoHint);
    flexible(undoButton_, 24.0f, 24.0f, 28.0f, 1.0f);
    redoButton_ = createBarButton(*bar, "IconRedo.png", "", kRedoHint);
    flexible(redoButton_, 24.0f, 24.0f, 28.0f, 1.0f);
    spacer(16.0f, 0.0f, 32.0f);
    abButton_ = createABButton(*bar);
    abButton_->hintText.assign(expand(kABHint));
    flexible(abButton_, 24.0f, 24.0f, 28.0f, 1.0f);
    copyButton_ = createBarButton(*bar, "", "Copy", kCopyHint);
    fixed(copyButton_, 34.0f);
    spacer(20.0f, 0.0f, 0.0f);
    previousButton_ = createBarButton(*bar, "IconPrevious.png", "", kPreviousHint);
    flexible(previousButton_, 20.0f, 20.0f, 28.0f, 1.0f);
    presetsButton_ = createBarButton(*bar, "", "", kPresetsHint);
    flexible(presetsButton_, 166.0f, 0.0f, 400.0f, 6.0f);
    nextButton_ = createBarButton(*bar, "IconNext.png", "", kNextHint);
    flexible(nextButton_, 20.0f, 20.0f, 28.0f, 1.0f);
    spacer(20.0f, 0.0f, 0.0f);
    helpButton_ = createBarButton(*bar, "", "Help", kHelpHint);
    flexible(helpButton_, 50.0f, 50.0f, 80.0f, 1.0f);
    spacer(2.0f, 0.0f, 0.0f);
    fullScreenButton_ = createBarButton(*bar, "IconFullScreen.png", "", kFullScreenHint);
    fixed(fullScreenButton_, 22.0f);

    onEvent(undoButton_->Clicked, [this] { undo(); });
    onEvent(redoButton_->Clicked, [this] { redo(); });
    onEvent(abButton_->Clicked, [this] { toggleAB(); });
    onEvent(copyButton_->Clicked, [this] { copyAB(); });
    onEvent(previousButton_->Clicked, [this] { stepPreset(-1); });
    onEvent(nextButton_->Clicked, [this] { stepPreset(1); });
    onEvent(presetsButton_->Clicked, [this] { showMenu(presetsMenu(), presetsButton_->rectInRoot()); });
    onEvent(presetsButton_->RightClicked,
            [this] { showMenu(presetButtonMenu(), presetsButton_->rectInRoot()); });
    onEvent(helpButton_->Clicked, [this] { showMenu(helpMenu(), helpButton_->rectInRoot()); });
    onEvent(fullScreenButton_->Clicked, [this] { toggleFullScreen(); });
    // Cells are laid out once all of them exist, and the refresh then fills in the preset name and
    // the buttons' states.
    bar->layoutCells();
    refreshButtons();
}

// Creates the A/B control used by buildTopBar(); buildTopBar() sets its hint afterwards.
gui::Button* GenericPluginInterface::createABButton(gui::Control& parent) {
    return parent.create<ABButton>();
}
