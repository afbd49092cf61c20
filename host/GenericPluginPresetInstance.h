#pragma once
// The instance model as the preset and state code sees it (IPresetInstance): every parameter of the model
// in index order, its custom settings, current-preset record and identity. The host adapter keeps one per
// instance for the state extension and preset loading.
//
// Thread: main for every operation (the model's creating thread).

#include "presets/PresetInstance.h"
#include "presets/PresetParameterCollection.h"

#include <functional>
#include <string>

class GenericPlugin;

class GenericPluginPresetInstance final : public IPresetInstance {
public:
    // Path of the first preset of that name in the preset library, "" when there is none.
    using PresetPathLookup = std::function<std::string(const std::string& name)>;
    // Tells the host the state changed (a text preset carrying a name was loaded).
    using StateChangedHook = std::function<void()>;

    // The model must outlive this object and have all its parameters registered.
    explicit GenericPluginPresetInstance(GenericPlugin& model);

    void setPresetPathLookup(PresetPathLookup lookup) { lookup_ = std::move(lookup); }
    void setStateChangedHook(StateChangedHook hook) { stateChanged_ = std::move(hook); }

    PresetParameterCollection& presetParameters() override { return parameters_; }
    GenericParameterOwner& changeOwner() override;
    std::string pluginSignature() const override;

    CustomSettings& customSettings() override;
    void customSettingsChanged() override;
    int perTrackIndex() const override { return perTrackIndex_; }
    void setPerTrackIndex(int index) override { perTrackIndex_ = index; }

    std::string currentPresetName() const override;
    // A new name takes the path of the library's preset of that name; -2 also tells the host.
    void setCurrentPresetName(const std::string& name, int reportMode) override;
    bool presetModified() const override;
    void setPresetModified(bool modified) override;

    // -1 while the model has drawn no number; reading never draws one.
    int storedInstanceNumber() const override;
    // The model keeps the number it drew (numbers are handed out by the instance list, which a restored
    // number must not bypass), so a stored number is not taken over.
    void restoreInstanceNumber(int) override {}
    bool followsTrackName() const override;
    std::string instanceName() const override;
    void restoreInstanceName(bool followsTrackName, const std::string& name) override;

private:
    GenericPlugin& model_;
    PresetParameterCollection parameters_;
    PresetPathLookup lookup_;
    StateChangedHook stateChanged_;
    int perTrackIndex_ = -1;
};
