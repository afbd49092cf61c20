/*
 * Keeps a parameter list searchable by name. Adding a parameter or an alias only marks the name
 * table stale. The next find rebuilds the table from host names, then alternative names, then
 * aliases, and the first claim on a name wins.
 */
#include "presets/PresetParameterCollection.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericParameterOwner.h"

PresetParameterCollection::PresetParameterCollection(GenericParameterOwner* owner, std::string name,
                                                     std::string signature)
    : owner_(owner), name_(std::move(name)), signature_(std::move(signature)) {}

int PresetParameterCollection::add(AbstractPluginParameter* parameter) {
    // The new parameter's names, and the positions that aliases resolve to, can change the table,
    // so it is rebuilt on the next lookup.
    namesValid_ = false;
    return ParameterCollection::add(parameter);
}

void PresetParameterCollection::addAlias(AbstractPluginParameter* parameter, std::string_view alias) {
    // A null parameter or an empty alias is ignored.
    if (!parameter || alias.empty()) return;
    aliases_.emplace(std::string(alias), parameter);
    namesValid_ = false;
}

int PresetParameterCollection::positionOf(const AbstractPluginParameter* parameter) const {
    const auto& list = parameters();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == parameter) return static_cast<int>(i);
    return -1;
}

// emplace never replaces an existing key, so the order of the three loops sets the priority. If
// position 3 has host name X and position 5 lists X as an alternative name, find(X) returns 3.
void PresetParameterCollection::rebuildNames() const {
    names_.clear();
    const auto& list = parameters();
    // The first parameter to claim a name keeps it.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]) names_.emplace(list[i]->hostName(), static_cast<int>(i));
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i])
            for (const auto& alt : list[i]->alternativeNames())
                names_.emplace(alt, static_cast<int>(i));
    // Aliases of parameters that are not in this collection are skipped. Among equal aliases the
    // earliest added wins, because a multimap keeps equal keys in insertion order.
    for (const auto& [alias, parameter] : aliases_)
        if (const int pos = positionOf(parameter); pos >= 0) names_.emplace(alias, pos);
    namesValid_ = true;
}

int PresetParameterCollection::find(std::string_view name) const {
    if (!namesValid_) rebuildNames();
    const auto it = names_.find(name);
    return it == names_.end() ? -1 : it->second;
}
