/*
 * Loads the instance's own presets through a slot table that maps each stored value, by position
 * or by name, to a parameter, to a float the caller supplied, or to nothing. acceptVersion picks
 * and builds the table for the file's version: every parameter in index order for the current
 * version, or a table built from the PresetMap for an older one, whose new parameters go into
 * resetList_. beginLoad then either rebuilds the full table for text files or resets the listed
 * parameters to their defaults, and setByName or setByIndex route values into slots. builtVersion_
 * records which version the table stands for, so a repeated version reuses it.
 */
#include "presets/CustomPresetLoader.h"

#include "framework/AbstractPluginParameter.h"
#include "presets/PresetInstance.h"
#include "presets/PresetMap.h"
#include "presets/PresetParameterCollection.h"

#include <algorithm>
#include <cstdio>

CustomPresetLoader::CustomPresetLoader(IPresetInstance& instance, int currentVersion)
    : PresetLoader(instance.changeOwner(), &instance, instance.pluginSignature()), instance_(instance),
      currentVersion_(currentVersion) {}

void CustomPresetLoader::addFurtherSignature(std::string signature, int version) {
    furtherSignatures_.emplace_back(std::move(signature), version);
}

void CustomPresetLoader::addParameterSlot(AbstractPluginParameter* parameter, const std::string& name) {
    const int position = static_cast<int>(slots_.size());
    if (parameter) {
        // emplace keeps an existing entry, so when two slots share a name the earlier slot keeps
        // it. A null parameter gets no name, and its slot drops its value.
        slotNames_.emplace(name.empty() ? parameter->hostName() : name, position);
        for (const auto& alt : parameter->alternativeNames())
            slotNames_.emplace(alt, position);
    }
    slots_.push_back({parameter, nullptr, 0.0f});
}

void CustomPresetLoader::addValueSlot(float* target, const std::string& name) {
    // Without a name the slot is reachable only by position.
    if (!name.empty()) slotNames_.emplace(name, static_cast<int>(slots_.size()));
    slots_.push_back({nullptr, target, 0.0f});
    if (target) *target = 0.0f;
}

void CustomPresetLoader::addAllParameterSlots() {
    for (AbstractPluginParameter* p : instance_.presetParameters().parameters())
        addParameterSlot(p);
}

void CustomPresetLoader::clearSlots() {
    slots_.clear();
    slotNames_.clear();
    // A cleared table belongs to no version until it is built again.
    builtVersion_ = -1;
}

void CustomPresetLoader::endLoad(int) {}

int CustomPresetLoader::valueCount() {
    return static_cast<int>(slots_.size());
}

void CustomPresetLoader::beginLoad(int) {
    if (textMode()) {
        // Text files are matched by name, so the table is rebuilt with every parameter whatever
        // the file's version, and is marked as built for the current version.
        clearSlots();
        addAllParameterSlots();
        builtVersion_ = currentVersion_;
        return;
    }
    // With version handling off no reset list applies. Otherwise the parameters that a mapped
    // older file lacks, listed by buildFromMap, go back to their defaults before values arrive.
    if (currentVersion_ == -1) return;
    for (const int index : resetList_)
        if (AbstractPluginParameter* p = instance_.presetParameters().at(index))
            p->setPlain(p->defaultPlain(), 0);
}

bool CustomPresetLoader::acceptSignature(const std::string& tag, int version) {
    // The own signature is tried first for the version asked. A further signature matches only
    // together with the version it was added with.
    if (tag == signature(version)) return true;
    return std::any_of(furtherSignatures_.begin(), furtherSignatures_.end(),
                       [&](const auto& s) { return s.first == tag && s.second == version; });
}

bool CustomPresetLoader::buildFromMap(int version) {
    // The map is looked up by the current signature and the file's version.
    const auto map = PresetMap::find(signature(currentVersion_), version);
    const int count = instance_.presetParameters().count();
    // Every stored value has a slot and every parameter is either stored or reset.
    if (!map || map->oldCount + static_cast<int>(map->newParameters.size()) - map->droppedCount() != count ||
        map->newCount != count)
        return false;
    // Passing example: oldCount 10 with two new parameters and one dropped value gives 10 + 2 - 1
    // = 11, which passes for a collection of 11 whose map has newCount 11.
    resetList_ = map->newParameters;
    // Each mapping entry stands for one stored value in file order. A negative target gives a slot
    // that discards the value; any other target is an index into the instance's parameters.
    for (const std::int32_t target : map->mapping) {
        if (target < 0)
            addValueSlot(nullptr);
        else
            addParameterSlot(instance_.presetParameters().at(target));
    }
    return true;
}

bool CustomPresetLoader::acceptVersion(int version) {
    // A file under any further signature is accepted whatever its version, and the table is left
    // as it stands.
    if (std::any_of(furtherSignatures_.begin(), furtherSignatures_.end(),
                    [&](const auto& s) { return s.first == fileSignature(); }))
        return true;
    if (currentVersion_ == -1) return true;
    // Text loads accept only the current version; beginLoad builds their table.
    if (textMode()) return version == currentVersion_;

    // A developer check of the shipped maps; it does not refuse anything.
    const int count = instance_.presetParameters().count();
    for (int v = currentVersion_ - 1; v > 0; --v)
        if (const auto map = PresetMap::find(signature(currentVersion_), v); map && map->newCount != count)
            std::fprintf(stderr, "%s\n", kChainAssertMessage);

    // The table stands for the version it was built for (-1: not built, which no file version matches).
    if (builtVersion_ != -1 && version == builtVersion_) return true;
    // Versions of 0 or below, and versions newer than this product writes, are refused. Example
    // with current version 2: a version-2 file gets every parameter in order with no resets, and a
    // version-1 file gets a table from the version-1 map.
    if (version <= 0 || version > currentVersion_) return false;
    clearSlots();
    if (version == currentVersion_) {
        addAllParameterSlots();
        resetList_.clear();
    } else if (!buildFromMap(version)) {
        // A failed build may have left part of a table, so it is cleared again, and builtVersion_
        // stays -1.
        clearSlots();
        resetList_.clear();
        return false;
    }
    builtVersion_ = version;
    return true;
}

// A linear search that returns the first slot holding that parameter, or -1.
int CustomPresetLoader::slotOf(const AbstractPluginParameter* parameter) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].parameter == parameter) return static_cast<int>(i);
    return -1;
}

void CustomPresetLoader::missingValue(int j) {
    // Out-of-range positions are ignored. A value slot has no default, so only parameter slots are
    // reset.
    if (j < 0 || j >= static_cast<int>(slots_.size())) return;
    if (AbstractPluginParameter* p = slots_[static_cast<std::size_t>(j)].parameter)
        p->setPlain(p->defaultPlain(), 0);
}

int CustomPresetLoader::setByName(const std::string& name, float value) {
    int j = -1;
    // Slot names are tried first. Otherwise the instance's collection does the lookup, and the
    // name counts only if the parameter it finds has a slot in the current table.
    if (const auto it = slotNames_.find(name); it != slotNames_.end())
        j = it->second;
    else if (AbstractPluginParameter* p =
                 instance_.presetParameters().at(instance_.presetParameters().find(name)))
        j = slotOf(p); // an alias of the instance's collection
    // j stays -1 when neither lookup finds a slot. The bounds test also guards the positions
    // stored in the name map.
    if (j < 0 || j >= static_cast<int>(slots_.size())) {
        report(ErrorResult::kFailure, kUnknownParameter + name);
        return -1;
    }
    setByIndex(j, value);
    return j;
}

void CustomPresetLoader::setByIndex(int j, float value) {
    if (j < 0 || j >= static_cast<int>(slots_.size())) return;
    Slot& slot = slots_[static_cast<std::size_t>(j)];
    if (slot.parameter)
        slot.parameter->setPlain(value, 0);
    else if (slot.target)
        *slot.target = value;
    // lastValue is kept for every slot, including slots whose value goes nowhere.
    slot.lastValue = value;
}
