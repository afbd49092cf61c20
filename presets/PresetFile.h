#pragma once
// The preset formats and their reading and writing steps.
//
// Binary preset file (".mvp"): tag signature ("MVe2"), int32 version (2), int32 count, count floats (the
// plain values of the collection in order), then optionally the custom settings block.
// Custom settings block: tag "CuSV", int32 version 1, int32 entry count, per entry a key and a value
// string.
// Text form: a header section ([Preset] or the collection's name) with Signature=, Version= and for a
// complete preset Name=, Modified=, Author=, Description=, Tags=; a [Parameters] section with one
// "name=value" line per parameter; for a complete preset a [Settings] section with the custom settings.
//
// Messages (exact): see the k...Message constants below.

#include "presets/BinaryDataReader.h"
#include "presets/BinaryDataWriter.h"
#include "presets/ErrorResult.h"
#include "presets/PresetInstance.h"

#include <string>
#include <string_view>

class PresetLoader;
class PresetParameterCollection;

namespace PresetFile {

inline constexpr const char* kCorruptMessage = "Incorrect file permissions or corrupt preset file.";
inline constexpr const char* kUnknownSignatureMessage =
    "Unknown preset signature (likely intended for another Morvek plug-in): ";
inline constexpr const char* kVersionMessage = "Preset version not supported: ";
inline constexpr const char* kInvalidFormatMessage = "Invalid file format.";
inline constexpr const char* kInvalidHeaderMessage = "Invalid preset header.";

inline constexpr const char* kCustomSettingsTag = "CuSV";
inline constexpr int kCustomSettingsVersion = 1;
// The state block's extra custom-settings entry.
inline constexpr const char* kPerTrackIndexKey = "_PerTrackIndex";

// --- Reading -------------------------------------------------------------------------------------------

// Reads a binary or text preset from the stream's position through loader. requiredSignature empty and
// requiredVersion -1 leave the decision to the loader. Returns the loader's first error (also reported
// to the loader). A text preset stops before a second header section, leaving the stream at that line.
// Thread: main.
ErrorResult read(ByteInputStream& stream, PresetLoader& loader, std::string_view requiredSignature = {},
                 int requiredVersion = -1);
// Reads the preset file at path (UTF-8) the same way.
ErrorResult readFile(const std::string& path, PresetLoader& loader, std::string_view requiredSignature = {},
                     int requiredVersion = -1);
// Reads only the text form from the stream's position.
ErrorResult readText(ByteInputStream& stream, PresetLoader& loader, std::string_view requiredSignature = {},
                     int requiredVersion = -1);

// Reads a custom settings block at the reader's position into settings and perTrackIndex (left
// untouched when the block has no "_PerTrackIndex" entry). When the data ends or the next bytes are no
// "CuSV" chunk the reader is left where it was and settings come back empty; returns false when a block
// (or a chunk header) is cut short or broken.
bool readCustomSettingsBlock(BinaryDataReader& reader, CustomSettings& settings, int& perTrackIndex);

// --- Writing -------------------------------------------------------------------------------------------

// Writes the binary preset of collection (signature, version, count, values). The custom settings block
// follows when instance is given, settingsInPresets is on and the collection holds every parameter of
// the instance. Thread: main.
bool write(BinaryDataWriter& writer, const PresetParameterCollection& collection, int version,
           IPresetInstance* instance = nullptr, bool settingsInPresets = false);

// Writes the preset file at path. firstIndex -1 writes the whole file (to a temporary file beside it that
// replaces the old file only when it is complete). Otherwise,
// when the file exists, it is updated in place: its tag, version and count must match (else nothing is
// written and the result is false) and only the parameters whose index lies in [firstIndex, firstIndex +
// count) are rewritten; a missing file is written whole.
bool writeFile(const std::string& path, const PresetParameterCollection& collection, int version,
               int firstIndex = -1, int count = 0, IPresetInstance* instance = nullptr,
               bool settingsInPresets = false);

// Writes a custom settings block; with perTrackIndex (state block) the "_PerTrackIndex" entry follows
// the settings.
bool writeCustomSettingsBlock(BinaryDataWriter& writer, const CustomSettings& settings,
                              const int* perTrackIndex = nullptr);

// Writes the text form of collection at the stream's position (after a line feed when the stream
// already holds data). withNames adds Name= and Modified= to a complete preset.
bool writeText(ByteOutputStream& stream, const PresetParameterCollection& collection, int version,
               bool withNames, IPresetInstance* instance = nullptr);

// The common name prefix of a collection's parameters for the text form: the first parameter's group
// name and a space when every host name starts with it (or with "Num Active " and it); else empty.
std::string keyPrefix(const PresetParameterCollection& collection);
// A plain value as the text form writes it: "%.15g", "INF", "-INF", no sign on zero.
std::string formatValue(float plain);
// A text form value: the decimal number, or 0 when anything follows the number.
float parseValue(std::string_view text);

} // namespace PresetFile
