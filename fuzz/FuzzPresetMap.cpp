// Preset maps: the parser alone, and a version-1 preset loaded through the fuzzed map.
#include "FuzzInstance.h"
#include "base/Platform.h"
#include "presets/ByteStream.h"
#include "presets/InstancePresets.h"
#include "presets/PresetMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto map = PresetMap::parse(data, size);
    // A parsed map must have a positive new count and exactly one mapping entry per old parameter.
    if (map && (map->newCount <= 0 || map->oldCount != static_cast<int>(map->mapping.size())))
        __builtin_trap();
    // Only maps whose new count is 190 go on to the loading check.
    if (!map || map->newCount != 190) return 0;
    Platform::registerResource("PresetMap_MVe2_1", std::vector<std::uint8_t>(data, data + size));
    PresetTestInstance& instance = freshFuzzInstance();
    // The preset starts with the signature and version 1 in little-endian, then the old parameter
    // count, then that many floats of 1.0.
    std::vector<std::uint8_t> file = {'M', 'V', 'e', '2', 1, 0, 0, 0};
    const auto count = static_cast<std::uint32_t>(map->oldCount);
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (std::uint32_t i = 0; i < count; ++i)
        file.insert(file.end(), {0, 0, 0x80, 0x3F}); // 1.0f
    MemoryInputStream in(file.data(), file.size());
    InstancePresets::load(instance, in);
    checkFuzzInstance(instance);
    // Removing the resource keeps later inputs from loading through this map.
    ResourceRegistry::remove("PresetMap_MVe2_1");
    return 0;
}
