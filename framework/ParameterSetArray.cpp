/*
 * Answers questions about the parameters of all sets by walking setAt(0) to setAt(setCount() - 1)
 * through the virtual interface, skipping null parameter entries.
 */
#include "framework/ParameterSetArray.h"

#include "framework/AbstractPluginParameter.h"

void AbstractParameterSetArray::visitAllParameters(const Visitor& visitor) const {
    for (int s = 0; s < setCount(); ++s)
        for (AbstractPluginParameter* p : setAt(s)->parameters())
            if (p) visitor(*p);
}

bool AbstractParameterSetArray::containsIndex(int parameterIndex) const {
    return setIndexOf(parameterIndex) >= 0;
}

int AbstractParameterSetArray::setIndexOf(int parameterIndex) const {
    if (parameterIndex < 0) return -1;
    // A linear scan over every parameter of every set, so the cost grows with the total parameter
    // count; the first set holding the index wins.
    for (int s = 0; s < setCount(); ++s)
        for (AbstractPluginParameter* p : setAt(s)->parameters())
            if (p && p->index() == parameterIndex) return s;
    return -1;
}

void AbstractParameterSetArray::resetAllToDefault() {
    visitAllParameters([](AbstractPluginParameter& p) { p.setPlain(p.defaultPlain(), 0); });
}

int AbstractParameterSetArray::firstParameterIndex() const {
    if (setCount() == 0) return -1;
    const auto& first = setAt(0)->parameters();
    return first.empty() || !first.front() ? -1 : first.front()->index();
}
