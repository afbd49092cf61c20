#pragma once
// The named parameter list that presets, snapshots and the state block read and write: the instance's
// complete collection (every parameter in index order, unnamed) or a smaller named one such as
// "InterfaceSettings". Text presets find parameters by name: each parameter's host name, its alternative
// names and the aliases added for it.

#include "framework/ParameterCollection.h"

#include <map>
#include <string>
#include <string_view>

class GenericParameterOwner;

class PresetParameterCollection : public ParameterCollection {
public:
    // owner brackets loads in its change group (the instance model); name is the text form's header section
    // ("" reads and writes as "Preset"); signature is the plug-in signature presets carry ("MVe2"). Thread:
    // main.
    explicit PresetParameterCollection(GenericParameterOwner* owner = nullptr, std::string name = {},
                                       std::string signature = {});

    int add(AbstractPluginParameter* parameter) override;
    // Another name under which text presets carry parameter (the owner's addParameterAlias lands here).
    void addAlias(AbstractPluginParameter* parameter, std::string_view alias);
    // Position of the parameter with this host name, alternative name or alias; -1 when none.
    // Thread: main.
    int find(std::string_view name) const;
    // Position of parameter in this collection; -1 when it is not a member.
    int positionOf(const AbstractPluginParameter* parameter) const;

    GenericParameterOwner* owner() const noexcept { return owner_; }
    void setOwner(GenericParameterOwner* owner) noexcept { owner_ = owner; }
    const std::string& name() const noexcept { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // The header section name: the collection's name, or "Preset" for the unnamed instance collection.
    std::string sectionName() const { return name_.empty() ? "Preset" : name_; }
    const std::string& signature() const noexcept { return signature_; }
    void setSignature(std::string signature) { signature_ = std::move(signature); }

private:
    void rebuildNames() const;

    GenericParameterOwner* owner_;
    std::string name_;
    std::string signature_;
    std::multimap<std::string, const AbstractPluginParameter*, std::less<>> aliases_;
    // Built on first lookup after a change, so host names set after registration are honoured.
    mutable std::map<std::string, int, std::less<>> names_;
    mutable bool namesValid_ = false;
};
