#pragma once
// The instance state block that the host stores with its project:
//   parameter block: tag "MVBS", int32 version 1, int32 count, count floats (every parameter's plain
//                    value in index order);
//   tail:            tag = plug-in signature ("MVe2"), int32 version 3, current preset name (string),
//                    instance number (int32, -1 when none was drawn), follows track name (int32 0/1),
//                    instance name (string), modified (int32; tail version 2 and later), custom
//                    settings block with "_PerTrackIndex" (tail version 3 and later).
//
// Restoring is all-or-nothing per part: a block that is truncated or carries a wrong tag changes
// nothing of that part (parameters, or the tail's name, number and settings) and reports false.
// The host adapter calls the parameter block functions and then the model's tail (or both at once).

#include "presets/BinaryDataReader.h"
#include "presets/BinaryDataWriter.h"
#include "presets/ErrorResult.h"
#include "presets/PresetInstance.h"

#include <cstdint>
#include <span>
#include <vector>

class GenericParameterOwner;
class ParameterCollection;

namespace InstanceState {

inline constexpr const char* kParameterBlockTag = "MVBS";
inline constexpr int kParameterBlockVersion = 1;
inline constexpr int kTailVersion = 3;

// Thread: main for all of them (restoring sets parameters inside the owner's change group with the
// host-origin flag, so the host is not told back).
bool writeParameterBlock(BinaryDataWriter& writer, const ParameterCollection& parameters);
// Parameters below the stored count take the stored values, the others their defaults. A NaN keeps the
// parameter's value.
bool readParameterBlock(BinaryDataReader& reader, const ParameterCollection& parameters,
                        GenericParameterOwner& changeOwner, ErrorResult* error = nullptr);

// The model's own part (load-state / save-state of the instance).
bool writeStateTail(BinaryDataWriter& writer, IPresetInstance& instance);
bool readStateTail(BinaryDataReader& reader, IPresetInstance& instance, ErrorResult* error = nullptr);

// Parameter block and tail in one go.
bool writeStateBlock(IPresetInstance& instance, BinaryDataWriter& writer, ErrorResult& error);
bool readStateBlock(IPresetInstance& instance, BinaryDataReader& reader, ErrorResult& error);

// The whole block as bytes, and restoring from bytes.
std::vector<std::uint8_t> save(IPresetInstance& instance);
bool restore(IPresetInstance& instance, std::span<const std::uint8_t> bytes, ErrorResult& error);

// True when the block's parameter block equals the current one byte for byte and its tail names the
// same current preset, the same follows-track-name flag and, when not following, the same instance name.
bool equalsCurrent(IPresetInstance& instance, std::span<const std::uint8_t> bytes);

} // namespace InstanceState
