#pragma once
// One instance for all inputs of a fuzz run, put back to its defaults before each input so that
// every run of an input behaves the same.

#include "tests/presets/PresetTestInstance.h"

#include <cstddef>
#include <cstdint>

inline PresetTestInstance& freshFuzzInstance() {
    static PresetTestInstance instance;
    static const std::vector<float> defaults = [] {
        std::vector<float> v;
        for (int j = 0; j < instance.presetParameters().count(); ++j)
            v.push_back(instance.at(j).defaultPlain());
        return v;
    }();
    instance.setValues(defaults);
    instance.settings.clear();
    instance.trackIndex = -1;
    instance.presetName.clear();
    instance.modified = false;
    instance.instanceNumber = -1;
    instance.follows = false;
    instance.name.clear();
    return instance;
}

// Every parameter stays inside its range whatever the input was.
inline void checkFuzzInstance(PresetTestInstance& instance) {
    for (int j = 0; j < instance.presetParameters().count(); ++j) {
        const float v = instance.plain(j);
        if (!(v >= instance.at(j).minPlain() && v <= instance.at(j).maxPlain())) __builtin_trap();
    }
}
