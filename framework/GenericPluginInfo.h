#pragma once
// The product record every plug-in object carries: type, info flags, signature, name and (created on
// first use) the version numbers.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/VersionInfo.h"

class GenericPluginInfo {
public:
    // Type codes; the host boundary derives the second feature text from them.
    enum Type : int32_t {
        kInstrument = 1,
        kFilter = 2,
        kDelay = 3,
        kCompressor = 4,
        kEqualizer = 5,
        kDistortion = 6,
        kAnalyzer = 7,
        kReverb = 8,
    };
    // Info flag bits.
    enum Flag : uint32_t {
        kFlagMonoConfiguration = 0x2,      // the mono channel configuration is offered
        kFlagSurroundConfigurations = 0x4, // surround channel configurations are offered
        kFlagSideChain = 0x8,              // the plug-in has a side-chain input
        kFlagTrackInfo = 0x20,             // host track information is applied
        kFlagProviderPluginId = 0x1000,    // the plug-in id takes the preset-provider form
        kFlagSharedInstanceList = 0x2000,  // instances of all the maker's libraries share one list
    };

    GenericPluginInfo() = default;
    GenericPluginInfo(const GenericPluginInfo& other);
    GenericPluginInfo& operator=(const GenericPluginInfo& other);
    virtual ~GenericPluginInfo();

    int32_t pluginType = 0;
    uint32_t infoFlags = 0;
    std::string signature;  // 4 characters, "MVe2"
    std::string pluginName; // "Vireo"

    bool hasFlag(uint32_t flag) const noexcept { return (infoFlags & flag) != 0; }
    // The signature as a 32-bit code, first character in the top byte.
    uint32_t signatureCode() const noexcept;
    // The version numbers, read on first use. Thread: main.
    const VersionInfo& versionInfo() const;
    // The name, followed by a space and the major number when it exceeds 1: "Vireo 2". Thread: main.
    std::string displayName() const;

private:
    mutable std::unique_ptr<VersionInfo> version_;
};
