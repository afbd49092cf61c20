#pragma once
// A model for the settings, MIDI and undo tests: a few float parameters, a settings store the test owns
// (so it outlives the module and can be inspected), the editor layouts the test chooses, and a log of
// what the model asks of its adapter and tells its editor.

#include "framework/FloatPluginParameter.h"
#include "framework/GenericPlugin.h"
#include "framework/GenericPluginModule.h"
#include "framework/GenericPluginSettings.h"
#include "framework/SettingsStore.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace settings_test {

// Forwards to a store the test owns.
class ForwardingStore : public SettingsStore {
public:
    explicit ForwardingStore(SettingsStore& target) : target_(target) {}
    bool readKey(std::string_view key, Values& values) override { return target_.readKey(key, values); }
    bool writeKey(std::string_view key, const Values& values) override {
        return target_.writeKey(key, values);
    }

private:
    SettingsStore& target_;
};

struct AdapterLog : GenericPlugin::Adapter {
    std::vector<int> parametersChangedCalls;
    std::vector<int> stateChangedCalls;
    int midiMappingChangedCalls = 0;
    std::vector<int> gestureEnds;
    void parameterValueToHost(int, float) override {}
    void midiMappingChanged() override { ++midiMappingChangedCalls; }
    void gestureEnd(int index) override { gestureEnds.push_back(index); }
    void latencyChanged() override {}
    void midiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parametersChanged(int index) override { parametersChangedCalls.push_back(index); }
    void stateChanged(int what) override { stateChangedCalls.push_back(what); }
    void collectAnalysis() override {}
    void processorRequest(int, int) override {}
    void gestureBegin(int) override {}
    void pushParameterValue(int, float) noexcept override {}
};

struct ListenerLog : GenericPlugin::Listener {
    std::vector<std::pair<int32_t, int32_t>> calls;
    void pluginNotification(int32_t code, int32_t argument) override { calls.emplace_back(code, argument); }
    int count(int32_t code) const {
        int n = 0;
        for (const auto& c : calls)
            n += c.first == code;
        return n;
    }
};

inline EditorLayoutInfo fourLayouts() {
    EditorLayoutInfo layouts;
    layouts.sizes = {{720, 465}, {850, 524}, {1000, 616}, {1200, 740}};
    layouts.defaultLayout = 1;
    layouts.minWidth = 720;
    layouts.minHeight = 465;
    return layouts;
}

class Model : public GenericPlugin {
public:
    // The store and layouts the next first instance takes.
    static inline SettingsStore* store = nullptr;
    static inline EditorLayoutInfo layouts = fourLayouts();

    explicit Model(int parameterCount = 4) {
        pluginType = kEqualizer;
        signature = "MVe2";
        pluginName = "Vireo";
        for (int i = 0; i < parameterCount; ++i) {
            params.push_back(std::make_unique<FloatPluginParameter>(this, "P" + std::to_string(i)));
            params.back()->define(0.0f, 1.0f, 0.0f);
        }
    }
    ~Model() override { shutdownInstance(); }

    void loadProgram(int32_t position) override { programs.push_back(position); }

    std::vector<std::unique_ptr<FloatPluginParameter>> params;
    std::vector<int32_t> programs;

protected:
    std::unique_ptr<SettingsStore> createSettingsStore() override {
        if (store == nullptr) return GenericPlugin::createSettingsStore();
        return std::make_unique<ForwardingStore>(*store);
    }
    void firstInstanceInitialization(GenericPluginModule& module) override {
        GenericPlugin::firstInstanceInitialization(module);
        module.editorLayouts = layouts;
    }
};

// A model joined to the module with logging adapter and listener.
struct Instance {
    explicit Instance(int parameterCount = 4) : model(parameterCount) {
        model.initializeInstance();
        model.setAdapter(&adapter);
        model.setListener(&listener);
    }
    ~Instance() { model.setListener(nullptr); }
    void deliver() {
        if (AsyncEventQueue* q = model.mainThreadQueue()) q->deliver();
    }
    Model model;
    AdapterLog adapter;
    ListenerLog listener;
};

constexpr const char* kProductKey = "Software\\Morvek\\Vireo\\2.0";

} // namespace settings_test
