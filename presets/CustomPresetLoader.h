#pragma once
// The instance's own preset loader. Values go through a slot table: a slot stores into a parameter, into
// a number of the loader, or nowhere. For a file of the current version the table holds every parameter
// in index order; for an older version it is built from that version's preset map (PresetMap.h), and
// the parameters the old file does not hold (the map's new parameters) return to their defaults first.

#include "presets/PresetLoader.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class AbstractPluginParameter;

class CustomPresetLoader : public PresetLoader {
public:
    struct Slot {
        AbstractPluginParameter* parameter = nullptr;
        float* target = nullptr;
        float lastValue = 0.0f;
    };

    // The version this product writes: the instance's loader gets 2. Thread: main.
    explicit CustomPresetLoader(IPresetInstance& instance, int currentVersion = -1);

    int currentVersion() const { return currentVersion_; }
    // -1 switches version handling off (every version accepted, the table stays as built).
    void setCurrentVersion(int version) { currentVersion_ = version; }
    // Another signature accepted together with the version it is accepted with.
    void addFurtherSignature(std::string signature, int version);

    // Slot table building. name empty: the parameter's host name; its alternative names map too.
    void addParameterSlot(AbstractPluginParameter* parameter, const std::string& name = {});
    // Stores into *target (set to 0 now); an empty name leaves the slot unnamed; a null target ignores.
    void addValueSlot(float* target, const std::string& name = {});
    void addAllParameterSlots();
    void clearSlots();
    const std::vector<Slot>& slots() const { return slots_; }
    const std::vector<int>& resetList() const { return resetList_; }
    int builtVersion() const { return builtVersion_; }

    void endLoad(int version) override;
    int valueCount() override;
    void beginLoad(int version) override;
    bool acceptSignature(const std::string& tag, int version) override;
    bool acceptVersion(int version) override;
    void missingValue(int j) override;
    int setByName(const std::string& name, float value) override;
    void setByIndex(int j, float value) override;

    // Printed (standard error) when a map of the chain does not lead to the current parameter count.
    static constexpr const char* kChainAssertMessage = "release_assert failed";

protected:
    IPresetInstance& presetInstance() const { return instance_; }

private:
    bool buildFromMap(int version);
    int slotOf(const AbstractPluginParameter* parameter) const;

    IPresetInstance& instance_;
    int currentVersion_;
    std::vector<std::pair<std::string, int>> furtherSignatures_;
    int builtVersion_ = -1;
    std::vector<Slot> slots_;
    std::map<std::string, int, std::less<>> slotNames_;
    std::vector<int> resetList_;
};
