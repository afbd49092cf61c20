#pragma once
// A minimal parameter owner for the framework tests: a GenericPluginBase over its own collection that
// records every parameterChanged call and notifies the parameter's listeners, as the model does.

#include <string>
#include <string_view>
#include <vector>

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericPluginBase.h"
#include "framework/ParameterCollection.h"

class ParameterTestOwner : public GenericPluginBase {
public:
    struct Change {
        int index;
        float plain;
        int flags;
    };

    ParameterTestOwner() {
        setParameterCollection(&collection);
        groups.emplace_back();
    }

    void beginChangeGroup() override { ++depth; }
    void endChangeGroup() override { --depth; }
    void parameterChanged(int index, float plain, int flags) noexcept override {
        if (changeCount < kMaxChanges) changes[changeCount++] = {index, plain, flags};
        if (AbstractPluginParameter* p = parameterAt(index)) p->notifyListeners(plain);
    }
    void addParameterAlias(AbstractPluginParameter* p, std::string_view alias) override {
        p->addAlternativeName(std::string(alias));
    }
    int registerGroupName(std::string_view name) override {
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i] == name) return static_cast<int>(i);
        groups.emplace_back(name);
        return static_cast<int>(groups.size()) - 1;
    }
    void requestFirstReset() override {}
    void requestSecondReset() override {}

    // Fixed storage: parameterChanged must not allocate.
    static constexpr int kMaxChanges = 64;
    Change changes[kMaxChanges] = {};
    int changeCount = 0;
    int depth = 0;
    std::vector<std::string> groups;
    ParameterCollection collection;
};
