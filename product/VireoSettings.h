#pragma once
// The equaliser's own settings, stored after the framework's under the product key
// (Software\Morvek\Vireo\2.0) and written back whenever they change.

#include "framework/GenericPluginSettings.h"
#include "product/VireoPlugin.h"

// One per instance.
class VireoPlugin::VireoSettings : public GenericPlugin::Settings {
public:
    VireoSettings(GenericPlugin& owner, std::shared_ptr<SettingsStore> store, std::string key,
                  const EditorLayoutInfo& layouts);

    Property<bool> gainQInteraction{this, false};    // "GainQInteraction": gain-Q interaction of the display
    Property<bool> pianoRoll{this, false};           // "PianoRoll": the piano display under the EQ display
    Property<bool> showOutputLevelMeter{this, true}; // "ShowOutputLevelMeter"

    void serialize(SettingSerializer& s) override;
};

// One per loaded library.
class VireoPlugin::VireoSharedSettings : public GenericPlugin::SharedSettings {
public:
    VireoSharedSettings(std::shared_ptr<SettingsStore> store, std::string key);

    Property<bool> autoAdjustDisplayRange{this, true}; // "AutoAdjustDisplayRange": range grows while dragging
    Property<bool> showMouseFrequency{this, true};     // "ShowMouseFrequency": readout follows the pointer

    void serialize(SettingSerializer& s) override;
};
