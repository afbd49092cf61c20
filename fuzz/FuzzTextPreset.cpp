// Preset texts pasted from the clipboard: the instance's loader and a band collection reading records
// one after another.
#include "FuzzInstance.h"
#include "presets/ByteStream.h"
#include "presets/CollectionPresetLoader.h"
#include "presets/CustomPresetLoader.h"
#include "presets/PresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PresetTestInstance& instance = freshFuzzInstance();
    {
        MemoryInputStream in(data, size);
        CustomPresetLoader loader(instance, 2);
        PresetFile::readText(in, loader);
    }
    // The collection is static, so the count check adds parameters 14 to 20 only on the first run.
    static PresetParameterCollection band(&instance, "Band", "MVe2");
    if (band.count() == 0)
        for (int j = 14; j < 21; ++j)
            band.add(&instance.at(j));
    MemoryInputStream in(data, size);
    // The loop reads at most 64 records, and it stops at a record that consumes no bytes, which
    // would otherwise be read again at the same position.
    for (int record = 0; record < 64 && in.remaining() > 0; ++record) {
        const auto before = in.position();
        CollectionPresetLoader::loadText(band, in);
        if (in.position() == before) break;
    }
    checkFuzzInstance(instance);
    return 0;
}
