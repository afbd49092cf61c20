#pragma once
// The objects all instances of this library share: created by the first instance, destroyed after the
// last one, guarded by one module-wide lock (instance creation and destruction take it too).
//
// Present now: the live-instance count, the instance list, the version numbers, the settings store with
// the shared settings, and the MIDI controller mapping. The preset managers join here; GenericPlugin's
// first-instance initialisation and last-instance teardown are the hooks that create and release them.

#include "base/LockedObject.h"
#include "framework/ControllerMapping.h"
#include "framework/GenericPluginInstanceList.h"
#include "framework/GenericPluginSettings.h"
#include "framework/SettingsStore.h"
#include "framework/VersionInfo.h"

#include <cstdint>
#include <memory>
#include <string>

class GenericPluginModule : public LockedObject {
public:
    // The one set of this library. Thread: any (lock it before touching the members).
    static GenericPluginModule& instance();

    // Live instances of this library.
    int32_t liveInstances = 0;
    // The instances of this library (private mode: no other library shares it). Null while none lives.
    std::unique_ptr<GenericPluginInstanceList> instanceList;
    // The library's version numbers; null while no instance lives.
    std::unique_ptr<VersionInfo> versionInfo;
    // The per-user settings store every settings object of the library writes to.
    std::shared_ptr<SettingsStore> settingsStore;
    // The library's shared settings.
    std::unique_ptr<GenericPlugin::SharedSettings> sharedSettings;
    // The editor sizes the product declared (first-instance initialisation).
    EditorLayoutInfo editorLayouts;
    // The preset folder ("PresetFolder"), with a trailing separator.
    std::string presetFolder;
    // The MIDI controller mapping all instances share.
    std::unique_ptr<ControllerMapping> midiMapping;

    // Whether the module-wide objects exist (between first-instance initialisation and last teardown).
    bool hasObjects() const noexcept { return versionInfo != nullptr; }
};
