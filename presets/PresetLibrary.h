#pragma once
// The preset library of one loaded plug-in library (a module-wide object: created by the first instance,
// destroyed after the last one, under the module lock).
//
// It holds the product's preset manager (".mvp" below the preset root), the component preset managers
// (one per registered component file type, in the application-data folder), installs the factory
// content from the embedded container and names the per-user files that belong to presets (the
// interface-settings defaults, the favourites).
//
// Folders (all UTF-8, ending in the platform separator):
//   preset root            the "PresetFolder" setting; by default <documents>/Morvek/Presets/Vireo 2/
//   application data       <application data>/Morvek/Vireo 2/ (XDG data folder on Linux)
//   component presets T    <application data>/Morvek/Vireo 2/Component Presets/T/
//   interface defaults     <application data>/Morvek/Vireo 2/InterfaceDefaults.mvd
//   favourites             <preset root>/Favorites.txt
//
// Thread: main for everything.

#include "presets/FactoryPresets.h"
#include "presets/PresetFolder.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class PresetLibrary {
public:
    static constexpr const char* kInterfaceDefaultsFile = "InterfaceDefaults.mvd";
    static constexpr const char* kComponentPresetsFolder = "Component Presets";
    static constexpr const char* kVersion1FolderName = "V1 Preset Folder";

    // presetRoot and applicationData may lack their trailing separator; the root is scanned at once.
    PresetLibrary(const std::string& presetRoot, const std::string& applicationData,
                  std::string extension = ".mvp");
    ~PresetLibrary();
    PresetLibrary(const PresetLibrary&) = delete;
    PresetLibrary& operator=(const PresetLibrary&) = delete;

    // The application-data folder of a product display name ("Vireo 2"): the system's per-user data
    // folder (the program-files folder when there is none), "Morvek", the display name.
    static std::string applicationDataFolderFor(const std::string& displayName);

    // --- the product's presets
    PresetManager& presets() noexcept { return *presets_; }
    const std::string& presetRoot() const noexcept { return presets_->path(); }
    // Switches the root (the preset folder setting changed) and rescans it.
    void setPresetRoot(const std::string& folder);
    const std::string& applicationData() const noexcept { return applicationData_; }
    std::string interfaceDefaultsPath() const;
    std::string favoritesPath() const;

    // Scans folder (the first version's preset folder setting) as an extra folder "V1 Preset Folder"
    // of the product's manager; an empty folder text adds nothing.
    void addVersion1Folder(const std::string& folder);

    // --- component presets
    // Creates <application data>/Component Presets/<type>/ with its parents and a manager on it for
    // files of extension. Registering a type again returns its manager.
    PresetManager& registerComponentType(const std::string& type, const std::string& extension);
    // Manager by number: -1 the product's, 0.. the component managers in registration order; null
    // beyond.
    PresetManager* presetManager(int number) noexcept;
    PresetManager* componentManager(const std::string& type) noexcept;
    int componentManagerCount() const noexcept { return int(components_.size()); }

    // --- factory content
    // "ApplicationData" into the application-data folder (result ignored), "FactoryPresets" into the
    // preset root (the result), then every manager's root is rescanned. error gets the first reason.
    bool installFactoryContent(std::span<const uint8_t> container, bool overwrite,
                               std::string* error = nullptr);
    // The same from the embedded container (false when the library carries none).
    bool installFactoryContent(bool overwrite, std::string* error = nullptr);
    // First start of an instance after the settings were read: when the version changed since the last
    // start, the unchanged obsolete factory presets are deleted and the factory content installed;
    // otherwise it is installed only when the root is empty. overwrite only for beta builds.
    // Returns whether an installation ran.
    bool installAtStart(bool versionChanged, bool overwrite);
    // The preset menu's restore command: installs with overwrite; on failure message gets
    // FactoryPresets::kRestoreFailedMessage and the result is false.
    bool restoreFactoryPresets(std::string& message);

    // --- the library of the running plug-in library (module-wide; null while no instance lives)
    static PresetLibrary* current() noexcept;
    // Creates (replacing any) / destroys the module-wide library. Thread: main, under the module lock.
    static PresetLibrary& createCurrent(const std::string& presetRoot, const std::string& applicationData);
    static void destroyCurrent() noexcept;

private:
    std::unique_ptr<PresetManager> presets_;
    std::string applicationData_;
    std::vector<std::pair<std::string, std::unique_ptr<PresetManager>>> components_;
};
