#include "dsp/VireoProcessor.h"

VireoProcessor::VireoChannel::VireoChannel(VireoProcessor* processor, int index)
    : Channel(processor, index, index) {
    setOutput(&mainInput());
}

VireoProcessor::VireoProcessor(const GenericPluginInfo& info, int layout, const ParameterFactory& parameters)
    : GenericPluginProcessor(info, layout) {
    setParameterCollection(&collection_);
    if (parameters) parameters_ = parameters(*this);
    for (int c = 0; c < layoutChannelCount(); ++c)
        addChannel(std::make_unique<VireoChannel>(this, c));
}

VireoProcessor::~VireoProcessor() {
    // Parameters register with this object; they go before the collection they point into.
    parameters_.reset();
}
