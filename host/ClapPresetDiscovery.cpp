/*
 * Implements a CLAP preset-discovery provider for one product. create allocates an object whose
 * embedded provider record points back to it, and the C callbacks recover that object through
 * provider_data. init reads the preset folder from the settings store, optionally installs factory
 * content, declares one file location and one file type with the indexer, and loads the favourites
 * into a set of normalised paths. The indexer then calls metadata once per file, which reports the
 * preset's name, creator, description, favourite flag, plugin id and tags. destroy deletes the
 * object, so nothing may reach it afterwards.
 */
#include "host/ClapPresetDiscovery.h"

#include "base/Platform.h"
#include "framework/SettingsStore.h"
#include "framework/SystemSettingsStore.h"
#include "presets/PresetEntry.h"
#include "presets/PresetFavorites.h"
#include "product/SettingsFileStore.h"

#include <filesystem>
#include <system_error>

namespace {

ClapPresetDiscovery* self(const clap_preset_discovery_provider_t* p) noexcept {
    // Null stays null, which providerInit and providerMetadata turn into false.
    return ClapPresetDiscovery::from(p);
}

// Nothing may unwind into the host: a failure there is a refusal.
bool CLAP_ABI providerInit(const clap_preset_discovery_provider_t* p) {
    try {
        ClapPresetDiscovery* d = self(p);
        return d != nullptr && d->init();
    } catch (...) {
        return false;
    }
}
void CLAP_ABI providerDestroy(const clap_preset_discovery_provider_t* p) {
    // This is the only place the object from create is freed.
    delete self(p);
}
bool CLAP_ABI providerMetadata(const clap_preset_discovery_provider_t* p, uint32_t kind, const char* location,
                               const clap_preset_discovery_metadata_receiver_t* receiver) {
    try {
        ClapPresetDiscovery* d = self(p);
        return d != nullptr && d->metadata(kind, location, receiver);
    } catch (...) {
        return false;
    }
}
const void* CLAP_ABI providerExtension(const clap_preset_discovery_provider_t*, const char*) {
    // No provider extensions are offered.
    return nullptr;
}

// One spelling per file, so that "a//b" or "a/./b" from an indexer finds the favourite "a/b".
std::string normalised(const std::string& path) {
    // The normalisation is purely lexical: "a/x/../b" becomes "a/b", but symlinks are not resolved
    // and the disk is not touched.
    return std::filesystem::path(path).lexically_normal().string();
}

} // namespace

const clap_preset_discovery_provider_t*
ClapPresetDiscovery::create(const clap_preset_discovery_indexer_t* indexer,
                            const clap_preset_discovery_provider_descriptor_t* descriptor, Product product,
                            std::unique_ptr<SettingsStore> settings) {
    // Null inputs allocate nothing and return null.
    if (indexer == nullptr || descriptor == nullptr) return nullptr;
    auto* d = new ClapPresetDiscovery(indexer, descriptor, std::move(product), std::move(settings));
    // The host holds only the embedded record; the object lives until providerDestroy deletes it.
    return &d->provider_;
}

ClapPresetDiscovery* ClapPresetDiscovery::from(const clap_preset_discovery_provider_t* provider) noexcept {
    return provider != nullptr ? static_cast<ClapPresetDiscovery*>(provider->provider_data) : nullptr;
}

ClapPresetDiscovery::ClapPresetDiscovery(const clap_preset_discovery_indexer_t* indexer,
                                         const clap_preset_discovery_provider_descriptor_t* descriptor,
                                         Product product, std::unique_ptr<SettingsStore> settings)
    : indexer_(indexer), product_(std::move(product)), settings_(std::move(settings)) {
    // Only the descriptor pointer is stored, so the descriptor must outlive the provider.
    provider_.desc = descriptor;
    provider_.provider_data = this;
    provider_.init = providerInit;
    provider_.destroy = providerDestroy;
    provider_.get_metadata = providerMetadata;
    provider_.get_extension = providerExtension;
}

ClapPresetDiscovery::~ClapPresetDiscovery() = default;

std::string ClapPresetDiscovery::readPresetFolder() {
    const char sep = Platform::pathSeparator;
    // The fallback is a per-product folder under the documents folder, ending in a separator.
    const std::string fallback =
        Platform::documentsFolder() + sep + "Morvek" + sep + "Presets" + sep + product_.displayName + sep;
    // The store is created once, on first use, and kept for later calls and for the factory
    // install.
    if (!settings_) {
        // The store the instances use: the system's own (the registry on Windows), else the settings file.
        if (SystemSettingsStore::available()) {
            settings_ = std::make_unique<SystemSettingsStore>();
        } else {
            const std::string file = SettingsFileStore::defaultPath();
            // With no settings file path, settings_ stays null and the fallback folder is used.
            if (file.empty()) return fallback;
            settings_ = std::make_unique<SettingsFileStore>(file);
        }
    }
    // A stored folder is declared as it is, even when it does not exist: the indexer then finds nothing.
    SettingsStore::Reader reader(*settings_, SettingsStore::productKey(product_.name, product_.majorVersion));
    return reader.text("PresetFolder", fallback, fallback);
}

bool ClapPresetDiscovery::init() {
    // Each init re-reads the folder and clears the favourites, so a repeated init starts fresh.
    folder_ = readPresetFolder();
    favourites_.clear();
    if (product_.installFactoryContent) {
        try {
            product_.installFactoryContent(folder_, settings_.get());
        } catch (...) {
            // a folder that cannot take the files is declared all the same; the crawl finds what is there
        }
    }

    const std::string locationName = product_.name + " Preset Folder";
    // The strings are passed by pointer; locationName is local, so it is valid only during these
    // calls.
    const clap_preset_discovery_location_t location{kLocationFlags, locationName.c_str(),
                                                    CLAP_PRESET_DISCOVERY_LOCATION_FILE, folder_.c_str()};
    // A missing indexer callback counts as a refusal, just as a false return does.
    if (indexer_->declare_location == nullptr || !indexer_->declare_location(indexer_, &location))
        return false;
    const clap_preset_discovery_filetype_t type{kFileTypeName, kFileTypeDescription, kFileExtension};
    if (indexer_->declare_filetype == nullptr || !indexer_->declare_filetype(indexer_, &type)) return false;

    // Favourites are loaded only after both declarations succeed; on failure the set stays empty.
    for (const std::string& path : PresetFavorites::read(folder_))
        favourites_.insert(normalised(path));
    return true;
}

bool ClapPresetDiscovery::metadata(uint32_t locationKind, const char* location,
                                   const clap_preset_discovery_metadata_receiver_t* receiver) {
    // Only file locations are handled, and begin_preset is the one receiver callback that is
    // required.
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || location == nullptr || receiver == nullptr ||
        receiver->begin_preset == nullptr)
        return false;
    std::error_code error;
    // The error_code form makes a missing or inaccessible path a plain false instead of an
    // exception.
    if (!std::filesystem::is_regular_file(std::filesystem::path(location), error)) return false;
    PresetEntry entry = PresetEntry::fromPath(location);
    if (!entry.readInformation()) return false; // unreadable, or no preset of ours

    // The file path doubles as the preset's load key; if the host declines it, nothing else is
    // reported.
    if (!receiver->begin_preset(receiver, entry.name.c_str(), location)) return false;
    if (!entry.author.empty() && receiver->add_creator) receiver->add_creator(receiver, entry.author.c_str());
    if (!entry.description.empty() && receiver->set_description)
        receiver->set_description(receiver, entry.description.c_str());
    // Only favourites get a set_flags call, carrying the location flags plus the favourite bit.
    if (favourites_.count(normalised(location)) != 0 && receiver->set_flags)
        receiver->set_flags(receiver, kLocationFlags | CLAP_PRESET_DISCOVERY_IS_FAVORITE);
    if (receiver->add_plugin_id) {
        // The plugin id is reported under the "clap" ABI, using the product's plugin id.
        const clap_universal_plugin_id_t id{"clap", product_.pluginId.c_str()};
        receiver->add_plugin_id(receiver, &id);
    }
    if (receiver->add_feature)
        for (const std::string& tag : entry.tags)
            receiver->add_feature(receiver, tag.c_str());
    return true;
}
