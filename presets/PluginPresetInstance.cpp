/*
 * Adapts a GenericPlugin to IPresetInstance, forwarding the state-block accessors to the plugin,
 * and runs the preset operations against the module's current PresetLibrary. all_ holds every
 * plugin parameter for whole presets and the state block, while interface_ holds only the
 * interface-settings parameters for the defaults file. loadDefaultPreset raises loadingDefault_
 * around loadPreset so that the defaults file replaces the remembered interface values. Every
 * successful load or save ends in announcePreset.
 */
#include "presets/PluginPresetInstance.h"

#include "base/Check.h"
#include "framework/AbstractPluginParameter.h"
#include "framework/GenericPlugin.h"
#include "presets/CollectionPresetLoader.h"
#include "presets/FileStream.h"
#include "presets/InstancePresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"

#include <vector>

// all_ takes the parameters in index order, which is the order the parameter block and
// whole-preset files use.
PluginPresetInstance::PluginPresetInstance(GenericPlugin& plugin)
    : plugin_(plugin), all_(&plugin, "", plugin.signature) {
    for (int i = 0; i < plugin.parameterCount(); ++i)
        all_.add(plugin.parameterAt(i));
    refreshInterfaceSettings();
}

PluginPresetInstance::~PluginPresetInstance() = default;

void PluginPresetInstance::refreshInterfaceSettings() {
    // The collection is rebuilt rather than extended, so calling this again does not add
    // parameters twice.
    interface_ = std::make_unique<PresetParameterCollection>(&plugin_, plugin_.interfaceSettingsName(),
                                                             plugin_.signature);
    for (AbstractPluginParameter* p : plugin_.interfaceSettings().parameters())
        interface_->add(p);
}

PresetLibrary* PluginPresetInstance::library() const noexcept {
    return PresetLibrary::current();
}

// The record is set and "Modified" cleared before the host and the listener are told, so both read
// the new state.
void PluginPresetInstance::announcePreset(const std::string& name, const std::string& path) {
    plugin_.setPresetRecord(name, path);
    plugin_.setPresetModified(false);
    if (GenericPlugin::Adapter* adapter = plugin_.adapter()) adapter->stateChanged(0);
    plugin_.notifyListener(GenericPlugin::kPresetChanged, 0);
}

ErrorResult PluginPresetInstance::loadPreset(const PresetEntry& entry) {
    VIREO_MAIN_THREAD();
    const PresetEntry preset = entry; // the entry may belong to a folder that a listener rescans
    plugin_.beginChangeGroup();
    // The interface values are captured before the load; interface_ is not rebuilt during the
    // load, so kept lines up with it index for index.
    std::vector<float> kept;
    interface_->getAllPlain(kept);
    ErrorResult result = InstancePresets::loadFile(*this, preset.path);
    if (loadingDefault_) {
        applyInterfaceDefaults();
    } else {
        // A preset never changes the analyser settings of a running instance.
        for (int i = 0; i < interface_->count(); ++i)
            if (AbstractPluginParameter* p = interface_->at(i); p && p->currentPlain() != kept[size_t(i)])
                p->setPlain(kept[size_t(i)], 0);
    }
    // The reset request falls inside the change group, together with the loaded values.
    plugin_.requestFirstReset();
    plugin_.endChangeGroup();
    if (result.ok()) announcePreset(preset.name, preset.path);
    return result;
}

bool PluginPresetInstance::savePreset(const PresetEntry& entry) {
    VIREO_MAIN_THREAD();
    const PresetEntry preset = entry;
    // An empty path fails before anything is written or announced.
    if (preset.path.empty() || !PresetFile::writeFile(preset.path, all_, InstancePresets::kPresetVersion))
        return false;
    // The library rescans before the announcement, so listeners find the new file in the list.
    if (PresetLibrary* lib = library()) lib->presets().rescanRoot();
    announcePreset(preset.name, preset.path);
    return true;
}

bool PluginPresetInstance::loadDefaultPreset() {
    PresetLibrary* lib = library();
    // Without a library or a matching entry, only the interface defaults are applied and the
    // result is false.
    const PresetEntry* entry = lib ? lib->presets().findByName(plugin_.defaultPresetName(), true) : nullptr;
    if (entry == nullptr) {
        applyInterfaceDefaults();
        return false;
    }
    const PresetEntry preset = *entry;
    // The flag is read inside loadPreset to choose the defaults file over the remembered interface
    // values.
    loadingDefault_ = true;
    const ErrorResult result = loadPreset(preset);
    loadingDefault_ = false;
    return result.ok();
}

bool PluginPresetInstance::loadProgram(int64_t position) {
    PresetLibrary* lib = library();
    const PresetEntry* entry = lib ? lib->presets().entryAt(position) : nullptr;
    if (entry == nullptr) return false;
    return loadPreset(*entry).ok();
}

bool PluginPresetInstance::renameCurrentPreset(const std::string& name, int reportMode) {
    // An unchanged name returns early, so neither the host nor the listener is notified.
    if (name == plugin_.presetName()) return false;
    std::string path;
    if (PresetLibrary* lib = library())
        if (const PresetEntry* e = lib->presets().findByName(name, false)) path = e->path;
    plugin_.setPresetRecord(name, path);
    if (reportMode == kLoadedName)
        if (GenericPlugin::Adapter* adapter = plugin_.adapter()) adapter->stateChanged(0);
    plugin_.notifyListener(GenericPlugin::kPresetChanged, 0);
    return true;
}

bool PluginPresetInstance::storeInterfaceDefault(int index) {
    PresetLibrary* lib = library();
    // positionOf is negative for a parameter that is not in the interface collection, which
    // refuses the write.
    const int position = interface_->positionOf(plugin_.parameterAt(index));
    if (lib == nullptr || position < 0 || lib->interfaceDefaultsPath().empty()) return false;
    const std::string path = lib->interfaceDefaultsPath();
    // First a partial update of the one value at position; when that fails, the whole collection
    // is written as a new file.
    if (PresetFile::writeFile(path, *interface_, InstancePresets::kPresetVersion, position, 1)) return true;
    // A file of another layout (or none): the whole collection as a new file.
    return PresetFile::writeFile(path, *interface_, InstancePresets::kPresetVersion);
}

bool PluginPresetInstance::applyInterfaceDefaults() {
    PresetLibrary* lib = library();
    if (lib == nullptr || interface_->count() == 0) return false;
    const std::string path = lib->interfaceDefaultsPath();
    // A missing file returns false and leaves the interface parameters as they are.
    if (path.empty() || !FileStream::exists(path)) return false;
    return CollectionPresetLoader::loadFile(*interface_, path, InstancePresets::kPresetVersion).ok();
}

// ---------------------------------------------------------------------------------------------------------
// IPresetInstance

GenericParameterOwner& PluginPresetInstance::changeOwner() {
    return plugin_;
}

std::string PluginPresetInstance::pluginSignature() const {
    return plugin_.signature;
}

CustomSettings& PluginPresetInstance::customSettings() {
    return plugin_.customSettings();
}

void PluginPresetInstance::customSettingsChanged() {
    plugin_.notifyListener(GenericPlugin::kCustomSettingsChanged, 0);
}

std::string PluginPresetInstance::currentPresetName() const {
    return plugin_.presetName();
}

// Goes through renameCurrentPreset, so restoring the name already shown notifies nobody.
void PluginPresetInstance::setCurrentPresetName(const std::string& name, int reportMode) {
    renameCurrentPreset(name, reportMode);
}

bool PluginPresetInstance::presetModified() const {
    return plugin_.presetModified();
}

void PluginPresetInstance::setPresetModified(bool modified) {
    plugin_.setPresetModified(modified);
}

int PluginPresetInstance::storedInstanceNumber() const {
    return plugin_.storedInstanceNumber();
}

void PluginPresetInstance::restoreInstanceNumber(int number) {
    plugin_.restoreInstanceNumber(number);
}

bool PluginPresetInstance::followsTrackName() const {
    return plugin_.followsTrackName();
}

std::string PluginPresetInstance::instanceName() const {
    return plugin_.instanceName();
}

void PluginPresetInstance::restoreInstanceName(bool follows, const std::string& name) {
    plugin_.setFollowsTrackName(follows);
    plugin_.setInstanceName(name);
}
