/*
 * Copies the product record, packs the signature into a number, reads the version numbers lazily,
 * and builds the shown name from the name and major number.
 */
#include "framework/GenericPluginInfo.h"

GenericPluginInfo::GenericPluginInfo(const GenericPluginInfo& other)
    : pluginType(other.pluginType), infoFlags(other.infoFlags), signature(other.signature),
      pluginName(other.pluginName) {
    // The version is copied only when the source has already read it; otherwise the copy reads its
    // own on first use.
    if (other.version_) version_ = std::make_unique<VersionInfo>(*other.version_);
}

GenericPluginInfo& GenericPluginInfo::operator=(const GenericPluginInfo& other) {
    if (this == &other) return *this;
    pluginType = other.pluginType;
    infoFlags = other.infoFlags;
    signature = other.signature;
    pluginName = other.pluginName;
    version_ = other.version_ ? std::make_unique<VersionInfo>(*other.version_) : nullptr;
    return *this;
}

GenericPluginInfo::~GenericPluginInfo() = default;

uint32_t GenericPluginInfo::signatureCode() const noexcept {
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        // Missing characters count as zero bytes, so a two-character signature leaves the low two
        // bytes zero.
        unsigned char c = i < signature.size() ? static_cast<unsigned char>(signature[i]) : 0;
        code = (code << 8) | c;
    }
    return code;
}

const VersionInfo& GenericPluginInfo::versionInfo() const {
    if (!version_) version_ = std::make_unique<VersionInfo>(VersionInfo::ofThisModule());
    return *version_;
}

std::string GenericPluginInfo::displayName() const {
    int major = versionInfo().majorNumber();
    // Major 3 gives the name plus " 3"; major 0 or 1 gives the name alone.
    return major > 1 ? pluginName + " " + std::to_string(major) : pluginName;
}
