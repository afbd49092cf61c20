#pragma once
// The settings store that the system keeps itself (the current user's registry on Windows), reached
// through Platform::readSystemSettings / writeSystemSettings. Keys and value names are the store's own
// ("Software\Morvek\Vireo\2.0", "InterfaceLayout"); a value of another kind than a setting asks for
// counts as absent, so the setting keeps its default.

#include "framework/SettingsStore.h"

class SystemSettingsStore : public SettingsStore {
public:
    // Whether the system has such a store (else a settings file serves). Thread: any.
    static bool available();

    bool readKey(std::string_view key, Values& values) override;
    bool writeKey(std::string_view key, const Values& values) override;
};
