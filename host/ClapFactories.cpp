/*
 * Builds the two factory records that the module hands to the host: a plug-in factory with one
 * plug-in and a preset-discovery factory with one provider. Each record is a constant table of
 * free functions with static storage. The functions read the module's published descriptors and
 * return null when the module is not initialised, except the two counts, which always report one.
 * The plug-in factory makes ClapPluginAdapter instances after checking the host, its CLAP version
 * and the requested id. The preset-discovery factory wraps a ClapPresetDiscovery provider around a
 * product record whose factory-content hook runs FactoryInstallation before indexing.
 */
#include "host/ClapFactories.h"

#include "framework/SettingsStore.h"
#include "host/ClapDescriptors.h"
#include "host/ClapModule.h"
#include "host/ClapPluginAdapter.h"
#include "host/ClapPresetDiscovery.h"
#include "product/FactoryInstallation.h"

#include <cstring>

namespace {

// Null outside the span between the module's first init and its last deinit; every callback below
// that uses it checks for that.
const ClapDescriptors* descriptors() {
    return ClapModule::instance().descriptors();
}

uint32_t CLAP_ABI pluginCount(const clap_plugin_factory_t*) {
    return 1;
}

const clap_plugin_descriptor_t* CLAP_ABI pluginDescriptor(const clap_plugin_factory_t*, uint32_t index) {
    const ClapDescriptors* d = descriptors();
    return (d != nullptr && index == 0) ? d->plugin() : nullptr;
}

const clap_plugin_t* CLAP_ABI createPlugin(const clap_plugin_factory_t*, const clap_host_t* host,
                                           const char* pluginId) {
    const ClapDescriptors* d = descriptors();
    if (d == nullptr || host == nullptr || pluginId == nullptr) return nullptr;
    // A host that reports CLAP major version 0 gets no instance.
    if (host->clap_version.major < 1) return nullptr;
    // The id must match the one descriptor's id byte for byte.
    if (std::strcmp(pluginId, d->plugin()->id) != 0) return nullptr;
    return ClapPluginAdapter::create(host, d->plugin());
}

uint32_t CLAP_ABI providerCount(const clap_preset_discovery_factory_t*) {
    return 1;
}

const clap_preset_discovery_provider_descriptor_t* CLAP_ABI
providerDescriptor(const clap_preset_discovery_factory_t*, uint32_t index) {
    const ClapDescriptors* d = descriptors();
    return (d != nullptr && index == 0) ? d->provider() : nullptr;
}

// The provider id is not compared: the factory has one provider.
const clap_preset_discovery_provider_t* CLAP_ABI createProvider(
    const clap_preset_discovery_factory_t*, const clap_preset_discovery_indexer_t* indexer, const char*) {
    const ClapDescriptors* d = descriptors();
    if (d == nullptr) return nullptr;
    // Building the product record allocates strings and a function object; any exception becomes a
    // null provider, so nothing unwinds into the host.
    try {
        ClapPresetDiscovery::Product product{d->productName(), d->majorVersion(), d->displayName(),
                                             d->pluginId(), nullptr};
        // The hook holds its own copies of the settings key and display name, taken when the
        // provider is created.
        product.installFactoryContent = [key = SettingsStore::productKey(d->productName(), d->majorVersion()),
                                         name = d->displayName()](const std::string& folder,
                                                                  SettingsStore* settings) {
            FactoryInstallation::beforeIndexing(folder, settings, key, name);
        };
        return ClapPresetDiscovery::create(indexer, d->provider(), std::move(product));
    } catch (...) {
        return nullptr;
    }
}

// The pointers returned below address these records, so they stay valid for as long as the library
// is loaded.
const clap_plugin_factory_t kPluginFactory = {pluginCount, pluginDescriptor, createPlugin};
const clap_preset_discovery_factory_t kPresetDiscoveryFactory = {providerCount, providerDescriptor,
                                                                 createProvider};

} // namespace

const clap_plugin_factory_t* ClapFactories::pluginFactory() noexcept {
    return &kPluginFactory;
}

const clap_preset_discovery_factory_t* ClapFactories::presetDiscoveryFactory() noexcept {
    return &kPresetDiscoveryFactory;
}
