/*
 * Decides whether to install factory presets by comparing the version recorded in the settings
 * store with the running one, and records the running version after a change. beforeIndexing wraps
 * atStart for a preset indexer: it builds a library on an absolute folder and allows overwrites
 * only in beta builds.
 */
#include "product/FactoryInstallation.h"

#include "base/Utf8.h"
#include "framework/SettingsStore.h"
#include "framework/VersionInfo.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"

#include <filesystem>

bool FactoryInstallation::atStart(PresetLibrary& library, SettingsStore* store, const std::string& productKey,
                                  const std::string& runningVersion, bool overwrite) {
    std::string storedVersion;
    if (store) {
        SettingsStore::Reader reader(*store, productKey);
        // With no store or no recorded value, storedVersion stays empty, so any non-empty running
        // version counts as a change.
        storedVersion = reader.text(kCurrentVersionKey, std::string(), std::string());
    }
    const bool versionChanged = storedVersion != runningVersion;
    const bool installed = library.installAtStart(versionChanged, overwrite);
    // The version is recorded after the installation attempt, whatever its result; with a null
    // store nothing is recorded, so every start counts as a first one.
    if (versionChanged && store) {
        SettingsStore::Writer writer(*store, productKey);
        writer.text(kCurrentVersionKey, runningVersion, std::string());
        writer.commit();
    }
    return installed;
}

bool FactoryInstallation::beforeIndexing(const std::string& presetFolder, SettingsStore* store,
                                         const std::string& productKey, const std::string& displayName) {
    // A relative folder would land wherever the host happens to run; nothing is written there.
    if (presetFolder.empty() || !std::filesystem::path(pathFromUtf8(presetFolder)).is_absolute())
        return false;
    const VersionInfo version = VersionInfo::ofThisModule();
    PresetLibrary library(presetFolder, PresetLibrary::applicationDataFolderFor(displayName));
    // A beta number above zero allows existing files to be overwritten, so beta builds refresh the
    // factory presets.
    return atStart(library, store, productKey, VersionInfo::moduleVersionText(), version.betaNumber() > 0);
}
