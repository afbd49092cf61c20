// The generic window over a real equaliser instance, on a scripted platform: top bar commands, the
// presets menu and its commands with their messages, the size rules, help hints and MIDI learn.

#include "editor/ABButton.h"
#include "editor/ComponentPresetHandler.h"
#include "editor/MidiLearnController.h"
#include "editor/VireoInterface.h"
#include "framework/ControllerMapping.h"
#include "framework/UndoHistory.h"
#include "gui/Button.h"
#include "gui/Knob.h"
#include "gui/RootControl.h"
#include "gui/UserInterface.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetParameterCollection.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using editor_test::FakePlatform;
using editor_test::Instance;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Plays the host side of the window. Each resize request is recorded as width and height and
// answered with accept. Each parameter context menu request is recorded by index and reported as
// shown.
struct Embedding : GenericPluginInterface::InterfaceListener {
    bool accept = true;
    std::vector<std::pair<int, int>> requests;
    std::vector<int> contextMenus;
    bool requestResize(int width, int height) override {
        requests.emplace_back(width, height);
        return accept;
    }
    bool showParameterContextMenu(int index, float, float) override {
        contextMenus.push_back(index);
        return true;
    }
};

// Reads a whole file as bytes. A file that cannot be opened yields an empty string, which the save
// tests compare against.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The root gets the Medium size of 850 x 524 before the window is created, so the window keeps
// that size. The host log is cleared afterwards so each test sees only the calls its own actions
// cause.
struct Window_ : ::testing::Test {
    Window_() {
        ui.root().setSize(850.0f, 524.0f);
        window = createPluginInterface(*instance.plugin, ui, &embedding);
        instance.host.calls.clear();
    }
    // The window is closed and destroyed first. The members then go in reverse order of
    // declaration, so the instance, declared first, outlives the interface and the platform the
    // window was shown on.
    ~Window_() override {
        if (window) window->close();
        window.reset();
    }
    GenericPluginInterface& w() { return *window; }
    // Index of band 0's gain parameter, which the host log in the knob test expects to be 2.
    const int gain = Instance::band(0, VireoParameters::kBandGain);

    Instance instance;
    FakePlatform platform;
    uint32_t now = 0;
    // The interface's clock reads now, which tests move by hand, so timed behaviour such as the
    // help hint delay happens only when a test advances it.
    gui::UserInterface ui{platform, [this] { return now; }};
    Embedding embedding;
    std::unique_ptr<GenericPluginInterface> window;
};

} // namespace

TEST_F(Window_, CreatesTheProductWindowWithTheTopBar) {
    // The factory returns the product's own window type, and every top bar button must exist
    // before the checks below use them.
    ASSERT_NE(dynamic_cast<VireoInterface*>(window.get()), nullptr);
    for (gui::Button* b :
         {w().undoButton(), w().redoButton(), w().abButton(), w().copyButton(), w().previousButton(),
          w().presetsButton(), w().nextButton(), w().helpButton(), w().fullScreenButton()})
        ASSERT_NE(b, nullptr);
    // The presets button shows the loaded default preset's name, and undo is inactive because
    // nothing has been changed yet.
    EXPECT_EQ(w().presetsButton()->text.value(), "Default Setting");
    EXPECT_FALSE(w().undoButton()->active.value());
    EXPECT_TRUE(w().fullScreenButton()->hintText.value().find("so Vireo 2 will fill") != std::string::npos);
    // The top bar in the design of the Medium size, its cells within it, the presets button the widest.
    gui::Control* bar = w().undoButton()->currentParent();
    // The bar spans x 300 to 846, 4 px short of the 850 px right edge, and its cells together fill
    // its 546 px width.
    EXPECT_EQ(bar->rectInRoot(), gui::Rect(300.0f, 9.0f, 846.0f, 29.0f));
    float cells = 0.0f;
    for (gui::Control* cell : bar->children())
        cells += cell->width();
    EXPECT_NEAR(cells, 546.0f, 1.0f);
    EXPECT_GT(w().presetsButton()->width(), 166.0f);
    EXPECT_FLOAT_EQ(w().copyButton()->width(), 34.0f);
    EXPECT_FLOAT_EQ(w().fullScreenButton()->width(), 22.0f);

    // The full-screen button's image, loaded again for a new backing scale.
    const gui::BitmapRef& image = w().fullScreenButton()->style().images[gui::Button::Style::kNormal];
    // At backing scale 1 the normal image has resolution 1. Setting the scale to 2 makes the
    // button load a resolution 2 image.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->resolution(), 1);
    ui.backingScale.assign(2.0f);
    EXPECT_EQ(w().fullScreenButton()->style().images[gui::Button::Style::kNormal]->resolution(), 2);
}

TEST_F(Window_, AWindowWithoutASizeTakesTheInstancesAndSmallerWindowsKeepTheBarAtTheRight) {
    // Rebuilding with a zero-sized root makes the window size the root itself, here to the
    // instance's 850 x 524 layout.
    window->close();
    window.reset();
    ui.root().setSize(0.0f, 0.0f);
    window = createPluginInterface(*instance.plugin, ui, &embedding);
    EXPECT_FLOAT_EQ(ui.root().width(), 850.0f);
    EXPECT_FLOAT_EQ(ui.root().height(), 524.0f);

    window->close();
    window.reset();
    // At the Small size of 720 x 465, the bar's right edge again sits 4 px from the window's edge,
    // at 716.
    ui.root().setSize(720.0f, 465.0f);
    window = createPluginInterface(*instance.plugin, ui, &embedding);
    const gui::Rect bar = w().undoButton()->currentParent()->rectInRoot();
    EXPECT_FLOAT_EQ(bar.right, 716.0f);
    EXPECT_FLOAT_EQ(bar.top, 9.0f);
}

TEST_F(Window_, UndoAndRedoButtonsRestoreTheValueAndTellTheHost) {
    const float before = instance.plain(gain);
    // changeParameter with kChange sets the plain value directly and makes the change undoable.
    // The presets button then marks the preset as modified with " *".
    w().changeParameter(gain, ControlChangeManager::kChange, 7.5f);
    EXPECT_NEAR(instance.plain(gain), 7.5f, 1e-4);
    EXPECT_TRUE(w().undoButton()->active.value());
    EXPECT_EQ(w().presetsButton()->text.value(), "Default Setting *");

    // The log is cleared so that the search below finds only what the undo sent.
    instance.host.calls.clear();
    w().undoButton()->clicked();
    EXPECT_NEAR(instance.plain(gain), before, 1e-4);
    EXPECT_FALSE(w().undoButton()->active.value());
    EXPECT_TRUE(w().redoButton()->active.value());
    // The host hears the restored values through the model.
    EXPECT_NE(std::find_if(instance.host.calls.begin(), instance.host.calls.end(),
                           [](const std::string& c) { return c.rfind("value", 0) == 0; }),
              instance.host.calls.end());

    // Redo puts 7.5 back and leaves nothing more to redo.
    w().redoButton()->clicked();
    EXPECT_NEAR(instance.plain(gain), 7.5f, 1e-4);
    EXPECT_FALSE(w().redoButton()->active.value());
}

TEST_F(Window_, ABAndCopyButtons) {
    const float start = instance.plain(gain);
    // A change makes the Copy button active.
    w().changeParameter(gain, ControlChangeManager::kChange, 3.0f);
    EXPECT_TRUE(w().copyButton()->active.value());
    w().abButton()->clicked(); // to B: the state copied at start
    EXPECT_EQ(w().abButton()->value.value(), 1);
    EXPECT_NEAR(instance.plain(gain), start, 1e-4);
    auto* ab = dynamic_cast<ABButton*>(w().abButton());
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->letterOpacity(2), 255);
    EXPECT_EQ(ab->letterOpacity(0), ABButton::kDimmedOpacity);
    // Clicking again returns to A, which kept the changed value of 3 dB.
    w().abButton()->clicked(); // back to A
    EXPECT_NEAR(instance.plain(gain), 3.0f, 1e-4);
    // After Copy is clicked, the button is inactive again.
    w().copyButton()->clicked();
    EXPECT_FALSE(w().copyButton()->active.value());
}

TEST_F(Window_, NextAndPreviousButtonsStepThroughThePresetList) {
    PresetManager& presets = PresetLibrary::current()->presets();
    // The expected next preset comes from the library's own step from the current path, so the
    // test does not depend on the order of the factory list.
    const PresetEntry* next = presets.step(instance.plugin->presetPath(), PresetManager::Direction::Next);
    ASSERT_NE(next, nullptr);
    const std::string nextName = next->name;
    w().nextButton()->clicked();
    EXPECT_EQ(instance.plugin->presetName(), nextName);
    EXPECT_EQ(w().presetsButton()->text.value(), nextName);
    // The load becomes an undo step once the window's queue is drained.
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), 0);
    ui.tick();
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), 1);

    // Previous from there goes back to the default preset.
    w().previousButton()->clicked();
    EXPECT_EQ(instance.plugin->presetName(), "Default Setting");
}

TEST_F(Window_, PresetsMenuListsTheFolderTreeWithChecksAndEmptyFolders) {
    const std::string root = PresetLibrary::current()->presetRoot();
    // An empty subfolder is added, and refreshPresets rereads the tree before the menu is built.
    fs::create_directories(root + "Empty");
    w().refreshPresets();
    EditorMenuItem menu = w().presetsMenu();
    // Subfolders first (sorted), then the presets, the separator, Save As, the options.
    EXPECT_EQ(menu.items[0].text, "Empty");
    EXPECT_EQ(menu.items[1].text, "Stereo");
    const EditorMenuItem* empty = menu.find("Empty");
    // An empty folder holds one disabled "(No Presets)" item, and the folder is not checked.
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->items.size(), 1u);
    EXPECT_EQ(empty->items[0].text, "(No Presets)");
    EXPECT_FALSE(empty->items[0].enabled);
    EXPECT_FALSE(empty->checked);

    // The Stereo folder holds four items. Only the loaded preset is checked, not other presets
    // such as Phone.
    const EditorMenuItem* stereo = menu.find("Stereo");
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->items.size(), 4u);
    const EditorMenuItem* current = menu.find("Default Setting");
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->checked);
    EXPECT_FALSE(menu.find("Phone")->checked);

    // The list ends with a separator, Save As, another separator and the Options submenu, whose
    // own entries are compared next.
    const Strings texts = menu.texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(Strings(texts.end() - 4, texts.end()), (Strings{"-", "Save As...", "-", "Options"}));
    EXPECT_EQ(menu.find("Options")->texts(),
              (Strings{"Enable MIDI Program Changes", "-", "Save As Default", "-", "Open Other Preset...",
                       "Change Preset Folder...", "Restore Factory Presets", "Refresh"}));

    // Choosing a preset in a folder loads it and checks the folder.
    ASSERT_TRUE(menu.choose("Stereo/Cut Low Side"));
    // Choosing by path loads the preset, and the menu built afterwards checks the folder that
    // holds it.
    EXPECT_EQ(instance.plugin->presetName(), "Cut Low Side");
    EXPECT_TRUE(w().presetsMenu().find("Stereo")->checked);

    // An empty root shows one disabled item.
    const std::string nothing = (instance.home.folder().path() / "nothing").string();
    fs::create_directories(nothing);
    // Pointing the preset folder at an empty directory leaves the menu with a single disabled
    // entry.
    instance.plugin->setPresetFolder(nothing + "/");
    menu = w().presetsMenu();
    EXPECT_EQ(menu.items.front().text, "(No Presets)");
    EXPECT_FALSE(menu.items.front().enabled);
}

TEST_F(Window_, SaveOverAnExistingPresetAsksAndSavesOnlyOnOk) {
    const std::string path = instance.plugin->presetPath();
    // The current preset file is read first so the test can tell whether Save wrote to it.
    const std::string original = fileText(path);
    ASSERT_FALSE(original.empty());
    w().changeParameter(gain, ControlChangeManager::kChange, 5.0f);

    // With the confirmation answered Cancel, Save shows the overwrite question and leaves both the
    // file and the modified flag as they were.
    platform.answerOk = false;
    ASSERT_TRUE(w().presetButtonMenu().choose("Save"));
    ASSERT_NE(platform.lastMessage(), nullptr);
    EXPECT_EQ(platform.lastMessage()->text, "Are you sure you want to overwrite  'Default Setting'?");
    EXPECT_EQ(platform.lastMessage()->flags, gui::PlatformDelegate::kMessageConfirmation);
    EXPECT_EQ(fileText(path), original);
    EXPECT_TRUE(instance.plugin->presetModified());

    // With OK, the file is rewritten, the modified flag is cleared and the " *" leaves the
    // button's text.
    platform.answerOk = true;
    w().presetButtonMenu().choose("Save");
    EXPECT_NE(fileText(path), original);
    EXPECT_FALSE(instance.plugin->presetModified());
    EXPECT_EQ(w().presetsButton()->text.value(), "Default Setting");
}

TEST_F(Window_, SaveAsAsksForAFileAndReportsAnUnwritablePath) {
    const std::string root = PresetLibrary::current()->presetRoot();
    // The path given back by the dialog has no extension. The file is written with .mvp added, and
    // its name becomes the loaded preset's name.
    platform.nextFile = root + "Mine";
    w().presetsMenu().choose("Save As...");
    ASSERT_EQ(platform.dialogs.size(), 1u);
    EXPECT_TRUE(platform.dialogs[0].save);
    EXPECT_EQ(platform.dialogs[0].title, "Preset");
    EXPECT_EQ(platform.dialogs[0].filter, "Morvek Preset (*.mvp)|*.mvp|Any File (*.*)|*.*");
    EXPECT_EQ(platform.dialogs[0].extension, "mvp");
    EXPECT_EQ(platform.dialogs[0].folder, root);
    EXPECT_TRUE(fs::is_regular_file(root + "Mine.mvp"));
    EXPECT_EQ(instance.plugin->presetName(), "Mine");

    // A path inside a folder that does not exist cannot be written. The error message ends with
    // that path, and the loaded preset name stays Mine.
    const std::string bad = root + "no such folder/x.mvp";
    platform.nextFile = bad;
    w().savePresetAs();
    ASSERT_NE(platform.lastMessage(), nullptr);
    EXPECT_EQ(platform.lastMessage()->text,
              "An error occurred while saving the preset. Please check that the preset file is writable:\n" +
                  bad);
    EXPECT_EQ(platform.lastMessage()->flags, gui::PlatformDelegate::kMessageOk);
    EXPECT_EQ(instance.plugin->presetName(), "Mine");
}

TEST_F(Window_, OpeningABadFileOrDroppingOneReportsAndKeepsTheInstance) {
    // A file whose text is not a preset is offered through the open dialog.
    const std::string junk = (instance.home.folder().path() / "junk.mvp").string();
    std::ofstream(junk) << "not a preset";
    platform.nextFile = junk;
    w().openOtherPreset();
    EXPECT_EQ(platform.dialogs.back().filter, "Morvek Presets (*.mvp)|*.mvp|All Files (*.*)|*.*");
    ASSERT_NE(platform.lastMessage(), nullptr);
    // The error message starts with a fixed sentence, and the default preset stays loaded.
    EXPECT_EQ(platform.lastMessage()->text.rfind("The preset file could not be opened.\n", 0), 0u);
    EXPECT_EQ(instance.plugin->presetName(), "Default Setting");

    // A dropped preset file loads; other files are ignored.
    const std::string phone = PresetLibrary::current()->presetRoot() + "Phone.mvp";
    // The message count is taken first so the test can show that dropping a file that is not a
    // preset adds no message.
    const size_t messages = platform.messages.size();
    ui.dropFile(gui::Point(10, 10), (instance.home.folder().path() / "song.wav").string());
    EXPECT_EQ(platform.messages.size(), messages);
    ui.dropFile(gui::Point(10, 10), phone);
    EXPECT_EQ(instance.plugin->presetName(), "Phone");
}

TEST_F(Window_, CopyAndPasteThroughTheClipboard) {
    // Copy puts the 4 dB state on the clipboard as text. After a change to -2 dB, Paste brings
    // back 4 dB and shows no message.
    w().changeParameter(gain, ControlChangeManager::kChange, 4.0f);
    w().presetButtonMenu().choose("Copy");
    EXPECT_FALSE(platform.clipboard.empty());
    w().changeParameter(gain, ControlChangeManager::kChange, -2.0f);
    w().presetButtonMenu().choose("Paste");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_NEAR(instance.plain(gain), 4.0f, 1e-4);
    // The paste becomes one undo step only on the next tick.
    const int steps = instance.plugin->undoHistory().undoCount();
    ui.tick();
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), steps + 1);

    // Clipboard text of another kind is refused. The message starts with a fixed sentence followed
    // by more detail, and the value stays at 4 dB.
    platform.clipboard = "[Something]\nElse=1\n";
    w().presetButtonMenu().choose("Paste");
    ASSERT_NE(platform.lastMessage(), nullptr);
    const std::string text = platform.lastMessage()->text;
    EXPECT_EQ(text.rfind("Could not paste from the clipboard.\n", 0), 0u);
    EXPECT_GT(text.size(), std::string("Could not paste from the clipboard.\n").size());
    EXPECT_NEAR(instance.plain(gain), 4.0f, 1e-4);
}

TEST_F(Window_, ChoosingALayoutResizesOnlyWhenTheHostAccepts) {
    // Custom Size is listed but disabled, and the current Medium size is checked.
    EXPECT_EQ(w().sizeMenu().texts(), (Strings{"Custom Size", "Small", "Medium", "Large", "Extra Large"}));
    EXPECT_FALSE(w().sizeMenu().find("Custom Size")->enabled);
    EXPECT_TRUE(w().sizeMenu().find("Medium")->checked);

    // When the host refuses, the window asks for Large's 1000 x 616 once, keeps 850 x 524, and
    // shows the refusal as a forced hint.
    embedding.accept = false;
    ASSERT_TRUE(w().sizeMenu().choose("Large"));
    ASSERT_EQ(embedding.requests.size(), 1u);
    EXPECT_EQ(embedding.requests[0], std::make_pair(1000, 616));
    EXPECT_FLOAT_EQ(ui.root().width(), 850.0f);
    EXPECT_FLOAT_EQ(ui.root().height(), 524.0f);
    EXPECT_EQ(w().shownHint(), GenericPluginInterface::kResizeRefusedText);
    EXPECT_TRUE(w().shownHintForced());
    // The message stays while the pointer moves over controls, until it is clicked away.
    w().hintTextChanged("something else");
    // A new hover text does not replace a forced hint; only dismissHint clears it.
    EXPECT_EQ(w().shownHint(), GenericPluginInterface::kResizeRefusedText);
    w().dismissHint();
    EXPECT_EQ(w().shownHint(), "");

    // When the host accepts, choosing Small resizes the root at once to 720 x 465.
    embedding.accept = true;
    w().sizeMenu().choose("Small");
    EXPECT_FLOAT_EQ(ui.root().width(), 720.0f);
    EXPECT_FLOAT_EQ(ui.root().height(), 465.0f);

    // Asked on another thread, the size is applied on the window's next tick.
    instance.plugin->settings()->interfaceLayout.assign(1);
    // Layout 1 is Medium, 850 px wide. The width is checked both before and after the tick to show
    // when the change lands.
    std::thread([&] { w().applyInterfaceSize(); }).join();
    EXPECT_FLOAT_EQ(ui.root().width(), 720.0f);
    ui.tick();
    EXPECT_FLOAT_EQ(ui.root().width(), 850.0f);
}

TEST_F(Window_, TheSizeCheckerFitsTheWindowIntoTheScreen) {
    EditorLayoutInfo layouts = VireoPlugin::editorLayoutInfo();
    // In these cases, layouts step down until one fits and never go above the one passed. Extra
    // Large (3) on 1100 x 700 falls to Large (2), Medium (1) stays on 1920 x 1080, and a 500 x 400
    // screen, too small for all, still gets 0.
    EXPECT_EQ(GenericPluginInterface::fittingLayout(layouts, 3, gui::Point(1100, 700)), 2);
    EXPECT_EQ(GenericPluginInterface::fittingLayout(layouts, 1, gui::Point(1920, 1080)), 1);
    EXPECT_EQ(GenericPluginInterface::fittingLayout(layouts, 3, gui::Point(500, 400)), 0);

    // On an 800 x 600 screen, firing the size checker's interval at least once moves the setting
    // to Small and resizes the root to 720 px.
    platform.screen = gui::Point(800, 600);
    EXPECT_GE(platform.fire(GenericPluginInterface::SizeChecker::kIntervalMs), 1);
    EXPECT_EQ(instance.plugin->settings()->interfaceLayout.value(), 0);
    EXPECT_FLOAT_EQ(ui.root().width(), 720.0f);
}

TEST_F(Window_, HelpHintAppearsAfterTheDelayWithTheControlsText) {
    // The pointer rests on the middle of the Undo button; no hint is shown yet.
    const gui::Rect r = w().undoButton()->rectInRoot();
    ui.root().mouseMove(gui::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0);
    EXPECT_EQ(w().shownHint(), "");
    // Both the interface clock and the platform's timers must move by 1500 ms for the hint to
    // appear. It appears as an ordinary hint, not a forced one.
    now += 1500;
    platform.fire(1500);
    EXPECT_EQ(w().shownHint().rfind("The Undo button undoes the last change you made to the plug-in", 0), 0u);
    EXPECT_FALSE(w().shownHintForced());
}

TEST_F(Window_, HelpMenuAndTheWelcomeHint) {
    EXPECT_EQ(w().helpMenu().texts(),
              (Strings{"Help Topics", "Show Interactive Help Hints", "-", "Show EQ Parameter Display",
                       "Show Frequency On Hover", "Auto-Adjust Display Range", "-", "Morvek Web Site",
                       "Morvek Support", "-", "About"}));
    EXPECT_TRUE(w().helpMenu().find("Show Interactive Help Hints")->checked);
    // Turning hints off is stored in the shared settings and also switches off the interface's
    // showHints.
    w().helpMenu().choose("Show Interactive Help Hints");
    EXPECT_FALSE(instance.plugin->sharedSettings()->showInteractiveHelp.value());
    EXPECT_FALSE(ui.showHints.value());
    // About shows a message whose text starts with the product name and version and also names the
    // build's bitness and plug-in format.
    w().helpMenu().choose("About");
    ASSERT_NE(platform.lastMessage(), nullptr);
    const std::string about = platform.lastMessage()->text;
    EXPECT_EQ(about.rfind("Vireo 2\nversion ", 0), 0u);
    EXPECT_NE(about.find("(64-bit)"), std::string::npos);
    EXPECT_NE(about.find("CLAP plug-in format"), std::string::npos);
    // Help Topics opens exactly one URL through the platform.
    w().helpMenu().choose("Help Topics");
    EXPECT_EQ(platform.urls.size(), 1u);

    // The welcome hint once, when the setting asks for it.
    window->close();
    // The window is rebuilt after the welcome setting is set, because the welcome hint is shown
    // when a window is created. Showing it clears the setting, so the hint appears only once.
    window.reset();
    instance.plugin->sharedSettings()->showWelcomeHint.assign(true);
    window = createPluginInterface(*instance.plugin, ui, &embedding);
    EXPECT_EQ(w().shownHint().rfind("Welcome to Morvek Vireo 2! This help hint window", 0), 0u);
    EXPECT_TRUE(w().shownHintForced());
    EXPECT_FALSE(instance.plugin->sharedSettings()->showWelcomeHint.value());
}

TEST_F(Window_, MidiLearnAssignsTheNextControllerToTheTarget) {
    ControllerMapping* mapping = instance.plugin->midiMapping();
    ASSERT_NE(mapping, nullptr);
    // The mapping is emptied so that earlier assignments cannot satisfy the checks.
    mapping->clearAll();
    w().setMidiLearn(true);
    // Without a target, learn mode asks for a click. The status text for a target differs between
    // the gain and the band state parameters, and gain's label shows "-" while it has no
    // controller.
    EXPECT_EQ(w().learnStatusText(), "Click a control to activate it for MIDI Learn mode");
    w().setLearnTarget(gain);
    EXPECT_EQ(w().learnStatusText(), "Move a slider/knob on your MIDI controller to associate it to: " +
                                         instance.plugin->parameterAt(gain)->name());
    EXPECT_EQ(w().controllerLabel(gain), "-");
    const int state = Instance::band(0, VireoParameters::kBandState);
    w().setLearnTarget(state);
    EXPECT_EQ(w().learnStatusText(),
              "Move a MIDI control to associate it to: " + instance.plugin->parameterAt(state)->name());
    w().setLearnTarget(gain);
    // A notice carrying -1 maps nothing. A notice carrying 20 assigns controller 20 to the current
    // target, and the target's label follows.
    w().pluginNotification(GenericPlugin::kProcessorNotice, -1); // a block without a controller
    EXPECT_EQ(mapping->controllerOf(gain), -1);
    w().pluginNotification(GenericPlugin::kProcessorNotice, 20);
    EXPECT_EQ(mapping->entry(20), gain);
    EXPECT_EQ(w().controllerLabel(gain), "20");

    // The learn menu reaches the Clear entries by parameter name. Clearing gain's entry frees
    // controller 20, and Clear is then disabled.
    const EditorMenuItem menu = w().midiLearnMenu();
    EXPECT_EQ(menu.texts(), (Strings{"Enable MIDI", "-", "Clear", "Revert", "Save", "-", "Clear All"}));
    EXPECT_TRUE(menu.find("Enable MIDI")->checked);
    const std::string name = instance.plugin->parameterAt(gain)->name();
    ASSERT_TRUE(menu.choose("Clear/" + name));
    EXPECT_EQ(mapping->entry(20), -1);
    EXPECT_FALSE(w().midiLearnMenu().find("Clear")->enabled);

    // Choosing Enable MIDI sets the receive MIDI parameter to 1.
    w().midiLearnMenu().choose("Enable MIDI");
    EXPECT_EQ(instance.plugin->receiveMidiParameter()->currentPlain(), 1.0f);

    // With learn mode off, a controller notice assigns nothing.
    w().setMidiLearn(false);
    w().pluginNotification(GenericPlugin::kProcessorNotice, 21);
    EXPECT_EQ(mapping->entry(21), -1);
}

TEST_F(Window_, ClickingABoundControlInLearnModeMakesItTheTargetAndItsLabelShowsTheController) {
    auto& vireo = dynamic_cast<VireoInterface&>(w());
    instance.plugin->midiMapping()->clearAll();
    // A knob is created in the window's body and bound to gain. Binding copies the parameter's
    // help text into the knob's hint.
    gui::Knob* knob = vireo.body().create<gui::Knob>();
    knob->setBounds(100.0f, 200.0f, 40.0f, 40.0f);
    w().bindControl(*knob, gain);
    EXPECT_EQ(knob->hintText.value(), instance.plugin->parameterAt(gain)->helpText());

    w().setMidiLearn(true);
    AbstractMidiLearnController* learn = vireo.midiLearnController();
    ASSERT_NE(learn, nullptr);
    // The product's own bound controls carry labels too; the band gain's comes first (lowest index).
    ASSERT_FALSE(learn->labelTexts().empty());
    EXPECT_EQ(learn->labelTexts().front(), "-");
    EXPECT_EQ(learn->statusText(), "Click a control to activate it for MIDI Learn mode");
    // A click in the middle of the knob while learn mode is on makes gain the target.
    ui.root().mousePress(gui::Control::kLeftButton, gui::Point(120, 220), gui::Control::kLeftButtonDown);
    ui.root().mouseRelease(gui::Control::kLeftButton, gui::Point(120, 220), 0);
    EXPECT_EQ(w().learnTarget(), gain);
    EXPECT_EQ(learn->statusText().rfind("Move a slider/knob on your MIDI controller to associate it to: ", 0),
              0u);

    // Controller 74 then maps to gain, and the first label shows it.
    w().pluginNotification(GenericPlugin::kProcessorNotice, 74);
    EXPECT_EQ(instance.plugin->midiMapping()->entry(74), gain);
    EXPECT_EQ(learn->labelTexts().front(), "74");

    // A click where no control can be learned clears the target; Close ends learn mode.
    ui.root().mousePress(gui::Control::kLeftButton, gui::Point(600, 300), gui::Control::kLeftButtonDown);
    ui.root().mouseRelease(gui::Control::kLeftButton, gui::Point(600, 300), 0);
    EXPECT_EQ(w().learnTarget(), -1);
    // Closing takes effect on the tick: learn mode ends and the controller is removed.
    learn->closeButton()->clicked();
    ui.tick();
    EXPECT_FALSE(w().midiLearnActive());
    EXPECT_EQ(vireo.midiLearnController(), nullptr);
}

TEST_F(Window_, BoundKnobGesturesAndTypedValuesEditTheParameter) {
    auto& vireo = dynamic_cast<VireoInterface&>(w());
    gui::Knob* knob = vireo.body().create<gui::Knob>();
    knob->setBounds(100.0f, 200.0f, 40.0f, 40.0f);
    w().bindControl(*knob, gain);
    // The log is cleared so that about() shows only the calls caused by the gesture.
    instance.host.calls.clear();
    // A value set inside a gesture reaches the parameter's maximum, and the host hears begin,
    // value and end for index 2, in that order.
    knob->setValueInGesture(knob->maximum.value());
    EXPECT_NEAR(instance.plain(gain), instance.plugin->parameterAt(gain)->maxPlain(), 1e-3);
    EXPECT_EQ(instance.host.about(gain), (Strings{"begin 2", "value 2", "end 2"}));
    // The model's changes move the knob.
    instance.plugin->parameterAt(gain)->setPlain(0.0f, 0);
    // Setting the model's plain value to 0 moves the knob to half its maximum.
    EXPECT_EQ(knob->value.value(), knob->maximum.value() / 2);

    // The value display shows gain on its first line, formatted by the parameter. Typing 6 in that
    // line's text field sets 6 dB and records one undo step.
    w().setDisplayedParameters({gain});
    ParameterValueDisplay* display = w().valueDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->parameterOfLine(0), gain);
    EXPECT_EQ(display->line(0), instance.plugin->parameterAt(gain)->formatText(0.0f));
    const int steps = instance.plugin->undoHistory().undoCount();
    ASSERT_TRUE(display->editLine(0));
    auto* field = dynamic_cast<editor_test::FakeTextEditor*>(display->textField());
    ASSERT_NE(field, nullptr);
    field->type("6");
    EXPECT_NEAR(instance.plain(gain), 6.0f, 1e-4);
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), steps + 1);
    EXPECT_EQ(display->line(0), instance.plugin->parameterAt(gain)->formatText(6.0f));
    EXPECT_FALSE(display->editLine(3)); // an empty line

    // A single press on the display goes to the control under it.
    gui::Button* under = vireo.body().create<gui::Button>();
    // A button is placed under the display's top left corner, and the display is made fully opaque
    // so that it is the hit child at the pressed point.
    const gui::Rect shown = display->rectInRoot();
    under->setBounds(shown.left, shown.top, 100.0f, 20.0f);
    display->opacity.assign(255);
    int clicks = 0;
    under->Clicked.addFunction([&clicks](void*) { ++clicks; });
    const gui::Point onLine(shown.left + 20.0f, shown.top + 6.0f);
    ASSERT_EQ(ui.root().hitChild(onLine), display);
    // A single press passes through the display: the button underneath is pressed, and the release
    // clicks it once.
    ui.root().mousePress(gui::Control::kLeftButton, onLine, gui::Control::kLeftButtonDown);
    EXPECT_TRUE(under->isPressed());
    ui.root().mouseRelease(gui::Control::kLeftButton, onLine, 0);
    EXPECT_EQ(clicks, 1);
    // The second press of a double click opens the line's text field.
    ui.root().mousePress(gui::Control::kLeftButton, onLine,
                         gui::Control::kLeftButtonDown | gui::Control::kDoubleClick);
    ui.root().mouseRelease(gui::Control::kLeftButton, onLine, 0);
    ASSERT_NE(display->textField(), nullptr);
    EXPECT_TRUE(display->textField()->isOpen());
    // The reopened field edits the same line, and -1.5 is applied at once.
    field->type("-1.5");
    EXPECT_NEAR(instance.plain(gain), -1.5f, 1e-4);

    // A right click on a bound control offers the host's menu of its parameter.
    knob->rightClicked();
    EXPECT_EQ(embedding.contextMenus, (std::vector<int>{gain}));
    // After unbinding, a right click asks the host for nothing, so only the one earlier request
    // stays recorded.
    w().unbindControl(*knob);
    knob->rightClicked();
    EXPECT_EQ(embedding.contextMenus.size(), 1u);
}

TEST_F(Window_, TheButtonsOpenTheirMenusAsToolkitMenus) {
    // The fake platform picks the menu item by its path. The chosen item must be a preset menu
    // item, and choosing it loads the preset.
    platform.menuChoice = "Stereo/Cut Low Side";
    w().presetsButton()->clicked();
    EXPECT_EQ(platform.menusShown, 1);
    ASSERT_NE(platform.chosenType, nullptr);
    EXPECT_EQ(*platform.chosenType, typeid(PresetMenuItem));
    EXPECT_EQ(instance.plugin->presetName(), "Cut Low Side");

    // A right click on the presets button shows the short menu of clipboard and save commands.
    w().presetsButton()->rightClicked();
    EXPECT_EQ(platform.lastMenuTexts, (Strings{"Copy", "Paste", "Save", "Save As..."}));
    w().helpButton()->clicked();
    EXPECT_EQ(platform.lastMenuTexts.front(), "Help Topics");

    // The size button and the MIDI learn button are reached through the product window; the learn
    // button toggles learn mode on and off.
    auto& vireo = dynamic_cast<VireoInterface&>(w());
    ASSERT_NE(vireo.sizeButton(), nullptr);
    platform.menuChoice = "Small";
    vireo.sizeButton()->clicked();
    EXPECT_FLOAT_EQ(ui.root().width(), 720.0f);
    vireo.midiLearnButton()->clicked();
    EXPECT_TRUE(w().midiLearnActive());
    vireo.midiLearnButton()->clicked();
    EXPECT_FALSE(w().midiLearnActive());

    // The full-screen button puts the root into full screen, and clearing that state from outside
    // resets the button's value.
    w().fullScreenButton()->clicked();
    EXPECT_TRUE(ui.root().fullScreen.value());
    ui.root().fullScreen.assign(false); // Escape, through the platform
    EXPECT_EQ(w().fullScreenButton()->value.value(), 0);
}

TEST_F(Window_, PresetOptionsCommands) {
    PresetLibrary* library = PresetLibrary::current();
    const std::string root = library->presetRoot();

    // Enabling MIDI program changes is stored in the shared settings and shown checked in the
    // menu.
    w().presetsMenu().choose("Options/Enable MIDI Program Changes");
    EXPECT_TRUE(instance.plugin->sharedSettings()->enableMidiProgramChanges.value());
    EXPECT_TRUE(w().presetsMenu().find("Options/Enable MIDI Program Changes")->checked);

    // Restore asks first; Cancel leaves a changed factory preset alone, OK puts it back.
    std::ofstream(root + "Phone.mvp", std::ios::trunc) << "changed";
    // A factory preset file has been overwritten with other text so that the effect of a restore
    // can be seen.
    platform.answerOk = false;
    w().presetsMenu().choose("Options/Restore Factory Presets");
    EXPECT_EQ(platform.lastMessage()->text, GenericPluginInterface::kRestoreFactoryQuestion);
    EXPECT_EQ(platform.lastMessage()->flags, gui::PlatformDelegate::kMessageConfirmation);
    EXPECT_EQ(fileText(root + "Phone.mvp"), "changed");
    platform.answerOk = true;
    w().presetsMenu().choose("Options/Restore Factory Presets");
    EXPECT_NE(fileText(root + "Phone.mvp"), "changed");

    // Save As Default writes the default preset of the library.
    w().changeParameter(gain, ControlChangeManager::kChange, 2.5f);
    // After a change, Save As Default rewrites the library's default preset file.
    const std::string before = fileText(root + "Default Setting.mvp");
    w().presetsMenu().choose("Options/Save As Default");
    EXPECT_NE(fileText(root + "Default Setting.mvp"), before);

    // Change Preset Folder: the chosen folder becomes the setting and the list follows.
    const std::string other = (instance.home.folder().path() / "Other Presets").string() + "/";
    // A new folder with one preset in a subfolder is chosen through the folder dialog. It becomes
    // the preset folder, trailing slash included, and the menu then lists Sub/x.
    fs::create_directories(other + "Sub");
    std::ofstream(other + "Sub/x.mvp") << "";
    platform.nextFolder = other;
    w().presetsMenu().choose("Options/Change Preset Folder...");
    EXPECT_EQ(platform.dialogs.back().title, "Select a folder to store your presets");
    EXPECT_EQ(instance.plugin->presetFolder(), other);
    EXPECT_NE(w().presetsMenu().find("Sub/x"), nullptr);
}

TEST_F(Window_, EditingAnAnalyserSettingMakesItTheDefaultForNewInstances) {
    // The defaults file is removed first, so the check below sees only what the change writes.
    const std::string defaults = PresetLibrary::current()->interfaceDefaultsPath();
    std::error_code ignored;
    fs::remove(defaults, ignored);
    const int resolution = VireoParameters::kAnalyzerResolution;
    AbstractPluginParameter* p = instance.plugin->parameterAt(resolution);
    // Changing the analyser resolution to its maximum writes the interface defaults file.
    w().changeParameter(resolution, ControlChangeManager::kChange, p->maxPlain());
    EXPECT_TRUE(fs::is_regular_file(defaults));
    fs::remove(defaults, ignored); // later instances start from the built-in defaults again
}

TEST_F(Window_, ComponentPresetsOfOneBandLoadSaveAndRecordAnUndoStep) {
    // The component: band 1's seven parameters.
    PresetParameterCollection band(instance.plugin.get(), "Band", instance.plugin->signature);
    // The collection gathers the kParametersPerBand parameters of the band at index 0 under the
    // name "Band".
    for (int p = 0; p < VireoParameters::kParametersPerBand; ++p)
        band.add(instance.plugin->parameterAt(Instance::band(0, VireoParameters::BandParameter(p))));
    const std::string folder = (instance.home.folder().path() / "Bands").string();
    fs::create_directories(folder);
    // Component presets live in their own folder with the .mvb extension, and the handler starts
    // with an empty list.
    PresetManager manager(folder, ".mvb");
    ComponentPresetHandler handler(w(), band, &manager, "Band Preset");
    EXPECT_EQ(handler.menu().texts(), (Strings{"(No Presets)", "-", "Save As..."}));

    w().changeParameter(gain, ControlChangeManager::kChange, 9.0f);
    // Saving as Loud adds the extension, and the menu then lists the new preset.
    platform.nextFile = folder + "/Loud";
    handler.menu().choose("Save As...");
    EXPECT_EQ(platform.dialogs.back().filter, "Band Preset (*.mvb)|*.mvb|All Files (*.*)|*.*");
    EXPECT_EQ(handler.menu().texts(), (Strings{"Loud", "-", "Save As..."}));

    // Loading Loud after a change to -3 dB brings back 9 dB and records an undo step on the next
    // tick.
    w().changeParameter(gain, ControlChangeManager::kChange, -3.0f);
    const int steps = instance.plugin->undoHistory().undoCount();
    ASSERT_TRUE(handler.menu().choose("Loud"));
    EXPECT_NEAR(instance.plain(gain), 9.0f, 1e-4);
    ui.tick();
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), steps + 1);

    // A file that is not a preset fails to load, shows the open error, and leaves gain at 9 dB.
    const std::string junk = folder + "/junk.mvb";
    std::ofstream(junk) << "junk";
    EXPECT_FALSE(handler.load(junk));
    EXPECT_EQ(platform.lastMessage()->text.rfind("The preset file could not be opened.\n", 0), 0u);
    EXPECT_NEAR(instance.plain(gain), 9.0f, 1e-4);
}
