#pragma once
// The equaliser's instance model: the framework's model with the product's 190 parameters and its
// description. Latency, settings, presets and the editor join as their parts arrive.

#include "framework/GenericPlugin.h"
#include "framework/GenericPluginSettings.h"
#include "presets/PluginPresetInstance.h"
#include "product/VireoInit.h"
#include "product/VireoParameters.h"

#include <memory>

class VireoPlugin : public GenericPlugin, public VireoParameters {
public:
    // A complete instance: description, parameters, module membership, definitions, the analyser's
    // parameters in "InterfaceSettings", the latency. Thread: main.
    static std::unique_ptr<VireoPlugin> create();

    ~VireoPlugin() override;

    // The equaliser's processor for a layout, with its own copy of the parameters and the side-chain
    // input that feeds the analyser. Thread: main.
    std::unique_ptr<GenericPluginProcessor> createProcessor(int layout) override;

    // The host is offered the gui extension where the system has a window layer.
    bool hasEditor() const override { return true; }

    // The latency in samples that the processing mode and resolution imply at the current sample rate
    // (Zero Latency 0, Natural Phase 320, Linear Phase 1024 + m·K/2). Thread: any.
    int32_t computeLatency() const noexcept;

    // Remote-control pages: one per band in use (not "Unused"), in band order, named "Band 1" ..
    // "Band 24" with the band's seven parameters (the eighth slot empty), then "Output" with Output
    // Level, Output Pan, Gain Scale, Auto Gain, Processing Mode, Processing Resolution, Channel Mode and
    // Bypass. A band page's id is its band number (1..24); the output page's is 25. Thread: main.
    std::vector<RemoteControlPage> productRemoteControlPages() const override;
    static constexpr int32_t kOutputPageId = 25;

    // Response query, from the enabled bands' analog designs at the model's sample rate:
    //   kind 0: out[j] = Σ over enabled bands of the gain in dB at in[j] Hz (each band's term at least -180);
    //   kind 1: out[j] = Σ of the phases in radians at in[j] Hz;
    //   kind 2 (count 3): the first enabled band's three match frequencies in Hz (left untouched when no
    //   band is enabled).
    // A frequency that is not finite contributes nothing. False for any other kind or count, or missing
    // arrays. Thread: main.
    bool productQuery(int kind, const float* in, float* out, int count) override;

    // The product's settings (product/VireoSettings.h).
    class VireoSettings;
    class VireoSharedSettings;
    // The editor sizes of the four layouts (width x height), the default being layout 1.
    static EditorLayoutInfo editorLayoutInfo();

    // The instance's presets: load, save, the current preset, the state block's view of the instance
    // (product/VireoPluginPresets.cpp). Thread: main.
    PluginPresetInstance* presetInstance() noexcept override { return presets_.get(); }
    // MIDI program change: the preset at this position of the library's list.
    void loadProgram(int32_t position) override;

protected:
    VireoPlugin();

    // Module-wide: the framework's objects, then the editor layouts. Thread: main.
    void firstInstanceInitialization(GenericPluginModule& module) override;
    // The per-user settings file (SettingsFileStore). Thread: main.
    std::unique_ptr<SettingsStore> createSettingsStore() override;
    std::unique_ptr<SharedSettings> createSharedSettings() override;
    std::unique_ptr<Settings> createSettings() override;

    void productParameterChanged(int index) noexcept override;
    void sampleRateChanged() override;

    // The module's preset library: root from the settings, the first version's folder, the spectrum
    // files, factory content on a first start; released with the other module-wide objects.
    void firstInstanceSettingsRead(GenericPluginModule& module) override;
    void lastInstanceTeardown(GenericPluginModule& module) override;
    void presetFolderChanged() override;

private:
    std::unique_ptr<PluginPresetInstance> presets_;
};
