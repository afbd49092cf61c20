#pragma once
// The two factories the entry record hands out: the plug-in factory (one plug-in, instances created as
// ClapPluginAdapter) and the preset-discovery factory (one provider). Both are constant records that only
// read the module's descriptors. Thread: main for every call (the host's rule), no lock taken.

#include "host/ClapApi.h"

class ClapFactories {
public:
    static const clap_plugin_factory_t* pluginFactory() noexcept;
    static const clap_preset_discovery_factory_t* presetDiscoveryFactory() noexcept;
};
