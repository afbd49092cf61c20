// A preset file opened by the user: the instance's loader, then the first-version loader.
#include "FuzzInstance.h"
#include "presets/ByteStream.h"
#include "presets/InstancePresets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PresetTestInstance& instance = freshFuzzInstance();
    MemoryInputStream in(data, size);
    InstancePresets::load(instance, in);
    checkFuzzInstance(instance);
    return 0;
}
