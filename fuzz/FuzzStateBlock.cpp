// The instance state block as the host hands it back.
#include "FuzzInstance.h"
#include "presets/InstanceState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PresetTestInstance& instance = freshFuzzInstance();
    ErrorResult error;
    const bool ok = InstanceState::restore(instance, std::span(data, size), error);
    if (ok != error.ok()) __builtin_trap();
    InstanceState::equalsCurrent(instance, std::span(data, size));
    checkFuzzInstance(instance);
    return 0;
}
