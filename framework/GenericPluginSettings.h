#pragma once
// User preferences that belong neither to a preset nor to the host's project, kept in the per-user
// settings store (SettingsStore) under the product key (Software\Morvek\Vireo\2.0) and written back as
// soon as they change, so that every instance and every later start of the host begins with the last
// choice.
//
// GenericPlugin::SharedSettings: one object per loaded library. GenericPlugin::Settings: one per
// instance. Products extend both (VireoPlugin::VireoSharedSettings, VireoPlugin::VireoSettings). Each
// describes its values once, in serialize(), for reading and for writing (SettingSerializer).
//
// Until the instance initialisation has read the store, an object is not "loaded" and its changes are
// neither written nor announced. Afterwards every change of one of its properties writes all of the
// object's values to the store (once per batch of changes: beginChanges/endChanges) and then fires
// `changed`. A store that cannot be written loses the change silently; the value in memory stays.
//
// Threads: main.

#include "base/NotifyEvent.h"
#include "base/Property.h"
#include "base/UpdatedObject.h"
#include "framework/GenericPlugin.h"
#include "framework/SettingSerializer.h"
#include "framework/SettingsStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The editor sizes a product offers (declared by its first-instance initialisation).
struct EditorLayoutInfo {
    struct Size {
        int32_t width = 0;
        int32_t height = 0;
    };
    // One entry per layout; the layout count is their number.
    std::vector<Size> sizes;
    int32_t defaultLayout = 0;
    // Optional panels of the editor (0: none).
    int32_t panelCount = 0;
    // Whether the editor can take any size (layout -1) between the minimum and 16000 x 12000.
    bool freeSizing = false;
    int32_t minWidth = 0;
    int32_t minHeight = 0;

    int32_t layoutCount() const noexcept { return int32_t(sizes.size()); }
};

class GenericPlugin::SettingsBase : public PropertyOwner, public UpdatedObject {
public:
    // store: where the values are kept (shared with the module, may be null: nothing is stored);
    // key: the product key.
    SettingsBase(std::shared_ptr<SettingsStore> store, std::string key);
    ~SettingsBase() override;

    // False until the instance initialisation has read the store.
    Property<bool> loaded{this, false};
    // Fired after a loaded object's values changed (once per batch) and when `loaded` changes.
    NotifyEvent changed;

    // Describes every value of the object, for reading or for writing. Derived objects serialise their
    // base's values first.
    virtual void serialize(SettingSerializer& s) = 0;

    // Reads every value from the product key (absent values take their defaults). Returns whether the
    // key existed.
    bool read();
    // Writes every value to the product key; false when the store refused (the values stay in memory).
    bool write();
    // Whether the last write of the object failed.
    bool lastWriteFailed() const noexcept { return writeFailed_; }

    // A batch of changes is written and announced once, when the outermost batch ends.
    void beginChanges() noexcept { beginUpdate(); }
    void endChanges() { endUpdate(); }

    const std::string& key() const noexcept { return key_; }
    SettingsStore* store() const noexcept { return store_.get(); }

    void propertyChanged(AbstractProperty* which) override;

protected:
    // Writes the object and fires `changed`.
    void update() override;

private:
    std::shared_ptr<SettingsStore> store_;
    std::string key_;
    bool writeFailed_ = false;
};

class GenericPlugin::SharedSettings : public GenericPlugin::SettingsBase {
public:
    // The default of "RetinaEnabled": no override.
    static constexpr int32_t kNoScaleOverride = 1;

    SharedSettings(std::shared_ptr<SettingsStore> store, std::string key);

    // Keys in the order they are serialised.
    Property<bool> enableMidiProgramChanges{this, false};    // "EnableMIDIProgramChanges"
    Property<int32_t> graphicsAcceleration{this, 1};         // "GraphicsAcceleration"
    LimitedProperty<int32_t> retinaEnabled{this, 1, 0, 300}; // "RetinaEnabled"
    Property<bool> showInteractiveHelp{this, true};          // "showInteractiveHelp"
    Property<bool> showWelcomeHint{this, false};             // "showWelcomeHint"
    Property<bool> showComponentDisplays{this, true};        // "ShowComponentDisplays"
    Property<bool> presetBrowserTypeToSearch{this, true};    // "PresetBrowserTypeToSearch"

    void serialize(SettingSerializer& s) override;

    // Module-wide values derived from the settings, read by the editor layer.
    // Whether the editor draws accelerated: "GraphicsAcceleration", or the maker-wide override.
    int32_t graphicsAccelerationInUse() const noexcept { return accelerationInUse_; }
    // The editor scale override: 0 for none (the host or monitor decides), else the scale factor.
    double editorScaleOverride() const noexcept { return scaleOverride_; }
    // Recomputes both from the settings.
    void deriveModuleValues();
    // The maker-wide values of "Software\Morvek", when present, replace the derived values.
    void applyMakerOverrides(const SettingsStore::Values& makerValues);

    // "RetinaEnabled" r as a scale override: below 100, 1 gives 0 (none) and anything else 1.0; from
    // 100 on, r / 100.
    static double scaleOverrideOf(int32_t r) noexcept;

private:
    int32_t accelerationInUse_ = 1;
    double scaleOverride_ = 0.0;
};

class GenericPlugin::Settings : public GenericPlugin::SettingsBase {
public:
    static constexpr int32_t kFreeSizeLayout = -1;
    static constexpr int32_t kMaxWidth = 16000;
    static constexpr int32_t kMaxHeight = 12000;

    // owner: the instance; layouts: the product's editor sizes (fix the ranges and what is stored).
    Settings(GenericPlugin& owner, std::shared_ptr<SettingsStore> store, std::string key,
             const EditorLayoutInfo& layouts);

    // -1 (free size, only with free sizing) or 0 up to layout count - 1; default: the product's.
    // Stored when there is more than one layout, or free sizing.
    LimitedProperty<int32_t> interfaceLayout; // "InterfaceLayout"
    // 0 to 2^(panel count); stored when the product has panels.
    LimitedProperty<int32_t> interfacePanels; // "InterfacePanels"
    // The product's minimum up to 16000 x 12000; stored with free sizing.
    LimitedProperty<int32_t> interfaceWidth;  // "InterfaceWidth"
    LimitedProperty<int32_t> interfaceHeight; // "InterfaceHeight"

    void serialize(SettingSerializer& s) override;

    GenericPlugin& owner() const noexcept { return owner_; }
    const EditorLayoutInfo& layouts() const noexcept { return layouts_; }

private:
    GenericPlugin& owner_;
    EditorLayoutInfo layouts_;
};
