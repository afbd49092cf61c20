// First-version presets, read with the signature and version the instance asks for.
#include "FuzzInstance.h"
#include "presets/PresetFile.h"
#include "presets/V1PresetLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PresetTestInstance& instance = freshFuzzInstance();
    MemoryInputStream in(data, size);
    V1PresetLoader loader(instance);
    PresetFile::read(in, loader, V1PresetLoader::kSignature, V1PresetLoader::kVersion);
    checkFuzzInstance(instance);
    return 0;
}
