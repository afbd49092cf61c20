/*
 * Loads and saves the plugin's settings through a SettingsStore. SettingsBase reads or writes a
 * property set under one key, using the same serialize function in both directions. After loaded
 * is set, each property change requests a batched update, which writes the values and fires
 * changed. SharedSettings holds the module-wide options and derives the acceleration and scale
 * values the module uses, which maker values can override. Settings holds the per-instance editor
 * layout, bounded by the layout info. GenericPlugin reads everything at start, writes it back for
 * the first instance, marks both sets loaded, and manages the preset folder and the module's MIDI
 * controller mapping.
 */
#include "framework/GenericPluginSettings.h"

#include "base/Check.h"
#include "base/Platform.h"
#include "base/Utf8.h"
#include "framework/ControllerMapping.h"
#include "framework/GenericPluginModule.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/MidiControllerMapFile.h"

#include <algorithm>
#include <filesystem>

// ---------------------------------------------------------------------------------------------------------
// SettingsBase

GenericPlugin::SettingsBase::SettingsBase(std::shared_ptr<SettingsStore> store, std::string key)
    : store_(std::move(store)), key_(std::move(key)) {}

GenericPlugin::SettingsBase::~SettingsBase() = default;

// With no store this returns false and the properties keep their current values; otherwise the
// result is whether the reader found anything under the key.
bool GenericPlugin::SettingsBase::read() {
    VIREO_MAIN_THREAD();
    if (!store_) return false;
    SettingsStore::Reader reader(*store_, key_);
    serialize(reader);
    return reader.found();
}

// The commit result is kept in writeFailed_ as well as returned, so a failed write stays visible
// after the call.
bool GenericPlugin::SettingsBase::write() {
    VIREO_MAIN_THREAD();
    if (!store_) return false;
    SettingsStore::Writer writer(*store_, key_);
    serialize(writer);
    writeFailed_ = !writer.commit();
    return !writeFailed_;
}

// Changes that arrive before loaded is set come from reading and must not trigger a write back to
// the store.
void GenericPlugin::SettingsBase::propertyChanged(AbstractProperty* which) {
    if (which == &loaded) {
        // Becoming loaded announces the values that were just read; it writes nothing.
        changed.fire(this);
        return;
    }
    if (!loaded) return; // values being read at start
    requestUpdate();     // once per batch; a change made while writing is not written again
}

// This is the batched step requested by propertyChanged: write first, then tell the listeners,
// then let the base finish the update.
void GenericPlugin::SettingsBase::update() {
    write();
    changed.fire(this);
    UpdatedObject::update();
}

// ---------------------------------------------------------------------------------------------------------
// SharedSettings

GenericPlugin::SharedSettings::SharedSettings(std::shared_ptr<SettingsStore> store, std::string key)
    : SettingsBase(std::move(store), std::move(key)) {
    // Derived at construction so the module has values before anything is read; readSettings
    // derives them again after reading.
    deriveModuleValues();
}

// Each entry gives the stored name, the property and its default; the same list serves both
// reading and writing.
void GenericPlugin::SharedSettings::serialize(SettingSerializer& s) {
    s.property("EnableMIDIProgramChanges", enableMidiProgramChanges, false);
    s.property("GraphicsAcceleration", graphicsAcceleration, 1);
    s.property("RetinaEnabled", retinaEnabled, kNoScaleOverride);
    s.property("showInteractiveHelp", showInteractiveHelp, true);
    s.property("showWelcomeHint", showWelcomeHint, false);
    s.property("ShowComponentDisplays", showComponentDisplays, true);
    s.property("PresetBrowserTypeToSearch", presetBrowserTypeToSearch, true);
}

double GenericPlugin::SharedSettings::scaleOverrideOf(int32_t r) noexcept {
    if (r < 100) return r == kNoScaleOverride ? 0.0 : 1.0;
    return r / 100.0;
}

void GenericPlugin::SharedSettings::deriveModuleValues() {
    accelerationInUse_ = graphicsAcceleration.value();
    scaleOverride_ = scaleOverrideOf(retinaEnabled.value());
}

// Maker values change only the derived values, never the properties, so they are never written
// back to the user's store. Only entries of integer kind count; for example, RetinaEnabled 450 is
// clamped to 300 and gives 3.0.
void GenericPlugin::SharedSettings::applyMakerOverrides(const SettingsStore::Values& makerValues) {
    const auto integerOf = [&](const char* name, int32_t& out) {
        const auto it = makerValues.find(name);
        if (it == makerValues.end() || it->second.kind != SettingsStore::Value::Kind::Integer) return false;
        out = it->second.integer;
        return true;
    };
    int32_t v = 0;
    if (integerOf("GraphicsAcceleration", v)) accelerationInUse_ = v;
    if (integerOf("RetinaEnabled", v)) scaleOverride_ = scaleOverrideOf(std::clamp(v, 0, 300));
}

// ---------------------------------------------------------------------------------------------------------
// Settings

namespace {
// Upper bound for interfacePanels: 0 for no panels, 1 << panels otherwise (3 panels give 8),
// capped at 1 << 30 so the shift cannot overflow.
int32_t panelLimit(int32_t panels) {
    return panels <= 0 ? 0 : (panels >= 30 ? (int32_t(1) << 30) : (int32_t(1) << panels));
}
} // namespace

// The layout index runs from kFreeSizeLayout (with free sizing) or 0 up to layoutCount - 1, and
// never below 0; the default layout is clamped into that range. Width and height run from the
// minimum to the larger of the minimum and the fixed maximum.
GenericPlugin::Settings::Settings(GenericPlugin& owner, std::shared_ptr<SettingsStore> store, std::string key,
                                  const EditorLayoutInfo& layouts)
    : SettingsBase(std::move(store), std::move(key)),
      interfaceLayout(this,
                      std::clamp(layouts.defaultLayout, layouts.freeSizing ? kFreeSizeLayout : 0,
                                 std::max(layouts.layoutCount() - 1, 0)),
                      layouts.freeSizing ? kFreeSizeLayout : 0, std::max(layouts.layoutCount() - 1, 0)),
      interfacePanels(this, 0, 0, panelLimit(layouts.panelCount)),
      interfaceWidth(this, layouts.minWidth, layouts.minWidth, std::max(layouts.minWidth, kMaxWidth)),
      interfaceHeight(this, layouts.minHeight, layouts.minHeight, std::max(layouts.minHeight, kMaxHeight)),
      owner_(owner), layouts_(layouts) {}

// Only the properties the layout info makes meaningful are stored; the others keep their
// constructed defaults and never reach the store.
void GenericPlugin::Settings::serialize(SettingSerializer& s) {
    if (layouts_.layoutCount() > 1 || layouts_.freeSizing)
        s.property("InterfaceLayout", interfaceLayout, layouts_.defaultLayout);
    if (layouts_.panelCount > 0) s.property("InterfacePanels", interfacePanels, 0);
    if (layouts_.freeSizing) {
        s.property("InterfaceWidth", interfaceWidth, layouts_.minWidth);
        s.property("InterfaceHeight", interfaceHeight, layouts_.minHeight);
    }
}

// ---------------------------------------------------------------------------------------------------------
// GenericPlugin: settings

GenericPlugin::SharedSettings* GenericPlugin::sharedSettings() const noexcept {
    return GenericPluginModule::instance().sharedSettings.get();
}

SettingsStore* GenericPlugin::settingsStore() const noexcept {
    return GenericPluginModule::instance().settingsStore.get();
}

std::string GenericPlugin::settingsKey() const {
    return SettingsStore::productKey(pluginName, versionInfo().majorNumber());
}

std::unique_ptr<SettingsStore> GenericPlugin::createSettingsStore() {
    return std::make_unique<MemorySettingsStore>();
}

std::unique_ptr<GenericPlugin::SharedSettings> GenericPlugin::createSharedSettings() {
    return std::make_unique<SharedSettings>(GenericPluginModule::instance().settingsStore, settingsKey());
}

std::unique_ptr<GenericPlugin::Settings> GenericPlugin::createSettings() {
    GenericPluginModule& module = GenericPluginModule::instance();
    return std::make_unique<Settings>(*this, module.settingsStore, settingsKey(), module.editorLayouts);
}

void GenericPlugin::createInstanceSettings() {
    settings_ = createSettings();
}

bool GenericPlugin::programChangesEnabled() const noexcept {
    const SharedSettings* shared = sharedSettings();
    return shared != nullptr && shared->enableMidiProgramChanges.value();
}

std::string GenericPlugin::defaultPresetFolder() const {
    const char sep = Platform::pathSeparator;
    // The path ends with a separator, so a file name can be appended directly.
    return Platform::documentsFolder() + sep + "Morvek" + sep + "Presets" + sep + displayName() + sep;
}

std::string GenericPlugin::presetFolder() const {
    return GenericPluginModule::instance().presetFolder;
}

// The commit result is ignored: the new folder stays in effect in memory even if the store cannot
// be written.
void GenericPlugin::setPresetFolder(const std::string& folder) {
    VIREO_MAIN_THREAD();
    GenericPluginModule& module = GenericPluginModule::instance();
    module.presetFolder = folder;
    if (module.settingsStore) {
        SettingsStore::Writer writer(*module.settingsStore, settingsKey());
        writer.text("PresetFolder", folder, defaultPresetFolder());
        writer.commit();
    }
    presetFolderChanged();
}

// Shared settings come first and their derived values are refreshed only after a read. The preset
// folder is handled last, and writing never changes module.presetFolder.
void GenericPlugin::serializeAllSettings(SettingSerializer& s) {
    GenericPluginModule& module = GenericPluginModule::instance();
    if (SharedSettings* shared = module.sharedSettings.get()) shared->serialize(s);
    if (settings_) settings_->serialize(s);
    if (SharedSettings* shared = module.sharedSettings.get(); shared && !s.isWriting())
        shared->deriveModuleValues();

    const std::string stored = s.text("PresetFolder", module.presetFolder, defaultPresetFolder());
    if (!s.isWriting() && stored != module.presetFolder) {
        // A folder that no longer exists gives way to the default one.
        std::error_code error;
        // An empty text counts as a missing folder. The error_code form of is_directory reports
        // failure as false instead of throwing.
        const bool exists = !stored.empty() && std::filesystem::is_directory(pathFromUtf8(stored), error);
        module.presetFolder = exists ? stored : defaultPresetFolder();
    }
}

// The order matters: read the stored values, apply the maker overrides to the derived values,
// write back for the first instance, and only then set loaded.
void GenericPlugin::readSettings(bool firstInstance) {
    GenericPluginModule& module = GenericPluginModule::instance();
    if (module.settingsStore) {
        SettingsStore& store = *module.settingsStore;
        {
            SettingsStore::Reader reader(store, settingsKey());
            serializeAllSettings(reader);
        }
        if (module.sharedSettings) {
            SettingsStore::Reader maker(store, SettingsStore::kMakerKey);
            module.sharedSettings->applyMakerOverrides(maker.values());
        }
        // Writing back right after reading fills the store with every value, defaults included, so
        // later reads find each key.
        if (firstInstance) {
            SettingsStore::Writer writer(store, settingsKey());
            serializeAllSettings(writer);
            writer.commit(); // an unwritable store keeps the values in memory
        }
    }
    // Setting loaded last keeps the reads above from requesting writes; propertyChanged then fires
    // changed once for each set.
    if (settings_) settings_->loaded.assign(true);
    if (module.sharedSettings) module.sharedSettings->loaded.assign(true);
}

// ---------------------------------------------------------------------------------------------------------
// GenericPlugin: MIDI controller mapping

ControllerMapping* GenericPlugin::midiMapping() const noexcept {
    return GenericPluginModule::instance().midiMapping.get();
}

bool GenericPlugin::loadDefaultMidiMap() {
    ControllerMapping* mapping = midiMapping();
    return mapping != nullptr && MidiControllerMapFile::loadDefault(*mapping);
}

bool GenericPlugin::loadUserMidiMap() {
    ControllerMapping* mapping = midiMapping();
    return mapping != nullptr &&
           MidiControllerMapFile::load(*mapping, MidiControllerMapFile::userMapPath(displayName()));
}

bool GenericPlugin::saveMidiMap() {
    ControllerMapping* mapping = midiMapping();
    return mapping != nullptr &&
           MidiControllerMapFile::save(*mapping, MidiControllerMapFile::userMapPath(displayName()));
}

// Refreshes the processor's own copy of the mapping, which the audio thread reads entry by entry;
// the main-thread check guards the copy.
void GenericPlugin::copyMidiMappingInto(GenericPluginProcessor& processor) const {
    VIREO_MAIN_THREAD();
    if (const ControllerMapping* mapping = midiMapping()) processor.controllerMapping().copyFrom(*mapping);
}

// The adapter is told before the listener; without an adapter only the listener hears of the
// change.
void GenericPlugin::onMidiMappingChanged() {
    if (adapter_) adapter_->midiMappingChanged();
    notifyListener(kMidiMappingChanged, 0);
}
