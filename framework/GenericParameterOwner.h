#pragma once
// The interface through which a parameter or a parameter set talks to its owner (the instance model, the
// processor, or a set that forwards to them).

#include <string>
#include <string_view>
#include <vector>

class AbstractPluginParameter;
class GenericParameterResponder;

class GenericParameterOwner {
public:
    virtual ~GenericParameterOwner() = default;

    // Change groups nest; notifications raised inside are sent once when the outermost group closes.
    // Thread: main.
    virtual void beginChangeGroup() = 0;
    virtual void addResponder(GenericParameterResponder* responder) = 0;
    virtual void endChangeGroup() = 0;
    // The parameters this owner answers for (a set: its own; a model: all). Thread: any.
    virtual int parameterCount() const = 0;
    virtual AbstractPluginParameter* parameterAt(int index) const = 0;
    // Group index and name (a set: its group; a model: group 0, the empty name).
    virtual int ownerIndex() const = 0;
    virtual const std::string& ownerName() const = 0;
    // A parameter's setPlain stored a new value. Bit 0 of flags: the host already knows it.
    // Thread: any, the audio thread included; must not allocate, lock or wait.
    virtual void parameterChanged(int index, float plain, int flags) noexcept = 0;
    // Called by a parameter's constructor; returns its global index. Thread: main.
    virtual int registerParameter(AbstractPluginParameter* parameter) = 0;
    // Another name under which preset files carry the parameter. Thread: main.
    virtual void addParameterAlias(AbstractPluginParameter* parameter, std::string_view alias) = 0;
    // Position of the group name in the owner's list, appended when absent. Thread: main.
    virtual int registerGroupName(std::string_view name) = 0;
};

// An owner that keeps a list of responders (objects told of parameter changes; not owned).
class GenericParameterResponder : public GenericParameterOwner {
public:
    void addResponder(GenericParameterResponder* responder) override;
    const std::vector<GenericParameterResponder*>& responders() const noexcept { return responders_; }

private:
    std::vector<GenericParameterResponder*> responders_;
};
