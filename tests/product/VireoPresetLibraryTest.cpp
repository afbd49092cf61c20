// The equaliser's preset library inside a running instance: factory presets installed at the first
// start, the default preset at instance start, program changes.

#include "base/Platform.h"
#include "framework/GenericPluginSettings.h"
#include "presets/PresetLibrary.h"
#include "product/SettingsFileStore.h"
#include "product/VireoPlugin.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct VireoPresetLibrary_ : ::testing::Test {
    // The expected preset root under the scratch documents folder. It ends in a slash so that file
    // names can be appended directly.
    std::string root() const { return home.documents() + "/Morvek/Presets/Vireo 2/"; }
    vireo_test::ScratchHome home;
};

} // namespace

TEST_F(VireoPresetLibrary_, AFirstStartInstallsTheFactoryPresetsAndLoadsTheDefault) {
    auto plugin = VireoPlugin::create();
    PresetLibrary* library = PresetLibrary::current();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->presetRoot(), root());
    // A first start installs 27 presets, counted across all folders after flattening.
    EXPECT_EQ(library->presets().flatten().size(), 27u);
    EXPECT_TRUE(fs::is_regular_file(root() + "Stereo/Cut Low Side.mvp"));
    EXPECT_EQ(plugin->presetName(), "Default Setting");
    EXPECT_EQ(plugin->presetPath(), root() + "Default Setting.mvp");
    EXPECT_FALSE(plugin->presetModified());
    // The default preset's only difference from the built-in values: no side-chain spectrum.
    EXPECT_EQ(plugin->parameterAt(VireoParameters::kAnalyzerShowSideChain)->currentPlain(), 0.0f);
}

namespace {

// The flattened position of a preset by name.
int positionOf(const std::string& name) {
    // Linear scan of the flattened list that returns the index of the first preset with the given
    // name, or −1. programChange uses this same position.
    const auto all = PresetLibrary::current()->presets().flatten();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->name == name) return int(i);
    return -1;
}

float plainOf(VireoPlugin& p, int index) {
    return p.parameterAt(index)->currentPlain();
}

} // namespace

TEST_F(VireoPresetLibrary_, ProgramChangesLoadByPositionOnlyWhileEnabled) {
    auto plugin = VireoPlugin::create();
    const int phone = positionOf("Phone");
    ASSERT_GE(phone, 0);

    // MIDI program changes are disabled in the shared settings by default, so this call leaves the
    // default preset loaded.
    plugin->programChange(0, phone); // off by default
    EXPECT_EQ(plugin->presetName(), "Default Setting");

    plugin->sharedSettings()->enableMidiProgramChanges.assign(true);
    plugin->programChange(0, phone);
    EXPECT_EQ(plugin->presetName(), "Phone");
    // Band 2's state of 1 shows that the Phone preset's values were applied, not just its name.
    EXPECT_EQ(plainOf(*plugin, VireoParameters::bandParameterIndex(2, VireoParameters::kBandState)), 1.0f);
    // The position is 1 × 128 + 0 = 128, which lies beyond the 27 installed presets, so the call
    // is ignored.
    plugin->programChange(1, 0); // position 128: beyond the list, nothing happens
    EXPECT_EQ(plugin->presetName(), "Phone");

    // From another thread (the audio thread) the load is carried to the creating thread.
    const int vocal = positionOf("Vocal");
    // The thread is joined before the check, so the call has returned, yet nothing loads until
    // this thread delivers its queued events.
    std::thread([&] { plugin->programChange(0, vocal); }).join();
    EXPECT_EQ(plugin->presetName(), "Phone");
    Platform::deliverQueuedEvents();
    EXPECT_EQ(plugin->presetName(), "Vocal");
}

TEST_F(VireoPresetLibrary_, LoadingKeepsTheAnalyserSettingsButTheDefaultPresetSetsThem) {
    auto plugin = VireoPlugin::create();
    PluginPresetInstance& presets = *plugin->presetInstance();
    AbstractPluginParameter& resolution = *plugin->parameterAt(VireoParameters::kAnalyzerResolution);
    resolution.setPlain(3.0f, 0);                                          // Maximum
    // The file holds "High" for the analyser resolution, but loading keeps the value of 3 set just
    // above.
    ASSERT_TRUE(presets.loadPresetFile(root() + "Flat 5 Bands.mvp").ok()); // holds "High"
    EXPECT_EQ(resolution.currentPlain(), 3.0f);
    EXPECT_EQ(plainOf(*plugin, VireoParameters::bandParameterIndex(1, VireoParameters::kBandState)), 1.0f);
    // A successful load clears the modified flag even though the analyser value differs from the
    // file.
    EXPECT_FALSE(plugin->presetModified());

    // A failed load reports the error and keeps the current preset.
    const ErrorResult missing = presets.loadPresetFile(root() + "Missing.mvp");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(plugin->presetName(), "Flat 5 Bands");

    // The interface-settings defaults file wins over the default preset at the next instance start.
    ASSERT_TRUE(presets.storeInterfaceDefault(VireoParameters::kAnalyzerResolution));
    auto second = VireoPlugin::create();
    EXPECT_EQ(plainOf(*second, VireoParameters::kAnalyzerResolution), 3.0f);
    EXPECT_EQ(plainOf(*second, VireoParameters::kAnalyzerShowSideChain), 0.0f); // from the default preset
}

TEST_F(VireoPresetLibrary_, SavingWritesRescansAndNamesTheCurrentPreset) {
    auto plugin = VireoPlugin::create();
    PluginPresetInstance& presets = *plugin->presetInstance();
    // Changing any parameter after the default preset was loaded marks it as modified.
    plugin->parameterAt(VireoParameters::kOutputLevel)->setPlain(0.25f, 0);
    EXPECT_TRUE(plugin->presetModified());
    const std::string path = root() + "Mine/Loud.mvp";
    EXPECT_FALSE(presets.savePreset(PresetEntry::fromPath(path))); // the folder does not exist
    std::filesystem::create_directories(root() + "Mine");
    ASSERT_TRUE(presets.savePreset(PresetEntry::fromPath(path)));
    // The preset name is taken from the file name without its extension.
    EXPECT_EQ(plugin->presetName(), "Loud");
    EXPECT_EQ(plugin->presetPath(), path);
    EXPECT_FALSE(plugin->presetModified());
    // The saved file can be found in the library at once, which shows the list was rescanned.
    ASSERT_NE(PresetLibrary::current()->presets().findByPath(path), nullptr);

    // Renaming takes the path of the first preset of that name, or none.
    EXPECT_FALSE(presets.renameCurrentPreset("Loud", IPresetInstance::kRestoredName));
    // The factory preset named Vocal gives the current preset its path.
    EXPECT_TRUE(presets.renameCurrentPreset("Vocal", IPresetInstance::kRestoredName));
    EXPECT_EQ(plugin->presetPath(), root() + "Vocal.mvp");
    // A name that matches no preset still succeeds but leaves an empty path.
    EXPECT_TRUE(presets.renameCurrentPreset("Nothing Like It", IPresetInstance::kLoadedName));
    EXPECT_EQ(plugin->presetPath(), "");

    // A separate instance loads the saved file to show that the output level was written to it.
    auto other = VireoPlugin::create();
    ASSERT_TRUE(other->presetInstance()->loadPresetFile(path).ok());
    EXPECT_EQ(plainOf(*other, VireoParameters::kOutputLevel), 0.25f);
}

TEST_F(VireoPresetLibrary_, ChangingThePresetFolderMovesTheList) {
    auto plugin = VireoPlugin::create();
    const vireo_test::ScratchFolder other;
    std::filesystem::create_directories(other / "Sub");
    { std::ofstream(other / "Sub/Own.mvp") << "x"; }
    // A trailing slash is added so that the new folder takes the same form as the preset root.
    plugin->setPresetFolder(other.path().string() + "/");
    const auto all = PresetLibrary::current()->presets().flatten();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name, "Own");
}

namespace {

// Records adapter stateChanged calls, which reach the host side, and kPresetChanged listener
// notices, which reach the editor side. All other callbacks are ignored.
struct NoticeLog : GenericPlugin::Adapter, GenericPlugin::Listener {
    std::vector<int> states;
    std::vector<int> notices;
    void stateChanged(int what) override { states.push_back(what); }
    void pluginNotification(int32_t code, int32_t) override {
        if (code == GenericPlugin::kPresetChanged) notices.push_back(code);
    }
    void parameterValueToHost(int, float) override {}
    void midiMappingChanged() override {}
    void gestureEnd(int) override {}
    void latencyChanged() override {}
    void midiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parametersChanged(int) override {}
    void collectAnalysis() override {}
    void processorRequest(int, int) override {}
    void gestureBegin(int) override {}
    void pushParameterValue(int, float) noexcept override {}
};

} // namespace

TEST_F(VireoPresetLibrary_, TheHostAndTheEditorHearOfLoadsSavesAndRenamesThatSucceed) {
    auto plugin = VireoPlugin::create();
    NoticeLog log;
    plugin->setAdapter(&log);
    plugin->setListener(&log);
    PluginPresetInstance& presets = *plugin->presetInstance();

    EXPECT_FALSE(presets.loadPresetFile(root() + "Missing.mvp").ok());
    // A failed load must produce neither a state change nor a notice.
    EXPECT_TRUE(log.states.empty() && log.notices.empty());
    ASSERT_TRUE(presets.loadPresetFile(root() + "Vocal.mvp").ok());
    // A successful load reports one state change with the value 0 and one preset notice.
    EXPECT_EQ(log.states, std::vector<int>{0});
    EXPECT_EQ(log.notices.size(), 1u);

    // A restored-state rename sends a notice but no state change; a loaded-name rename sends both.
    presets.renameCurrentPreset("Restored", IPresetInstance::kRestoredName); // a restored state: editor only
    EXPECT_EQ(log.states.size(), 1u);
    EXPECT_EQ(log.notices.size(), 2u);
    presets.renameCurrentPreset("Pasted", IPresetInstance::kLoadedName);
    EXPECT_EQ(log.states.size(), 2u);
    EXPECT_EQ(log.notices.size(), 3u);

    // Both pointers are cleared because `log` is declared after `plugin` and so is destroyed
    // first.
    plugin->setListener(nullptr);
    plugin->setAdapter(nullptr);
}

TEST_F(VireoPresetLibrary_, TheFirstVersionsFolderFollowsTheTreeAndARestartDoesNotReinstall) {
    const vireo_test::ScratchFolder old;
    { std::ofstream(old / "Classic.mvp") << "x"; }
    {
        // A version 1.0 settings key that points at an old preset folder is written before any
        // instance starts. The block closes the store before create() runs.
        SettingsFileStore store(SettingsFileStore::defaultPath());
        ASSERT_TRUE(store.writeKey("Software\\Morvek\\Vireo\\1.0",
                                   {{"PresetFolder", SettingsStore::Value::ofText(old.path().string())}}));
    }
    {
        auto plugin = VireoPlugin::create();
        PresetManager& presets = PresetLibrary::current()->presets();
        const auto all = presets.flatten();
        // The list holds 28 presets: the 27 factory ones plus Classic from the old folder, which
        // comes last. firstGroupCount covers only the factory group.
        ASSERT_EQ(all.size(), 28u);
        EXPECT_EQ(all.back()->name, "Classic");
        EXPECT_EQ(presets.firstGroupCount(), 27);
        EXPECT_EQ(presets.extraFolders()[0]->displayName(), "V1 Preset Folder");
        // A first start also creates a component-preset manager for Spectrum and its folder under
        // the data directory.
        EXPECT_NE(PresetLibrary::current()->componentManager("Spectrum"), nullptr);
        EXPECT_TRUE(
            std::filesystem::is_directory(home.data() + "/Morvek/Vireo 2/Component Presets/Spectrum"));
    }
    EXPECT_EQ(PresetLibrary::current(), nullptr); // released with the last instance

    // The same version again: a user's deletion of a factory preset is respected.
    std::filesystem::remove(root() + "Vocal.mvp");
    auto again = VireoPlugin::create();
    EXPECT_FALSE(std::filesystem::exists(root() + "Vocal.mvp"));
}
