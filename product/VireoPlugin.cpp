#include "product/VireoPlugin.h"

#include "analysis/AnalysisTaps.h"
#include "dsp/VireoProcessor.h"

#include <cmath>

std::unique_ptr<VireoPlugin> VireoPlugin::create() {
    std::unique_ptr<VireoPlugin> plugin(new VireoPlugin());
    plugin->initializeInstance();
    plugin->initializeDefinitions();
    for (int i = kAnalyzerShowPreProcessing; i <= kSpectrumGrab; ++i)
        plugin->interfaceSettings().add(plugin->parameterAt(i));
    plugin->setLatency(plugin->computeLatency());
    return plugin;
}

VireoPlugin::VireoPlugin() : VireoParameters(static_cast<GenericPluginBase&>(*this)) {
    VireoInit::fillInfo(*this);
    setSourceCounts(AnalysisTaps::kAudioSources, AnalysisTaps::kLevelSourcesPerChannel,
                    AnalysisTaps::kExtraLevelSources, AnalysisTaps::kSpectrumSources);
}

VireoPlugin::~VireoPlugin() {
    // Leave the module while this object is whole, so its teardown overrides still apply.
    shutdownInstance();
}

std::unique_ptr<GenericPluginProcessor> VireoPlugin::createProcessor(int layout) {
    auto processor = std::make_unique<VireoProcessor>(static_cast<const GenericPluginInfo&>(*this), layout,
                                                      VireoProcessor::holding<VireoParameters>());
    processor->setSideChainEnabled(hasFlag(kFlagSideChain));
    AnalysisTaps::install(*processor, {processor->parameterAt(kAnalyzerShowPreProcessing),
                                       processor->parameterAt(kAnalyzerShowPostProcessing),
                                       processor->parameterAt(kAnalyzerShowSideChain)});
    return processor;
}

int32_t VireoPlugin::computeLatency() const noexcept {
    return VireoProcessor::latencyFor(int(std::lround(processingMode.currentPlain())),
                                      int(std::lround(processingResolution.currentPlain())), sampleRate());
}

void VireoPlugin::productParameterChanged(int index) noexcept {
    if (index == -1 || index == kProcessingMode || index == kProcessingResolution)
        setLatency(computeLatency());
}

void VireoPlugin::sampleRateChanged() {
    setLatency(computeLatency());
}
