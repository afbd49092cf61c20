/*
 * Keeps non-owned parameter pointers in insertion order and moves plain values in and out by
 * position. Null entries are allowed: they are skipped on write and read back as 0.
 */
#include "framework/ParameterCollection.h"

#include <algorithm>

#include "framework/AbstractPluginParameter.h"

int ParameterCollection::add(AbstractPluginParameter* parameter) {
    parameters_.push_back(parameter);
    return static_cast<int>(parameters_.size()) - 1;
}

AbstractPluginParameter* ParameterCollection::at(int position) const noexcept {
    if (position < 0 || position >= static_cast<int>(parameters_.size())) return nullptr;
    return parameters_[static_cast<size_t>(position)];
}

void ParameterCollection::setAllPlain(const std::vector<float>& values) {
    // Extra values, or extra parameters, are left alone, so a shorter vector changes only the
    // first parameters.
    size_t n = std::min(values.size(), parameters_.size());
    for (size_t i = 0; i < n; ++i)
        if (parameters_[i]) parameters_[i]->setPlain(values[i], 0);
}

void ParameterCollection::getAllPlain(std::vector<float>& values) const {
    values.resize(parameters_.size());
    for (size_t i = 0; i < parameters_.size(); ++i)
        values[i] = parameters_[i] ? parameters_[i]->currentPlain() : 0.0f;
}
