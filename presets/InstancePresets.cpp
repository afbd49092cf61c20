#include "presets/InstancePresets.h"

#include "presets/CustomPresetLoader.h"
#include "presets/FileStream.h"
#include "presets/PresetFile.h"
#include "presets/V1PresetLoader.h"

namespace InstancePresets {

ErrorResult load(IPresetInstance& instance, ByteInputStream& stream, int currentVersion,
                 bool settingsInPresets) {
    const auto start = stream.position();
    CustomPresetLoader loader(instance, currentVersion);
    loader.setSettingsInPresets(settingsInPresets);
    ErrorResult result = PresetFile::read(stream, loader);
    if (result.ok() || !stream.seek(start)) return result;
    V1PresetLoader first(instance);
    first.setSettingsInPresets(settingsInPresets);
    if (PresetFile::read(stream, first, V1PresetLoader::kSignature, V1PresetLoader::kVersion).ok())
        result.clear();
    return result;
}

ErrorResult loadFile(IPresetInstance& instance, const std::string& path, int currentVersion,
                     bool settingsInPresets) {
    FileStream file(path, FileStream::Mode::Read);
    return load(instance, file, currentVersion, settingsInPresets);
}

} // namespace InstancePresets
