#pragma once
// The preset side of one instance model: implements IPresetInstance over a GenericPlugin (parameters,
// custom settings, current-preset record, identity for the state block) and carries the instance's
// preset operations: load, save, the current preset name, program changes and the interface-settings
// defaults.
//
// Loading a preset: inside one change group, the "InterfaceSettings" parameters are remembered, the file
// is loaded (the instance's loader, then the first version's), and the remembered values are put back
// (a preset never changes the analyser settings of a running instance) unless the default preset is
// being loaded at instance start, which applies the interface-settings defaults file instead. On success
// the current-preset record takes the preset's name and path, "Modified" becomes false, the host hears
// that the state changed (argument 0) and the editor gets -1026.
//
// Thread: main for everything.

#include "presets/ErrorResult.h"
#include "presets/PresetEntry.h"
#include "presets/PresetInstance.h"
#include "presets/PresetParameterCollection.h"

#include <cstdint>
#include <memory>
#include <string>

class GenericPlugin;
class PresetLibrary;

class PluginPresetInstance : public IPresetInstance {
public:
    // plugin's parameters must all be registered; they are collected here in index order.
    explicit PluginPresetInstance(GenericPlugin& plugin);
    ~PluginPresetInstance() override;

    // Collects the "InterfaceSettings" parameters again (after the product filled that collection).
    void refreshInterfaceSettings();

    // --- instance operations
    // Loads the entry's file (see above). The library (for the defaults file) is the module's current
    // one unless given.
    ErrorResult loadPreset(const PresetEntry& entry);
    ErrorResult loadPresetFile(const std::string& path) { return loadPreset(PresetEntry::fromPath(path)); }
    // Writes the binary preset of every parameter to the entry's path; false (nothing changed) when it
    // cannot be written. On success: the library rescans, the record takes name and path, "Modified"
    // false, the host hears state changed (0), the editor gets -1026.
    bool savePreset(const PresetEntry& entry);
    // Instance start: loads the library's first-group preset named plugin.defaultPresetName() with the
    // loading-default flag raised, or, when there is none, applies the interface-settings defaults.
    // True when a default preset was loaded.
    bool loadDefaultPreset();
    // MIDI program change: loads the entry at a flattened position; beyond the list nothing happens.
    // Returns whether a preset was loaded.
    bool loadProgram(int64_t position);
    // Renames the current preset: false when the name is unchanged. The path becomes that of the first
    // entry of the name in the whole list (or empty); mode kLoadedName also tells the host the state
    // changed; the editor gets -1026.
    bool renameCurrentPreset(const std::string& name, int reportMode);

    // The interface-settings defaults file: after the user changed interface parameter `index` (an
    // instance index), writes that one value into the file, or the whole collection as a new file when
    // the partial update fails. Returns whether the file was written.
    bool storeInterfaceDefault(int index);
    // Loads the defaults file into the interface parameters; a missing file changes nothing (false).
    bool applyInterfaceDefaults();

    PresetParameterCollection& interfaceCollection() noexcept { return *interface_; }
    bool loadingDefault() const noexcept { return loadingDefault_; }

    // --- IPresetInstance
    PresetParameterCollection& presetParameters() override { return all_; }
    GenericParameterOwner& changeOwner() override;
    std::string pluginSignature() const override;
    CustomSettings& customSettings() override;
    void customSettingsChanged() override;
    int perTrackIndex() const override { return perTrackIndex_; }
    void setPerTrackIndex(int index) override { perTrackIndex_ = index; }
    std::string currentPresetName() const override;
    void setCurrentPresetName(const std::string& name, int reportMode) override;
    bool presetModified() const override;
    void setPresetModified(bool modified) override;
    int storedInstanceNumber() const override;
    void restoreInstanceNumber(int number) override;
    bool followsTrackName() const override;
    std::string instanceName() const override;
    void restoreInstanceName(bool followsTrackName, const std::string& name) override;

private:
    PresetLibrary* library() const noexcept;
    void announcePreset(const std::string& name, const std::string& path);

    GenericPlugin& plugin_;
    PresetParameterCollection all_;
    std::unique_ptr<PresetParameterCollection> interface_;
    int perTrackIndex_ = -1;
    bool loadingDefault_ = false;
};
