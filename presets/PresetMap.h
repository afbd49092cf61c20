#pragma once
// A preset map converts the values of a preset file of an older version straight to the current
// parameter list. Binary, little-endian:
//   tag "PMap", int32 map version (ignored), int32 new count N (> 0), int32 old count M (> 0),
//   M x int32 mapping (current parameter index of each stored position, -1 = dropped),
//   K x int32 new parameters (current indices the old file does not hold), K = dropped + N - M.
// The map for version v of signature S is the embedded resource "PresetMap_S_v" (case-insensitive).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BinaryDataReader;

struct PresetMap {
    static constexpr const char* kTag = "PMap";

    std::int32_t newCount = 0;
    std::int32_t oldCount = 0;
    std::vector<std::int32_t> mapping;       // oldCount entries
    std::vector<std::int32_t> newParameters; // K entries

    int droppedCount() const;

    // Reads a map at the reader's position. Empty when the tag is wrong, a count is not above 0, the
    // entries do not fit the bytes left, K would be negative, an index lies outside 0..N-1 or the stream
    // fails. Nothing is allocated beyond the bytes present. Thread: any.
    static std::optional<PresetMap> read(BinaryDataReader& reader);
    static std::optional<PresetMap> parse(const std::uint8_t* data, std::size_t size);
    // The embedded map for a file of version of signature, if the library has one. Thread: main.
    static std::optional<PresetMap> find(std::string_view signature, int version);
    // "PresetMap_" signature "_" version.
    static std::string resourceName(std::string_view signature, int version);
};
