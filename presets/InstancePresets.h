#pragma once
// The instance's preset load: the instance's own loader first (current and mapped older versions,
// binary or text); when that fails, the first-version loader ("MVEr", version 2). A success of the
// second attempt clears the first attempt's error; otherwise the first error is the result.

#include "presets/ErrorResult.h"

#include <string>

class ByteInputStream;
class IPresetInstance;

namespace InstancePresets {

// The version presets of this product are written with.
inline constexpr int kPresetVersion = 2;

// Thread: main.
ErrorResult loadFile(IPresetInstance& instance, const std::string& path, int currentVersion = kPresetVersion,
                     bool settingsInPresets = false);
// The same over bytes at hand (a dropped or pasted preset); the stream must be seekable.
ErrorResult load(IPresetInstance& instance, ByteInputStream& stream, int currentVersion = kPresetVersion,
                 bool settingsInPresets = false);

} // namespace InstancePresets
