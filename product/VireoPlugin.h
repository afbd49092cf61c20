#pragma once
// The equaliser's instance model: the framework's model with the product's 190 parameters and its
// description. Latency, settings, presets and the editor join as their parts arrive.

#include "framework/GenericPlugin.h"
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

    // No editor yet: the host is not offered the gui extension.
    bool hasEditor() const override { return false; }

    // The latency in samples that the current processing mode implies (zero-latency processing only, for
    // now). Thread: any.
    int32_t computeLatency() const noexcept;

protected:
    VireoPlugin();

    void productParameterChanged(int index) noexcept override;
    void sampleRateChanged() override;
};
