/*
 * Decodes a preset map from bytes in memory or from an embedded resource found by signature and
 * version. Every count and index is checked before use, so a damaged map yields no value rather
 * than indices outside the current parameter list.
 */
#include "presets/PresetMap.h"

#include "base/Platform.h"
#include "presets/BinaryDataReader.h"

#include <algorithm>

int PresetMap::droppedCount() const {
    return static_cast<int>(std::count(mapping.begin(), mapping.end(), -1));
}

std::optional<PresetMap> PresetMap::read(BinaryDataReader& reader) {
    if (!reader.expectChunk(kTag)) return std::nullopt;
    PresetMap map;
    map.newCount = reader.readInt();
    map.oldCount = reader.readInt();
    // Comparing the old count with the bytes left keeps a forged count from allocating more
    // entries than the stream could fill.
    if (reader.failed() || map.newCount <= 0 || map.oldCount <= 0 ||
        static_cast<std::uint64_t>(map.oldCount) > reader.remaining() / 4)
        return std::nullopt;
    map.mapping.resize(static_cast<std::size_t>(map.oldCount));
    for (auto& target : map.mapping) {
        target = reader.readInt();
        if (target < -1 || target >= map.newCount) return std::nullopt;
    }
    // K counts the current parameters the old file lacks: with 5 old positions, 1 of them dropped,
    // and 6 current parameters, K = 1 + 6 - 5 = 2. The 64-bit arithmetic keeps the sum from
    // overflowing.
    const std::int64_t k = static_cast<std::int64_t>(map.droppedCount()) + map.newCount - map.oldCount;
    if (reader.failed() || k < 0 || static_cast<std::uint64_t>(k) > reader.remaining() / 4)
        return std::nullopt;
    map.newParameters.resize(static_cast<std::size_t>(k));
    for (auto& index : map.newParameters) {
        index = reader.readInt();
        if (index < 0 || index >= map.newCount) return std::nullopt;
    }
    // This catches a short read in the last loop, which the range checks alone would not notice.
    if (reader.failed()) return std::nullopt;
    return map;
}

std::optional<PresetMap> PresetMap::parse(const std::uint8_t* data, std::size_t size) {
    MemoryInputStream stream(data, size);
    BinaryDataReader reader(stream);
    return read(reader);
}

std::string PresetMap::resourceName(std::string_view signature, int version) {
    return "PresetMap_" + std::string(signature) + "_" + std::to_string(version);
}

std::optional<PresetMap> PresetMap::find(std::string_view signature, int version) {
    BinaryResourceReader reader(resourceName(signature, version));
    if (!reader.found()) return std::nullopt;
    return read(reader);
}
