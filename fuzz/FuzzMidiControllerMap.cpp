// MIDI controller map files: the 520-byte layout read over a mapping (all or nothing), written back
// unchanged, then every controller moved through a processor whose copy holds the fuzzed entries.
#include "framework/ControllerMapping.h"
#include "framework/FloatPluginParameter.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/ParameterCollection.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class FuzzProcessor : public GenericPluginProcessor {
public:
    FuzzProcessor() : GenericPluginProcessor(info(), kStereoLayout) {
        setParameterCollection(&collection_);
        for (int i = 0; i < 8; ++i) {
            params_.push_back(std::make_unique<FloatPluginParameter>(this, "P" + std::to_string(i)));
            params_.back()->define(-1.0f, 1.0f, 0.0f);
        }
    }
    static GenericPluginInfo info() {
        GenericPluginInfo i;
        i.pluginType = GenericPluginInfo::kEqualizer;
        i.signature = "MVe2";
        i.pluginName = "Vireo";
        return i;
    }

private:
    ParameterCollection collection_;
    std::vector<std::unique_ptr<FloatPluginParameter>> params_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzProcessor processor;
    ControllerMapping mapping;
    mapping.setEntry(3, 1);
    ControllerMapping::Layout before;
    mapping.toLayout(before);
    const bool loaded = mapping.fromLayout(data, size);
    ControllerMapping::Layout after;
    mapping.toLayout(after);
    if (!loaded) {
        if (after != before) __builtin_trap(); // a corrupt file changes nothing
        return 0;
    }
    if (size < ControllerMapping::kLayoutBytes) __builtin_trap();
    // Entries come back as read; the version field is always written as 1.
    if (std::memcmp(after.data() + 8, data + 8, ControllerMapping::kLayoutBytes - 8) != 0) __builtin_trap();

    processor.controllerMapping().copyFrom(mapping);
    for (int c = 0; c < 128; ++c) {
        const std::uint8_t message[3] = {0xB0, std::uint8_t(c), std::uint8_t((c * 37) & 0x7F)};
        processor.midiDecoder().decode(message);
    }
    processor.reset(); // drains the queued parameter messages
    return 0;
}
