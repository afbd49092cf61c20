// The preset-discovery provider: what it declares, how it describes preset files (author, description,
// favourites, tags) and what it refuses; then end to end through the built plug-in's discovery factory,
// where the installed factory presets must be found and must load through preset-load.

#include "host/ClapPresetDiscovery.h"
#include "presets/PresetFavorites.h"
#include "presets/PresetFile.h"
#include "product/FactoryInstallation.h"
#include "tests/presets/PresetTestInstance.h"
#include "tests/support/ScratchFolder.h"
#include "tools/host/ClapHostSession.h"
#include "tools/host/ClapPresetIndexer.h"
#include "tools/host/HostSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

// No installer: the provider lists the test's own folder as it stands.
const ClapPresetDiscovery::Product kProduct{"Vireo", 2, "Vireo 2", "com.Morvek.preset-discovery.Vireo.2",
                                            nullptr};
const clap_preset_discovery_provider_descriptor_t kDescriptor{CLAP_VERSION, "provider", "Provider", "Morvek"};

const IndexedPreset* find(const IndexedProvider& p, const std::string& name) {
    for (const IndexedPreset& preset : p.presets)
        if (preset.name == name) return &preset;
    return nullptr;
}

class ClapPresetDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = folder.path().string() + "/";
        std::filesystem::create_directories(root + "Sub");
        // Described: author, description and tags in the custom settings block.
        preset.settings = {{"AUTHOR", "Ann"}, {"DESCRIPTION", "Warm lows"}, {"TAGS", "Mix,,Bus"}};
        ASSERT_TRUE(PresetFile::writeFile(root + "Described.mvp", preset.presetParameters(), 2, -1, 0,
                                          &preset, true));
        ASSERT_TRUE(PresetFile::writeFile(root + "Plain.mvp", preset.presetParameters(), 2));
        ASSERT_TRUE(PresetFile::writeFile(root + "Sub/Loved.mvp", preset.presetParameters(), 2));
        std::ofstream(root + "notes.txt") << "not a preset";
        ASSERT_TRUE(PresetFavorites::write(folder.path().string(), {"Sub/Loved.mvp"}));
    }
    IndexedProvider index(IndexerOptions options = {}, const std::string& stored = "") {
        return ClapPresetIndexer::indexProvider(
            &kDescriptor,
            [&](const clap_preset_discovery_indexer_t* indexer) {
                auto store = std::make_unique<MemorySettingsStore>();
                SettingsStore::Writer w(*store, SettingsStore::productKey("Vireo", 2));
                w.text("PresetFolder", stored.empty() ? root : stored, "");
                w.commit();
                return ClapPresetDiscovery::create(indexer, &kDescriptor, kProduct, std::move(store));
            },
            options);
    }

    vireo_test::ScratchFolder folder;
    std::string root;
    PresetTestInstance preset;
};

} // namespace

TEST_F(ClapPresetDiscoveryTest, DeclaresTheFolderAndDescribesEachPreset) {
    const IndexedProvider p = index();
    ASSERT_TRUE(p.initialised);
    ASSERT_EQ(p.locations.size(), 1u);
    EXPECT_EQ(p.locations[0].flags, 3u);
    EXPECT_EQ(p.locations[0].name, "Vireo Preset Folder");
    EXPECT_EQ(p.locations[0].kind, uint32_t(CLAP_PRESET_DISCOVERY_LOCATION_FILE));
    EXPECT_EQ(p.locations[0].location, root);
    ASSERT_EQ(p.fileTypes.size(), 1u);
    EXPECT_EQ(p.fileTypes[0].name, "Morvek Preset");
    EXPECT_EQ(p.fileTypes[0].description, "Preset for a Morvek plugin");
    EXPECT_EQ(p.fileTypes[0].extension, "mvp");
    ASSERT_EQ(p.presets.size(), 3u);

    const IndexedPreset* described = find(p, "Described");
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->creators, std::vector<std::string>{"Ann"});
    EXPECT_EQ(described->description, "Warm lows");
    EXPECT_EQ(described->features, (std::vector<std::string>{"Mix", "", "Bus"}));
    EXPECT_FALSE(described->flagsSet);
    EXPECT_EQ(described->loadKey, described->file);
    ASSERT_EQ(described->pluginIds.size(), 1u);
    EXPECT_EQ(described->pluginIds[0], std::make_pair(std::string("clap"), kProduct.pluginId));

    // Nothing to describe: only the preset, its plug-in and no flags.
    const IndexedPreset* plain = find(p, "Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->creators.empty() && plain->description.empty() && plain->features.empty());
    EXPECT_FALSE(plain->flagsSet);
    EXPECT_EQ(plain->pluginIds.size(), 1u);

    const IndexedPreset* loved = find(p, "Loved");
    ASSERT_NE(loved, nullptr);
    EXPECT_TRUE(loved->flagsSet);
    EXPECT_EQ(loved->flags, 11u); // factory, user and favourite
}

TEST_F(ClapPresetDiscoveryTest, RefusesWhatIsNoPresetFileAndIndexersThatDecline) {
    auto store = std::make_unique<MemorySettingsStore>();
    SettingsStore::Writer w(*store, SettingsStore::productKey("Vireo", 2));
    w.text("PresetFolder", root, "");
    w.commit();
    static const clap_preset_discovery_indexer_t kAccepting{
        CLAP_VERSION,
        "t",
        "t",
        "",
        "1",
        nullptr,
        [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_filetype_t*) { return true; },
        [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_location_t*) { return true; },
        nullptr,
        nullptr};
    const clap_preset_discovery_provider_t* provider =
        ClapPresetDiscovery::create(&kAccepting, &kDescriptor, kProduct, std::move(store));
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(provider->init(provider));
    static int begun = 0;
    begun = 0;
    clap_preset_discovery_metadata_receiver_t receiver{};
    receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {
        ++begun;
        return true;
    };
    const std::string cases[] = {root, root + "Sub", root + "Missing.mvp"};
    for (const std::string& path : cases)
        EXPECT_FALSE(
            provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), &receiver))
            << path;
    const std::string plain = root + "Plain.mvp";
    EXPECT_FALSE(
        provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, plain.c_str(), &receiver));
    EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, &receiver));
    EXPECT_EQ(begun, 0);
    // A receiver that declines the preset makes the call false.
    receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {
        return false;
    };
    EXPECT_FALSE(
        provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, plain.c_str(), &receiver));
    EXPECT_EQ(provider->get_extension(provider, "anything"), nullptr);
    provider->destroy(provider);

    EXPECT_FALSE(index({true, false}).initialised);
    EXPECT_FALSE(index({false, true}).initialised);
    // A stored folder is declared unchanged, even when it does not exist; nothing is found there.
    const IndexedProvider gone = index({}, root + "Gone/");
    EXPECT_TRUE(gone.initialised);
    EXPECT_EQ(gone.locations.at(0).location, root + "Gone/");
    EXPECT_TRUE(gone.presets.empty());
}

// The built plug-in's discovery factory finds the factory presets its first instance installed, and each
// of them loads through preset-load.
TEST(ClapPresetDiscoveryEndToEnd, FindsAndLoadsTheInstalledFactoryPresets) {
    ClapHostSession session;
    ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
    std::vector<IndexedProvider> providers;
    std::string error;
    ASSERT_TRUE(ClapPresetIndexer::index(session.entry(), providers, error)) << error;
    ASSERT_EQ(providers.size(), 1u);
    const IndexedProvider& p = providers[0];
    EXPECT_EQ(p.id, "com.Morvek.preset-discovery.Vireo.2");
    ASSERT_TRUE(p.initialised);
    for (const char* name :
         {"Default Setting", "Phone", "Vocal", "Boost High Side", "Subtle Stereo Enhancer"})
        EXPECT_NE(find(p, name), nullptr) << name;
    EXPECT_GE(p.presets.size(), 27u);
    EXPECT_EQ(p.filesRefused, 0u);
    for (const IndexedPreset& preset : p.presets) {
        ASSERT_EQ(preset.pluginIds.size(), 1u);
        EXPECT_EQ(preset.pluginIds[0].second, session.descriptor()->id);
        EXPECT_TRUE(session.loadPreset(preset.file)) << preset.file << ": " << session.lastPresetError();
    }
}

namespace {

// The plug-in library loaded and initialised as a host's indexer does it, without any instance.
class LoadedEntry {
public:
    explicit LoadedEntry(const std::string& path) {
        std::string error;
        library_ = HostSystem::openLibrary(path, error);
        if (library_ == nullptr) return;
        entry_ = static_cast<const clap_plugin_entry_t*>(HostSystem::findSymbol(library_, "clap_entry"));
        if (entry_ != nullptr && !entry_->init(path.c_str())) entry_ = nullptr;
    }
    ~LoadedEntry() {
        if (entry_ != nullptr) entry_->deinit();
        HostSystem::closeLibrary(library_);
    }
    const clap_plugin_entry_t* entry() const { return entry_; }

private:
    void* library_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
};

std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// A new account whose host indexes presets before it ever creates an instance: the first crawl installs
// and finds the 27 factory presets with their information; the first instance afterwards installs nothing
// again (a factory preset the user deleted in between stays deleted).
TEST(ClapPresetDiscoveryEndToEnd, AFirstCrawlInstallsTheFactoryPresetsOnce) {
    vireo_test::ScratchHome home;
    const std::string presets = home.documents() + "/Morvek/Presets/Vireo 2";
    ASSERT_FALSE(std::filesystem::exists(presets));
    {
        LoadedEntry loaded(pluginPath());
        ASSERT_NE(loaded.entry(), nullptr);
        std::vector<IndexedProvider> providers;
        std::string error;
        ASSERT_TRUE(ClapPresetIndexer::index(loaded.entry(), providers, error)) << error;
        ASSERT_EQ(providers.size(), 1u);
        const IndexedProvider& p = providers[0];
        ASSERT_TRUE(p.initialised);
        ASSERT_EQ(p.locations.size(), 1u);
        EXPECT_EQ(p.locations[0].location, presets + "/");
        ASSERT_EQ(p.presets.size(), 27u);
        EXPECT_EQ(p.filesRefused, 0u);
        for (const IndexedPreset& preset : p.presets) {
            SCOPED_TRACE(preset.file);
            EXPECT_EQ(preset.creators, std::vector<std::string>{"Morvek"});
            EXPECT_FALSE(preset.description.empty());
            EXPECT_GE(preset.features.size(), 2u);
        }
        const IndexedPreset* vocal = find(p, "Vocal");
        ASSERT_NE(vocal, nullptr);
        EXPECT_NE(std::find(vocal->features.begin(), vocal->features.end(), "Vocals"), vocal->features.end());
        const IndexedPreset* side = find(p, "Cut Low Side");
        ASSERT_NE(side, nullptr);
        EXPECT_NE(std::find(side->features.begin(), side->features.end(), "Mid/Side"), side->features.end());
    }
    const std::vector<std::string> installed = filesBelow(presets);
    ASSERT_EQ(installed.size(), 27u);
    const std::string deleted = presets + "/Phone.mvp";
    ASSERT_TRUE(std::filesystem::remove(deleted));

    ClapHostSession session;
    ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
    EXPECT_FALSE(std::filesystem::exists(deleted));
    EXPECT_EQ(filesBelow(presets).size(), 26u);
    // The instance lists the same files: its default preset is the one the crawl installed.
    EXPECT_TRUE(session.loadPreset(presets + "/Vocal.mvp")) << session.lastPresetError();
}

// A preset folder the installer cannot create, one it may not write to and a relative one: the crawl
// answers with what is there (nothing, or the user's own file, untouched) and never fails the
// declarations.
TEST(ClapPresetDiscoveryInstall, FoldersThatCannotTakeTheFilesGiveAnEmptyAnswer) {
    vireo_test::ScratchHome home;
    const std::string blocker = home.documents() + "/file";
    std::filesystem::create_directories(home.documents());
    std::ofstream(blocker) << "a file, not a folder";
    const std::string readOnly = home.documents() + "/ReadOnly/";
    std::filesystem::create_directories(readOnly);
    PresetTestInstance mine;
    ASSERT_TRUE(PresetFile::writeFile(readOnly + "Vocal.mvp", mine.presetParameters(), 2));
    const auto before = std::filesystem::last_write_time(readOnly + "Vocal.mvp");
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Where the system lets this user write anyway (an administrator), the folder is not read-only.
    const bool enforced = !std::ofstream(readOnly + "probe").is_open();

    const std::string relative = "VireoRelativeFolder/";
    for (const std::string& folder : {blocker + "/Presets/", readOnly, relative}) {
        SCOPED_TRACE(folder);
        const IndexedProvider p = ClapPresetIndexer::indexProvider(
            &kDescriptor, [&](const clap_preset_discovery_indexer_t* indexer) {
                auto store = std::make_unique<MemorySettingsStore>();
                SettingsStore::Writer w(*store, SettingsStore::productKey("Vireo", 2));
                w.text("PresetFolder", folder, "");
                w.commit();
                ClapPresetDiscovery::Product product = kProduct;
                product.installFactoryContent = [](const std::string& f, SettingsStore* s) {
                    FactoryInstallation::beforeIndexing(f, s, SettingsStore::productKey("Vireo", 2),
                                                        "Vireo 2");
                };
                return ClapPresetDiscovery::create(indexer, &kDescriptor, product, std::move(store));
            });
        EXPECT_TRUE(p.initialised);
        EXPECT_EQ(p.locations.at(0).location, folder);
        if (folder == readOnly && enforced) {
            ASSERT_EQ(p.presets.size(), 1u); // the user's own preset, nothing beside it
            EXPECT_EQ(std::filesystem::last_write_time(readOnly + "Vocal.mvp"), before);
        } else if (folder != readOnly) {
            EXPECT_TRUE(p.presets.empty());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(relative)); // nothing written wherever the host runs
    // The user's file is never replaced, writable folder or not.
    EXPECT_EQ(std::filesystem::last_write_time(readOnly + "Vocal.mvp"), before);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}
