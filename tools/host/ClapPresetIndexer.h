#pragma once
// A preset indexer as hosts run one: asks a plug-in library's preset-discovery factory for its providers,
// lets each declare its file types and locations, crawls the file locations for files of the declared
// types and asks the provider for each file's metadata. Used by vireo-host --index and by tests.
//
// Thread: main (the thread that owns the entry; the provider is called from it only).

#include "host/ClapApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct IndexedFileType {
    std::string name, description, extension; // extension without the dot; "" for any file
};

struct IndexedLocation {
    uint32_t flags = 0; // CLAP_PRESET_DISCOVERY_IS_*
    std::string name;
    uint32_t kind = CLAP_PRESET_DISCOVERY_LOCATION_FILE;
    std::string location; // file or folder; "" for presets bundled in the plug-in
};

struct IndexedPreset {
    std::string file; // the location the metadata was asked for
    std::string name;
    std::string loadKey;
    bool hasLoadKey = false;
    uint32_t flags = 0;
    bool flagsSet = false;
    std::vector<std::string> creators;
    std::string description;
    std::vector<std::pair<std::string, std::string>> pluginIds; // abi, id
    std::vector<std::string> features;
};

struct IndexedProvider {
    std::string id, name, vendor;
    bool initialised = false; // init returned true
    std::vector<IndexedFileType> fileTypes;
    std::vector<IndexedLocation> locations;
    std::vector<IndexedPreset> presets;
    size_t filesRefused = 0;         // files whose metadata the provider declined
    std::vector<std::string> errors; // reported through the receiver's on_error
};

// How the indexer answers a provider's declarations (a host may refuse them).
struct IndexerOptions {
    bool refuseLocations = false;
    bool refuseFileTypes = false;
};

class ClapPresetIndexer {
public:
    // Makes a provider for the indexer record (the factory's create, or a provider built directly).
    using ProviderMaker =
        std::function<const clap_preset_discovery_provider_t*(const clap_preset_discovery_indexer_t*)>;

    // Most files one location may contribute: a provider that declares the whole disk is cut short.
    static constexpr size_t kMaxFilesPerLocation = 100000;

    // Every provider of the entry's preset-discovery factory (the "/2" id, else the draft id). The entry
    // must be initialised. False with error when the library has no such factory.
    static bool index(const clap_plugin_entry_t* entry, std::vector<IndexedProvider>& providers,
                      std::string& error);
    // One provider: created by make, initialised, its locations crawled and described, destroyed.
    static IndexedProvider indexProvider(const clap_preset_discovery_provider_descriptor_t* descriptor,
                                         const ProviderMaker& make, IndexerOptions options = {});
    // The files of a file location that match the types (a single file, or a folder searched through its
    // subfolders without following links), sorted by path.
    static std::vector<std::string> crawl(const IndexedLocation& location,
                                          const std::vector<IndexedFileType>& types);
};
