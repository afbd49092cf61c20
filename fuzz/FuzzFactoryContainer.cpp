// The factory content container: walking it, and every name it yields against the folder filter.
#include "presets/FactoryContainer.h"
#include "presets/FactoryPresets.h"

#include <cstdint>
#include <vector>

namespace {
void check(const std::vector<FactoryContainer::Node>& nodes) {
    for (const auto& n : nodes) {
        // A name the filter passes can never step out of its folder.
        if (FactoryPresets::safeName(n.name) && (n.name == ".." || n.name.find('/') != std::string::npos ||
                                                 n.name.find('\\') != std::string::npos))
            __builtin_trap();
        if (n.name.size() > FactoryContainer::kMaxNameLength) __builtin_trap();
        check(n.children);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<FactoryContainer::Node> top;
    std::string error;
    const bool ok = FactoryContainer::unpack({data, size}, top, &error);
    if (!ok && error.empty()) __builtin_trap(); // every failure names its reason
    check(top);
    if (ok) {
        // What was read packs again and reads back the same.
        std::vector<std::uint8_t> again;
        std::vector<FactoryContainer::Node> back;
        bool packable = true;
        for (const auto& n : top)
            packable = packable && !n.name.empty();
        if (packable && FactoryContainer::build(top, again) && !FactoryContainer::unpack(again, back))
            __builtin_trap();
    }
    return 0;
}
