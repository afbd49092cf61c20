#pragma once
// The equaliser's audio processor. For now it plays every channel of its layout through (the output
// producer of each channel is its main input), owns its own copy of the product's parameters, and
// keeps the graph running for 8192 samples after the input falls silent.
//
// The parameter set belongs to the product layer, which sits above this library: the product hands in
// a factory that builds its parameters with this processor as owner (see holding<P>()). The factory
// runs inside the constructor, so the parameters exist, with their indices from 0, before any channel.

#include <functional>
#include <memory>

#include "framework/GenericPluginProcessor.h"
#include "framework/ParameterCollection.h"

class VireoProcessor : public GenericPluginProcessor {
public:
    // Samples the graph keeps running after the input fell silent (plus the latency).
    static constexpr int kTailSamples = 8192;

    // Whatever object holds the product's parameters; owned by the processor.
    class ParameterHolder {
    public:
        virtual ~ParameterHolder() = default;
    };
    using ParameterFactory = std::function<std::unique_ptr<ParameterHolder>(VireoProcessor&)>;

    // A factory for a parameter class P constructed from the owning GenericPluginBase& (which registers
    // its parameters and names the bypass and MIDI switches), then initialised with
    // initializeDefinitions(). Instantiated by the product layer.
    template <class P> static ParameterFactory holding() {
        return [](VireoProcessor& owner) -> std::unique_ptr<ParameterHolder> {
            struct Holder : ParameterHolder {
                explicit Holder(GenericPluginBase& base) : parameters(base) {
                    parameters.initializeDefinitions();
                }
                P parameters;
            };
            return std::make_unique<Holder>(owner);
        };
    }

    // One channel of the layout.
    class VireoChannel : public Channel {
    public:
        VireoChannel(VireoProcessor* processor, int index);
    };

    // info: the product record; layout: channel layout index; parameters: may be empty (no parameters).
    // Thread: main.
    VireoProcessor(const GenericPluginInfo& info, int layout, const ParameterFactory& parameters);
    ~VireoProcessor() override;

    ParameterHolder* parameterHolder() const noexcept { return parameters_.get(); }

protected:
    int tailLength() const noexcept override { return kTailSamples; }

private:
    ParameterCollection collection_;
    std::unique_ptr<ParameterHolder> parameters_;
};
