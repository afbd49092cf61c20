/*
 * Implements the shared base's parameter-owner calls by forwarding to the collection given through
 * setParameterCollection, and stores the analysis source counts.
 */
#include "framework/GenericPluginBase.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/ParameterCollection.h"

GenericPluginBase::GenericPluginBase() = default;

GenericPluginBase::~GenericPluginBase() = default;

int GenericPluginBase::parameterCount() const {
    // Before a collection is set, the owner reports no parameters.
    return parameters_ ? parameters_->count() : 0;
}

AbstractPluginParameter* GenericPluginBase::parameterAt(int index) const {
    return parameters_ ? parameters_->at(index) : nullptr;
}

const std::string& GenericPluginBase::ownerName() const {
    static const std::string kNoGroup; // group 0: parameters outside any set
    return kNoGroup;
}

int GenericPluginBase::registerParameter(AbstractPluginParameter* parameter) {
    // Registering before setParameterCollection returns -1 and keeps the parameter nowhere.
    return parameters_ ? parameters_->add(parameter) : -1;
}

void GenericPluginBase::setSourceCounts(int audioSources, int levelSourcesPerChannel, int extraLevelSources,
                                        int spectrumSources) noexcept {
    // The four counts are stored as given, with no range checks.
    audioSourceCount_ = audioSources;
    levelSourcesPerChannel_ = levelSourcesPerChannel;
    extraLevelSources_ = extraLevelSources;
    spectrumSourceCount_ = spectrumSources;
}
