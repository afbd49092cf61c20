#pragma once
// The preset-discovery provider: lets a host's indexer find the user's preset files without creating a
// plug-in instance. init installs the factory presets as the product's first start does (through the
// product's installer), declares the preset folder (the "PresetFolder" setting, else the default folder)
// and the preset file type, and reads the folder's favourites; get_metadata describes one preset file
// (name, author, description, favourite flag, plug-in id, tags as features).
//
// One provider per factory create call; it shares nothing with instances or other providers. Thread: the
// host calls a provider from one thread at a time (its main thread).

#include "host/ClapApi.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "framework/SettingsStore.h"

class ClapPresetDiscovery {
public:
    // What the provider needs to know of the product.
    struct Product {
        std::string name;        // "Vireo": the location's name and the settings key
        int majorVersion = 0;    // the settings key
        std::string displayName; // "Vireo 2": the default preset folder
        std::string pluginId;    // reported with every preset
        // Called by init with the preset folder and the settings store (null when there is none) before
        // the folder is declared, so that a first crawl finds the factory presets an instance would have
        // installed; null installs nothing.
        std::function<void(const std::string& presetFolder, SettingsStore* settings)> installFactoryContent;
    };

    static constexpr const char* kFileTypeName = "Morvek Preset";
    static constexpr const char* kFileTypeDescription = "Preset for a Morvek plugin";
    static constexpr const char* kFileExtension = "mvp";
    // Location flags: factory and user content; a favourite adds the favourite flag.
    static constexpr uint32_t kLocationFlags =
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT | CLAP_PRESET_DISCOVERY_IS_USER_CONTENT;

    // A new provider bound to the indexer; returns its CLAP record (null without an indexer). settings is
    // where "PresetFolder" is read (the instances' per-user store when null).
    static const clap_preset_discovery_provider_t*
    create(const clap_preset_discovery_indexer_t* indexer,
           const clap_preset_discovery_provider_descriptor_t* descriptor, Product product,
           std::unique_ptr<SettingsStore> settings = nullptr);
    static ClapPresetDiscovery* from(const clap_preset_discovery_provider_t* provider) noexcept;
    ~ClapPresetDiscovery();

    // Declares the location and the file type; false when the indexer refuses either.
    bool init();
    // Describes the preset file at location; false for another location kind, a path that is no readable
    // preset file, or a receiver that declines the preset.
    bool metadata(uint32_t locationKind, const char* location,
                  const clap_preset_discovery_metadata_receiver_t* receiver);

    // The folder declared by init ("" before), and the favourites read there (full paths).
    const std::string& presetFolder() const noexcept { return folder_; }
    const std::set<std::string>& favourites() const noexcept { return favourites_; }

private:
    ClapPresetDiscovery(const clap_preset_discovery_indexer_t* indexer,
                        const clap_preset_discovery_provider_descriptor_t* descriptor, Product product,
                        std::unique_ptr<SettingsStore> settings);
    std::string readPresetFolder();

    clap_preset_discovery_provider_t provider_{};
    const clap_preset_discovery_indexer_t* indexer_;
    Product product_;
    std::unique_ptr<SettingsStore> settings_;
    std::string folder_;
    std::set<std::string> favourites_;
};
