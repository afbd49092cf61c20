/*
 * Builds the two CLAP records a host reads before creating an instance: the plug-in descriptor and
 * the preset-discovery provider descriptor. The constructor first fills member strings from the
 * info record and version numbers, then points each record's text fields at those strings. The
 * records stay valid only while this object lives and its strings are left unchanged.
 * forThisProduct fills the info record through VireoInit and passes it, with its own version, to
 * the constructor.
 */
#include "host/ClapDescriptors.h"

#include "framework/GenericPluginInfo.h"
#include "framework/VersionInfo.h"
#include "product/VireoInit.h"

#include <cctype>

namespace {

// Second feature of a plug-in type; null when the type has none.
const char* categoryFeature(int32_t type) {
    switch (type) {
    case GenericPluginInfo::kFilter:
        return CLAP_PLUGIN_FEATURE_FILTER;
    case GenericPluginInfo::kDelay:
        return CLAP_PLUGIN_FEATURE_DELAY;
    case GenericPluginInfo::kCompressor:
        return CLAP_PLUGIN_FEATURE_COMPRESSOR;
    case GenericPluginInfo::kEqualizer:
        return CLAP_PLUGIN_FEATURE_EQUALIZER;
    case GenericPluginInfo::kDistortion:
        return CLAP_PLUGIN_FEATURE_DISTORTION;
    case GenericPluginInfo::kAnalyzer:
        return CLAP_PLUGIN_FEATURE_ANALYZER;
    case GenericPluginInfo::kReverb:
        return CLAP_PLUGIN_FEATURE_REVERB;
    default:
        return nullptr;
    }
}

} // namespace

ClapDescriptors::ClapDescriptors(const GenericPluginInfo& info, const VersionInfo& version) {
    const int major = version.majorNumber();
    productName_ = info.pluginName;
    majorVersion_ = major;
    vendor_ = kVendor;
    displayName_ = info.pluginName;
    // Major 1 leaves the bare plug-in name, while major 3 gives "Name 3".
    if (major > 1) displayName_ += " " + std::to_string(major);
    url_ = kWebSite;
    supportUrl_ = url_ + "/support/";
    version_ = std::to_string(major) + "." + std::to_string(version.minorNumber()) + "." +
               std::to_string(version.buildNumber());
    // Version 3.2.17 with beta 4 gives "3.2.17 beta 4"; a press preview then appends " (press
    // preview)".
    if (version.betaNumber() > 0) version_ += " beta " + std::to_string(version.betaNumber());
    if (version.pressPreview()) version_ += " (press preview)";
    manualUrl_ = url_ + "/help/";
    // Each character of the display name is lowercased and nothing is escaped, so "Name 3" gives
    // url + "/help/name 3", keeping the space.
    for (char c : displayName_)
        manualUrl_ += char(std::tolower(static_cast<unsigned char>(c)));

    const std::string majorText = std::to_string(major);
    providerId_ = "com." + vendor_ + ".preset-discovery." + info.pluginName + "." + majorText;
    providerName_ = displayName_ + " Preset Indexer";
    // Hosts store the plug-in id in their projects; it must never change.
    pluginId_ = info.hasFlag(GenericPluginInfo::kFlagProviderPluginId)
                    ? providerId_
                    : "com." + vendor_ + "." + info.pluginName + "." + majorText;

    // features_ holds at most two entries, so n ends at 1 or 2 and featureList_ always keeps a
    // slot for its null terminator.
    int n = 0;
    features_[n++] = info.pluginType == GenericPluginInfo::kInstrument ? CLAP_PLUGIN_FEATURE_INSTRUMENT
                                                                       : CLAP_PLUGIN_FEATURE_AUDIO_EFFECT;
    if (info.pluginType != GenericPluginInfo::kInstrument)
        if (const char* category = categoryFeature(info.pluginType)) features_[n++] = category;
    for (int i = 0; i < n; ++i)
        featureList_[i] = features_[i].c_str();
    featureList_[n] = nullptr;

    // These c_str pointers stay valid because no string is modified after this point and copying
    // is deleted.
    plugin_.clap_version = CLAP_VERSION;
    plugin_.id = pluginId_.c_str();
    plugin_.name = displayName_.c_str();
    plugin_.vendor = vendor_.c_str();
    plugin_.url = url_.c_str();
    plugin_.manual_url = manualUrl_.c_str();
    plugin_.support_url = supportUrl_.c_str();
    plugin_.version = version_.c_str();
    plugin_.description = nullptr;
    plugin_.features = featureList_;

    provider_.clap_version = CLAP_VERSION;
    provider_.id = providerId_.c_str();
    provider_.name = providerName_.c_str();
    provider_.vendor = vendor_.c_str();
}

std::unique_ptr<ClapDescriptors> ClapDescriptors::forThisProduct() {
    GenericPluginInfo info; // temporary: only its texts are kept
    VireoInit::fillInfo(info);
    // versionInfo() supplies the version to the constructor.
    return std::make_unique<ClapDescriptors>(info, info.versionInfo());
}
