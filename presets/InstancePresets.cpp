#include "presets/InstancePresets.h"

#include "presets/BinaryDataReader.h"
#include "presets/CustomPresetLoader.h"
#include "presets/FileStream.h"
#include "presets/PresetFile.h"
#include "presets/V1PresetLoader.h"

namespace {

// Only a first-version binary file or a text could pass the first-version loader's signature check;
// for anything else the second attempt is skipped (it would fail without touching anything).
bool mayBeFirstVersion(ByteInputStream& stream, std::uint64_t start) {
    BinaryDataReader reader(stream);
    const std::string tag = reader.readTag();
    const std::int32_t version = reader.readInt();
    const bool possible = reader.good() && (tag == V1PresetLoader::kSignature || version >= 65536);
    return stream.seek(start) && possible;
}

} // namespace

namespace InstancePresets {

ErrorResult load(IPresetInstance& instance, ByteInputStream& stream, int currentVersion,
                 bool settingsInPresets) {
    const auto start = stream.position();
    CustomPresetLoader loader(instance, currentVersion);
    loader.setSettingsInPresets(settingsInPresets);
    ErrorResult result = PresetFile::read(stream, loader);
    if (result.ok() || !stream.seek(start) || !mayBeFirstVersion(stream, start)) return result;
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
