/*
 * Defines the per-instance and per-library settings classes and the model's hooks that create
 * them. Each class serializes the framework's properties first and then its own under fixed names,
 * with the third argument as the default. Both kinds are built over the module's single settings
 * store and this instance's settings key. The instance settings also receive the editor layouts
 * that firstInstanceInitialization stores in the module.
 */
#include "product/VireoSettings.h"

#include "framework/GenericPluginModule.h"
#include "framework/SystemSettingsStore.h"
#include "product/SettingsFileStore.h"

VireoPlugin::VireoSettings::VireoSettings(GenericPlugin& owner, std::shared_ptr<SettingsStore> store,
                                          std::string key, const EditorLayoutInfo& layouts)
    : Settings(owner, std::move(store), std::move(key), layouts) {}

void VireoPlugin::VireoSettings::serialize(SettingSerializer& s) {
    // The base properties come first, so the product's keys follow the framework's in the same
    // store.
    Settings::serialize(s);
    s.property("GainQInteraction", gainQInteraction, false);
    s.property("PianoRoll", pianoRoll, false);
    s.property("ShowOutputLevelMeter", showOutputLevelMeter, true);
}

VireoPlugin::VireoSharedSettings::VireoSharedSettings(std::shared_ptr<SettingsStore> store, std::string key)
    : SharedSettings(std::move(store), std::move(key)) {}

void VireoPlugin::VireoSharedSettings::serialize(SettingSerializer& s) {
    SharedSettings::serialize(s);
    s.property("AutoAdjustDisplayRange", autoAdjustDisplayRange, true);
    s.property("ShowMouseFrequency", showMouseFrequency, true);
}

// ---------------------------------------------------------------------------------------------------------
// VireoPlugin: settings and first-instance initialisation

EditorLayoutInfo VireoPlugin::editorLayoutInfo() {
    EditorLayoutInfo layouts;
    // Four fixed sizes in layout order; minWidth and minHeight match the smallest of them, and
    // freeSizing is off, so only these sizes are offered.
    layouts.sizes = {{720, 465}, {850, 524}, {1000, 616}, {1200, 740}};
    layouts.defaultLayout = 1;
    layouts.panelCount = 0;
    layouts.freeSizing = false;
    layouts.minWidth = 720;
    layouts.minHeight = 465;
    return layouts;
}

void VireoPlugin::firstInstanceInitialization(GenericPluginModule& module) {
    // The framework's module-wide objects are set up first, then the layouts that createSettings
    // later passes to every instance.
    GenericPlugin::firstInstanceInitialization(module);
    module.editorLayouts = editorLayoutInfo();
}

std::unique_ptr<SettingsStore> VireoPlugin::createSettingsStore() {
    // The system's own per-user store (the registry on Windows) where there is one.
    if (SystemSettingsStore::available()) return std::make_unique<SystemSettingsStore>();
    std::string path = SettingsFileStore::defaultPath();
    // Without a per-user folder the settings live for the session only.
    if (path.empty()) return GenericPlugin::createSettingsStore();
    return std::make_unique<SettingsFileStore>(std::move(path));
}

std::unique_ptr<GenericPlugin::SharedSettings> VireoPlugin::createSharedSettings() {
    // Shared and per-instance settings use the same module store and the same key.
    return std::make_unique<VireoSharedSettings>(GenericPluginModule::instance().settingsStore,
                                                 settingsKey());
}

std::unique_ptr<GenericPlugin::Settings> VireoPlugin::createSettings() {
    GenericPluginModule& module = GenericPluginModule::instance();
    return std::make_unique<VireoSettings>(*this, module.settingsStore, settingsKey(), module.editorLayouts);
}
