#pragma once
// A group of parameters (one band, the analyser) that a derived set holds by value. The set is the owner
// its members register with: it keeps their list and forwards everything else to its own owner, so their
// indices are global. Its group index and name are what the host shows as the parameters' module.

#include <string>
#include <string_view>
#include <vector>

#include "framework/GenericParameterOwner.h"

class PluginParameterSet : public GenericParameterOwner {
public:
    // Registers the group name with the owner (which may be null). Thread: main.
    PluginParameterSet(GenericParameterOwner* owner, std::string name);
    PluginParameterSet(const PluginParameterSet&) = delete;
    PluginParameterSet& operator=(const PluginParameterSet&) = delete;
    ~PluginParameterSet() override;

    // Fills ranges, defaults, names, units and help texts once every member exists; empty here.
    // Thread: main.
    virtual void initializeDefinitions();

    void beginChangeGroup() override;
    void addResponder(GenericParameterResponder* responder) override;
    void endChangeGroup() override;
    int parameterCount() const override { return static_cast<int>(parameters_.size()); }
    // The set's own i-th parameter (not the global index); null when out of range.
    AbstractPluginParameter* parameterAt(int i) const override;
    int ownerIndex() const override { return groupIndex_; }
    const std::string& ownerName() const override { return name_; }
    void parameterChanged(int index, float plain, int flags) noexcept override;
    int registerParameter(AbstractPluginParameter* parameter) override;
    void addParameterAlias(AbstractPluginParameter* parameter, std::string_view alias) override;
    int registerGroupName(std::string_view name) override;

    const std::string& name() const noexcept { return name_; }
    int groupIndex() const noexcept { return groupIndex_; }
    GenericParameterOwner* owner() const noexcept { return owner_; }
    const std::vector<AbstractPluginParameter*>& parameters() const noexcept { return parameters_; }

private:
    int groupIndex_ = 0;
    std::string name_;
    GenericParameterOwner* owner_;
    std::vector<AbstractPluginParameter*> parameters_;
};
