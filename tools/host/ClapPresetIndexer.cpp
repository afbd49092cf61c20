/*
 * Runs a host-side preset indexer against a CLAP preset-discovery factory. index looks up the
 * factory, trying the current id and then the compat id, and passes each descriptor to
 * indexProvider. indexProvider wraps an IndexerState that lives on its stack in a
 * clap_preset_discovery_indexer_t, so the provider's declare calls fill the record's file types
 * and locations. A metadata receiver sharing that same state then collects presets from each
 * declared location. A plug-in location is asked once with a null path; a file location is crawled
 * and each matching file is asked in turn. state.file ties every receiver call to the presets
 * begun for the file being described.
 */
#include "tools/host/ClapPresetIndexer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Null C strings from the provider become empty strings, so every recorded field is a valid
// std::string.
std::string text(const char* t) {
    return t != nullptr ? t : "";
}

// What the provider has declared so far, and the preset being described.
struct IndexerState {
    // The record being filled; it stays set for as long as both the indexer and the receiver are
    // in use.
    IndexedProvider* provider = nullptr;
    // The path whose metadata is being asked, empty for a plug-in location; beginPreset, current
    // and onError all read it.
    std::string file;
    // Decides whether declareFiletype and declareLocation refuse what the provider offers.
    IndexerOptions options;
};

// indexer_data points at indexProvider's stack IndexerState, so it is valid only while that call
// runs.
IndexerState& stateOf(const clap_preset_discovery_indexer_t* indexer) {
    return *static_cast<IndexerState*>(indexer->indexer_data);
}

bool CLAP_ABI declareFiletype(const clap_preset_discovery_indexer_t* indexer,
                              const clap_preset_discovery_filetype_t* type) {
    // A refusal returns false to the provider and records nothing.
    if (type == nullptr || stateOf(indexer).options.refuseFileTypes) return false;
    stateOf(indexer).provider->fileTypes.push_back(
        {text(type->name), text(type->description), text(type->file_extension)});
    return true;
}

bool CLAP_ABI declareLocation(const clap_preset_discovery_indexer_t* indexer,
                              const clap_preset_discovery_location_t* location) {
    if (location == nullptr || stateOf(indexer).options.refuseLocations) return false;
    // A file-kind location without a path could not be crawled, so it is refused; other kinds may
    // pass a null location, which is stored as "".
    if (location->kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location->location == nullptr) return false;
    stateOf(indexer).provider->locations.push_back(
        {location->flags, text(location->name), location->kind, text(location->location)});
    return true;
}

// Soundpacks are accepted without being recorded.
bool CLAP_ABI declareSoundpack(const clap_preset_discovery_indexer_t*,
                               const clap_preset_discovery_soundpack_t*) {
    return true;
}

const void* CLAP_ABI indexerExtension(const clap_preset_discovery_indexer_t*, const char*) {
    return nullptr;
}

// --- metadata receiver: every call lands on the last preset begun
IndexerState& stateOf(const clap_preset_discovery_metadata_receiver_t* r) {
    return *static_cast<IndexerState*>(r->receiver_data);
}
// Returns the last preset only when it was begun for state.file, so metadata sent before any
// begin_preset for this file is dropped; e.g. if presets end with one from A and B is now being
// asked, back().file is A, not B, and the result is null. For plug-in locations both sides are "",
// so they match.
IndexedPreset* current(const clap_preset_discovery_metadata_receiver_t* r) {
    auto& presets = stateOf(r).provider->presets;
    return presets.empty() || presets.back().file != stateOf(r).file ? nullptr : &presets.back();
}
void CLAP_ABI onError(const clap_preset_discovery_metadata_receiver_t* r, int32_t osError,
                      const char* message) {
    // E.g. file "/p/a.preset", osError 2 and message "x" give "/p/a.preset (2): x"; for a plug-in
    // location the text starts with " (".
    stateOf(r).provider->errors.push_back(stateOf(r).file + " (" + std::to_string(osError) +
                                          "): " + text(message));
}
bool CLAP_ABI beginPreset(const clap_preset_discovery_metadata_receiver_t* r, const char* name,
                          const char* loadKey) {
    IndexedPreset p;
    p.file = stateOf(r).file;
    p.name = text(name);
    // hasLoadKey tells a null load key from an empty one, since text() maps both to "".
    p.hasLoadKey = loadKey != nullptr;
    p.loadKey = text(loadKey);
    stateOf(r).provider->presets.push_back(std::move(p));
    return true;
}
void CLAP_ABI addPluginId(const clap_preset_discovery_metadata_receiver_t* r,
                          const clap_universal_plugin_id_t* id) {
    // A null id is ignored.
    if (IndexedPreset* p = current(r); p && id) p->pluginIds.emplace_back(text(id->abi), text(id->id));
}
void CLAP_ABI setSoundpackId(const clap_preset_discovery_metadata_receiver_t*, const char*) {}
void CLAP_ABI setFlags(const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags) {
    if (IndexedPreset* p = current(r)) {
        p->flags = flags;
        // flagsSet records that flags were given, because 0 is itself a valid value.
        p->flagsSet = true;
    }
}
void CLAP_ABI addCreator(const clap_preset_discovery_metadata_receiver_t* r, const char* creator) {
    if (IndexedPreset* p = current(r)) p->creators.push_back(text(creator));
}
void CLAP_ABI setDescription(const clap_preset_discovery_metadata_receiver_t* r, const char* description) {
    if (IndexedPreset* p = current(r)) p->description = text(description);
}
void CLAP_ABI setTimestamps(const clap_preset_discovery_metadata_receiver_t*, clap_timestamp,
                            clap_timestamp) {}
void CLAP_ABI addFeature(const clap_preset_discovery_metadata_receiver_t* r, const char* feature) {
    if (IndexedPreset* p = current(r)) p->features.push_back(text(feature));
}
void CLAP_ABI addExtraInfo(const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {}

// With no declared types, every file matches. A type with an empty extension also matches any
// file. Otherwise the comparison is case-sensitive and includes the dot: "a.fxp" has ext ".fxp",
// which equals "." + "fxp". A file with no extension yields "" and only matches in the first two
// cases.
bool matches(const std::filesystem::path& file, const std::vector<IndexedFileType>& types) {
    if (types.empty()) return true;
    const std::string ext = file.extension().string();
    for (const IndexedFileType& t : types)
        if (t.extension.empty() || ext == "." + t.extension) return true;
    return false;
}

} // namespace

std::vector<std::string> ClapPresetIndexer::crawl(const IndexedLocation& location,
                                                  const std::vector<IndexedFileType>& types) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    // Only file-kind locations with a path are crawled.
    if (location.kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || location.location.empty()) return files;
    // The error_code overloads turn missing paths and unreadable folders into an empty or partial
    // list instead of an exception.
    std::error_code error;
    const fs::path root(location.location);
    // A location that names a single file is returned as is, without the type filter.
    if (fs::is_regular_file(root, error)) {
        files.push_back(root.string());
        return files;
    }
    if (!fs::is_directory(root, error)) return files;
    // With no follow_directory_symlink option, linked folders are not entered; folders that deny
    // permission are skipped.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
    // The walk ends at the first iteration error or once kMaxFilesPerLocation files are collected.
    for (; !error && it != end && files.size() < kMaxFilesPerLocation; it.increment(error)) {
        // A separate error code skips an entry whose status cannot be read without ending the
        // walk.
        std::error_code e;
        if (it->is_regular_file(e) && matches(it->path(), types)) files.push_back(it->path().string());
    }
    // Sorting makes the order independent of the order the directory iteration returns.
    std::sort(files.begin(), files.end());
    return files;
}

bool ClapPresetIndexer::index(const clap_plugin_entry_t* entry, std::vector<IndexedProvider>& providers,
                              std::string& error) {
    // Cleared first, so on failure providers is empty.
    providers.clear();
    if (entry == nullptr || entry->get_factory == nullptr) {
        error = "no plug-in entry";
        return false;
    }
    auto* factory = static_cast<const clap_preset_discovery_factory_t*>(
        entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (factory == nullptr)
        factory = static_cast<const clap_preset_discovery_factory_t*>(
            entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT));
    // All three factory functions are called below, so a factory missing any of them counts as
    // none.
    if (factory == nullptr || factory->count == nullptr || factory->get_descriptor == nullptr ||
        factory->create == nullptr) {
        error = "the plug-in library has no preset-discovery factory";
        return false;
    }
    const uint32_t count = factory->count(factory);
    providers.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, i);
        // Null descriptors are skipped, so providers may hold fewer than count entries.
        if (d == nullptr) continue;
        providers.push_back(indexProvider(d, [factory, d](const clap_preset_discovery_indexer_t* indexer) {
            return factory->create(factory, indexer, d->id);
        }));
    }
    return true;
}

IndexedProvider ClapPresetIndexer::indexProvider(const clap_preset_discovery_provider_descriptor_t* d,
                                                 const ProviderMaker& make, IndexerOptions options) {
    IndexedProvider record;
    if (d != nullptr) {
        record.id = text(d->id);
        record.name = text(d->name);
        record.vendor = text(d->vendor);
    }
    // Both the indexer and the receiver point at this stack state, which is why the provider is
    // destroyed before the function returns.
    IndexerState state{&record, {}, options};
    const clap_preset_discovery_indexer_t indexer{
        CLAP_VERSION,    "vireo-host",     "Morvek",        "", "1", &state, declareFiletype,
        declareLocation, declareSoundpack, indexerExtension};
    const clap_preset_discovery_provider_t* provider = make(&indexer);
    // With no provider, the record keeps only the descriptor's names, and initialised stays false.
    if (provider == nullptr) return record;
    // The loop below iterates the locations and file types declared through the indexer callbacks
    // before it begins.
    record.initialised = provider->init != nullptr && provider->init(provider);
    if (record.initialised && provider->get_metadata != nullptr) {
        const clap_preset_discovery_metadata_receiver_t receiver{
            &state,     onError,        beginPreset,   addPluginId, setSoundpackId, setFlags,
            addCreator, setDescription, setTimestamps, addFeature,  addExtraInfo};
        for (const IndexedLocation& location : record.locations) {
            if (location.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
                // Cleared so that presets from a plug-in location are tagged "" and current()
                // still finds them.
                state.file.clear();
                // A refusal here is counted, but unlike the file case the presets already begun
                // are kept.
                if (!provider->get_metadata(provider, location.kind, nullptr, &receiver))
                    ++record.filesRefused;
                continue;
            }
            for (const std::string& file : crawl(location, record.fileTypes)) {
                // Set before the call so that beginPreset and onError tag everything with this
                // path.
                state.file = file;
                if (!provider->get_metadata(provider, location.kind, file.c_str(), &receiver)) {
                    ++record.filesRefused;
                    // A provider that declines a file takes back what it began for it.
                    while (!record.presets.empty() && record.presets.back().file == file)
                        record.presets.pop_back();
                }
            }
        }
    }
    // destroy runs whether or not init succeeded.
    if (provider->destroy != nullptr) provider->destroy(provider);
    return record;
}
