// The equaliser's preset wiring: the module-wide preset library and the instance's program changes.

#include "base/Platform.h"
#include "framework/GenericPluginModule.h"
#include "framework/VersionInfo.h"
#include "presets/PresetLibrary.h"
#include "product/FactoryInstallation.h"
#include "product/VireoPlugin.h"

namespace {
constexpr const char* kPresetFolderKey = "PresetFolder";
constexpr const char* kSpectrumType = "Spectrum";
constexpr const char* kSpectrumExtension = ".spectrum";
} // namespace

void VireoPlugin::firstInstanceSettingsRead(GenericPluginModule& module) {
    // The library is created over the module's preset folder, with an application data folder
    // named after the display name.
    PresetLibrary& library = PresetLibrary::createCurrent(
        module.presetFolder, PresetLibrary::applicationDataFolderFor(displayName()));

    std::string version1Folder;
    if (module.settingsStore) {
        // The preset folder setting stored under the version 1 product key; it stays empty when
        // there is no store or no such value, and is passed on either way.
        SettingsStore::Reader first(*module.settingsStore, SettingsStore::productKey(pluginName, 1));
        version1Folder = first.text(kPresetFolderKey, std::string(), std::string());
    }
    library.addVersion1Folder(version1Folder);
    // Files ending in ".spectrum" become the library's "Spectrum" component type.
    library.registerComponentType(kSpectrumType, kSpectrumExtension);

    // Release builds never replace a file the user may have changed; beta builds refresh them.
    const bool overwrite = module.versionInfo && module.versionInfo->betaNumber() > 0;
    FactoryInstallation::atStart(library, module.settingsStore.get(), settingsKey(),
                                 VersionInfo::moduleVersionText(), overwrite);
}

void VireoPlugin::lastInstanceTeardown(GenericPluginModule& module) {
    // The framework's teardown runs before the library it may still use is destroyed.
    GenericPlugin::lastInstanceTeardown(module);
    PresetLibrary::destroyCurrent();
}

void VireoPlugin::presetFolderChanged() {
    // Does nothing when no library exists.
    if (PresetLibrary* library = PresetLibrary::current()) library->setPresetRoot(presetFolder());
}

void VireoPlugin::loadProgram(int32_t position) {
    // Program changes that arrive before presets exist are ignored.
    if (presets_) presets_->loadProgram(position);
}
