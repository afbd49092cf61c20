#pragma once
// Shared pieces of the editor tests: a real equaliser instance in a scratch home, with a host adapter
// that records what the host would hear (gestures and values, in order).

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericPlugin.h"
#include "product/VireoPlugin.h"
#include "tests/support/ScratchFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace editor_test {

// What reached the host, one entry per call: "begin 2", "value 2", "end 2", "state 0".
struct HostLog : GenericPlugin::Adapter {
    std::vector<std::string> calls;

    void parameterValueToHost(int index, float) override {
        calls.push_back("value " + std::to_string(index));
    }
    void midiMappingChanged() override {}
    void gestureEnd(int index) override { calls.push_back("end " + std::to_string(index)); }
    void latencyChanged() override {}
    void midiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parametersChanged(int index) override { calls.push_back("value " + std::to_string(index)); }
    void stateChanged(int what) override { calls.push_back("state " + std::to_string(what)); }
    void collectAnalysis() override {}
    void processorRequest(int, int) override {}
    void gestureBegin(int index) override { calls.push_back("begin " + std::to_string(index)); }
    void pushParameterValue(int, float) noexcept override {}

    // The calls about one parameter index.
    std::vector<std::string> about(int index) const {
        std::vector<std::string> out;
        const std::string tail = " " + std::to_string(index);
        for (const std::string& c : calls)
            if (c.size() > tail.size() && c.compare(c.size() - tail.size(), tail.size(), tail) == 0 &&
                c.find(' ') == c.size() - tail.size())
                out.push_back(c);
        return out;
    }
};

// An instance in a fresh home (factory presets installed, default preset loaded) with a host log.
struct Instance {
    Instance() : plugin(VireoPlugin::create()) { plugin->setAdapter(&host); }
    ~Instance() {
        if (plugin) plugin->setAdapter(nullptr);
    }
    float plain(int index) const { return plugin->parameterAt(index)->currentPlain(); }
    static int band(int band, VireoParameters::BandParameter which) {
        return VireoParameters::bandParameterIndex(band, which);
    }

    vireo_test::ScratchHome home;
    HostLog host;
    std::unique_ptr<VireoPlugin> plugin;
};

} // namespace editor_test
