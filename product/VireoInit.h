#pragma once
// The static description of the product: what every plug-in object of this library carries, and what the
// host boundary builds its descriptor texts from before any instance exists.

#include "framework/GenericPluginInfo.h"

class VireoInit {
public:
    static constexpr int32_t kType = GenericPluginInfo::kEqualizer;
    // Mono configuration offered (0x2), side-chain input (0x8), 0x800, provider-form plug-in id (0x1000).
    static constexpr uint32_t kFlags = 0x180A;
    static constexpr const char* kSignature = "MVe2";
    static constexpr const char* kName = "Vireo";

    // Fills type, flags, signature and name. Thread: any.
    static void fillInfo(GenericPluginInfo& info);
};
