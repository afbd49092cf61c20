#pragma once
// The instances of this library, in a list of their own (instances of other libraries are never shared
// into it), with the counter that hands out instance numbers. Every operation takes the list's lock;
// callers that need several operations to be atomic take it themselves (it is recursive).

#include "base/LockedObject.h"
#include "framework/IGenericPlugin.h"

#include <vector>

class GenericPluginInstanceList : public IGenericPluginInstanceList, public LockedObject {
public:
    GenericPluginInstanceList() = default;

    // Thread: main for every operation.
    void addFront(IGenericPluginInstance* instance) override;
    // Names compare first ignoring case, then exactly; the instance whose name is equal under that order
    // (that is, byte for byte) is returned.
    IGenericPluginInstance* findByName(const std::string& name) override;
    IGenericPluginInstance* at(int32_t index) override;
    int32_t count() override;
    int32_t drawNextNumber() override;
    bool reserveNumber(int32_t n) override;
    void sortByName() override;
    bool remove(IGenericPluginInstance* instance) override;

    // The same order findByName uses: ignoring ASCII case first, then byte by byte.
    static int compareNames(const std::string& a, const std::string& b) noexcept;

private:
    std::vector<IGenericPluginInstance*> instances_;
    int32_t nextNumber_ = 0;
};
