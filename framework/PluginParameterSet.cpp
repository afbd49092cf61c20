/*
 * Sits between its member parameters and an outer owner. Registration records each member locally
 * and forwards it, so the outer owner assigns the global index; change groups, responders, aliases
 * and change notifications pass straight through. With a null owner every forward does nothing,
 * registerParameter returns -1, and the group index stays 0.
 */
#include "framework/PluginParameterSet.h"

#include "framework/AbstractPluginParameter.h"

PluginParameterSet::PluginParameterSet(GenericParameterOwner* owner, std::string name)
    : name_(std::move(name)), owner_(owner) {
    if (owner_) groupIndex_ = owner_->registerGroupName(name_);
}

PluginParameterSet::~PluginParameterSet() = default;

void PluginParameterSet::initializeDefinitions() {}

void PluginParameterSet::beginChangeGroup() {
    if (owner_) owner_->beginChangeGroup();
}

void PluginParameterSet::addResponder(GenericParameterResponder* responder) {
    if (owner_) owner_->addResponder(responder);
}

void PluginParameterSet::endChangeGroup() {
    if (owner_) owner_->endChangeGroup();
}

AbstractPluginParameter* PluginParameterSet::parameterAt(int i) const {
    if (i < 0 || i >= static_cast<int>(parameters_.size())) return nullptr;
    return parameters_[static_cast<size_t>(i)];
}

void PluginParameterSet::parameterChanged(int index, float plain, int flags) noexcept {
    if (owner_) owner_->parameterChanged(index, plain, flags);
}

int PluginParameterSet::registerParameter(AbstractPluginParameter* parameter) {
    // The member is listed even when there is no owner to index it, so parameterCount and
    // parameterAt include it either way.
    parameters_.push_back(parameter);
    return owner_ ? owner_->registerParameter(parameter) : -1;
}

void PluginParameterSet::addParameterAlias(AbstractPluginParameter* parameter, std::string_view alias) {
    if (owner_) owner_->addParameterAlias(parameter, alias);
}

int PluginParameterSet::registerGroupName(std::string_view name) {
    return owner_ ? owner_->registerGroupName(name) : 0;
}
