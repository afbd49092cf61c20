#pragma once
// The texts the host sees before it creates an instance: the plug-in descriptor and the preset-discovery
// provider descriptor. Built once when the library is first initialised and read-only afterwards; every
// text pointer in the two CLAP records points into strings this object owns.

#include "host/ClapApi.h"

#include <memory>
#include <string>

class GenericPluginInfo;
class VersionInfo;

class ClapDescriptors {
public:
    // The maker's web site; url, support url and manual url start with it.
    static constexpr const char* kWebSite = "https://www.morvek.com";
    static constexpr const char* kVendor = "Morvek";

    // Builds the texts of the product record and version numbers given. Thread: main.
    ClapDescriptors(const GenericPluginInfo& info, const VersionInfo& version);
    ClapDescriptors(const ClapDescriptors&) = delete;
    ClapDescriptors& operator=(const ClapDescriptors&) = delete;

    // The descriptors of this library's product (its own info record and version text). Thread: main.
    static std::unique_ptr<ClapDescriptors> forThisProduct();

    const clap_plugin_descriptor_t* plugin() const noexcept { return &plugin_; }
    const clap_preset_discovery_provider_descriptor_t* provider() const noexcept { return &provider_; }

    const std::string& pluginId() const noexcept { return pluginId_; }
    const std::string& displayName() const noexcept { return displayName_; }
    const std::string& version() const noexcept { return version_; }
    // The product's own name ("Vireo") and major version, which name its settings key.
    const std::string& productName() const noexcept { return productName_; }
    int majorVersion() const noexcept { return majorVersion_; }

private:
    std::string productName_;
    int majorVersion_ = 0;
    std::string vendor_;
    std::string displayName_;
    std::string pluginId_;
    std::string providerId_;
    std::string providerName_;
    std::string url_;
    std::string supportUrl_;
    std::string manualUrl_;
    std::string version_;
    std::string features_[2];
    const char* featureList_[3] = {nullptr, nullptr, nullptr};
    clap_plugin_descriptor_t plugin_{};
    clap_preset_discovery_provider_descriptor_t provider_{};
};
