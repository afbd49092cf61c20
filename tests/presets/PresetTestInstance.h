/*
 * The class is at once the owner that VireoParameters registers its parameters into and the
 * IPresetInstance that preset code reads and writes. Each registration goes into collection_, so a
 * parameter's index is its position in that collection, and at, plain, set, values, setValues and
 * scramble all reach parameters through it. parameterChanged counts every change, counts those
 * made while no change group is open, counts those flagged kHostKnows, and then passes the value
 * to the parameter's listeners. The public fields hold whatever the preset code last stored, so
 * tests read them directly.
 */
#pragma once
// A stand-in instance model for preset and state tests: the product's 190 parameters registered with a
// small owner that records change groups and host flags, plus the instance fields presets touch.

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericParameterOwner.h"
#include "presets/PresetInstance.h"
#include "presets/PresetParameterCollection.h"
#include "product/VireoParameters.h"

#include <memory>
#include <string>
#include <vector>

class PresetTestInstance : public GenericParameterResponder, public IPresetInstance {
public:
    // collection_ is declared before parameters_ and built here, so it already exists when
    // VireoParameters registers into it in the body. Members are destroyed in reverse order, so
    // parameters_ goes before collection_.
    PresetTestInstance() : collection_(this, "", "MVe2") {
        // The cast hands VireoParameters this object through its owner interface.
        parameters_ = std::make_unique<VireoParameters>(static_cast<GenericParameterOwner&>(*this));
        parameters_->initializeDefinitions();
    }

    VireoParameters& params() { return *parameters_; }
    AbstractPluginParameter& at(int index) { return *collection_.at(index); }
    float plain(int index) { return at(index).currentPlain(); }
    // Flags 0 passes no kHostKnows bit.
    void set(int index, float plain) { at(index).setPlain(plain, 0); }
    // Band b (0-based) parameter.
    AbstractPluginParameter& band(int b, VireoParameters::BandParameter which) {
        return at(VireoParameters::bandParameterIndex(b, which));
    }
    std::vector<float> values() {
        std::vector<float> v;
        collection_.getAllPlain(v);
        return v;
    }
    void setValues(const std::vector<float>& v) { collection_.setAllPlain(v); }
    // Every parameter to a value other than its default where the range allows.
    void scramble(unsigned seed = 1) {
        for (int i = 0; i < collection_.count(); ++i) {
            AbstractPluginParameter& p = at(i);
            const float span = p.maxPlain() - p.minPlain();
            // The fraction runs from 0 to 96/96 of the range. For example, i = 0 with seed 1 gives
            // (0 + 11) % 97 = 11, which is min + span · 11/96. i = 2 gives (74 + 11) % 97 = 85.
            float v = p.minPlain() + span * static_cast<float>((i * 37 + seed * 11) % 97) / 96.0f;
            // Stepped parameters get whole numbers: 0.5 is added and the result is truncated.
            if (p.stepped()) v = static_cast<float>(static_cast<int>(v + 0.5f));
            p.setPlain(v, 0);
        }
    }

    // GenericParameterOwner
    void beginChangeGroup() override {
        // depth tracks how deeply groups are nested, for parameterChanged. groups counts every
        // call that opens one.
        ++depth;
        ++groups;
    }
    void endChangeGroup() override { --depth; }
    int parameterCount() const override { return collection_.count(); }
    AbstractPluginParameter* parameterAt(int index) const override { return collection_.at(index); }
    int ownerIndex() const override { return 0; }
    const std::string& ownerName() const override { return empty_; }
    void parameterChanged(int index, float plain, int flags) noexcept override {
        ++changes;
        // A change counts as outside a group only when no begin call is waiting for its end call.
        if (depth == 0) ++changesOutsideGroup;
        if (flags & AbstractPluginParameter::kHostKnows) ++hostFlagChanges;
        // Listeners are notified only when the collection returns a parameter for the index.
        if (AbstractPluginParameter* p = collection_.at(index)) p->notifyListeners(plain);
    }
    int registerParameter(AbstractPluginParameter* parameter) override { return collection_.add(parameter); }
    void addParameterAlias(AbstractPluginParameter* parameter, std::string_view alias) override {
        collection_.addAlias(parameter, alias);
    }
    int registerGroupName(std::string_view) override { return 0; }

    // IPresetInstance
    PresetParameterCollection& presetParameters() override { return collection_; }
    GenericParameterOwner& changeOwner() override { return *this; }
    std::string pluginSignature() const override { return "MVe2"; }
    CustomSettings& customSettings() override { return settings; }
    void customSettingsChanged() override { ++settingsNotices; }
    int perTrackIndex() const override { return trackIndex; }
    void setPerTrackIndex(int index) override { trackIndex = index; }
    std::string currentPresetName() const override { return presetName; }
    void setCurrentPresetName(const std::string& name, int mode) override {
        presetName = name;
        nameMode = mode;
    }
    bool presetModified() const override { return modified; }
    void setPresetModified(bool m) override { modified = m; }
    int storedInstanceNumber() const override { return instanceNumber; }
    void restoreInstanceNumber(int number) override { instanceNumber = number; }
    bool followsTrackName() const override { return follows; }
    std::string instanceName() const override { return name; }
    void restoreInstanceName(bool f, const std::string& n) override {
        follows = f;
        name = n;
    }

    // Counters that tests read after an action to see how changes were grouped and flagged.
    int depth = 0, groups = 0, changes = 0, changesOutsideGroup = 0, hostFlagChanges = 0, settingsNotices = 0;
    CustomSettings settings;
    // Stays -1 until setPerTrackIndex stores another value. instanceNumber works the same way with
    // restoreInstanceNumber.
    int trackIndex = -1;
    std::string presetName;
    int nameMode = 0;
    bool modified = false;
    int instanceNumber = -1;
    bool follows = false;
    std::string name;

private:
    // Kept as a member so that ownerName can return a reference that outlives the call.
    std::string empty_;
    PresetParameterCollection collection_;
    std::unique_ptr<VireoParameters> parameters_;
};
