/*
 * Writes and reads an instance's host state as two chunks in a fixed order: a parameter block of
 * plain values, then a tail under the plug-in's signature with the preset name, instance number,
 * naming flags, modified flag and custom settings. Each reader parses its whole chunk into locals
 * before touching the instance, so a short or mistagged chunk leaves that part unchanged. Both
 * chunks share one reader position, so the parameter block must be read first. save and restore
 * wrap the pair over memory streams. equalsCurrent compares stored bytes against a freshly written
 * parameter block and a parsed tail.
 */
#include "presets/InstanceState.h"

#include "base/Check.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericParameterOwner.h"
#include "framework/ParameterCollection.h"
#include "presets/PresetFile.h"
#include "presets/PresetParameterCollection.h"

#include <algorithm>
#include <cmath>

namespace {

// error may be null (equalsCurrent passes nullptr), so messages are recorded only when the caller
// asked for them.
void fail(ErrorResult* error, const char* message) {
    if (error) error->fail(message);
}

// Holds a parsed tail so nothing is applied before every field was read; perTrackIndex stays -1
// and settings stay empty for tails older than version 3.
struct Tail {
    int version = 0;
    std::string presetName;
    std::int32_t instanceNumber = -1;
    bool followsTrackName = false;
    std::string instanceName;
    bool modified = false;
    CustomSettings settings;
    int perTrackIndex = -1;
};

bool parseTail(BinaryDataReader& reader, const std::string& signature, Tail& tail, ErrorResult* error) {
    if (!reader.expectChunk(signature)) {
        fail(error, "The state block carries no instance data of this plug-in.");
        return false;
    }
    tail.version = reader.chunkVersion();
    tail.presetName = reader.readString();
    tail.instanceNumber = reader.readInt();
    tail.followsTrackName = reader.readInt() != 0;
    tail.instanceName = reader.readString();
    // A version 1 tail ends after the instance name, version 2 adds the modified flag, and version
    // 3 adds the custom settings block; the good() test skips that block once an earlier field
    // already failed.
    if (tail.version >= 2) tail.modified = reader.readInt() != 0;
    if (tail.version >= 3 && reader.good())
        PresetFile::readCustomSettingsBlock(reader, tail.settings, tail.perTrackIndex);
    // Checked once after all fields, so a short read in any of them rejects the whole tail.
    if (reader.failed()) {
        fail(error, "The state block is incomplete.");
        return false;
    }
    return true;
}

} // namespace

namespace InstanceState {

bool writeParameterBlock(BinaryDataWriter& writer, const ParameterCollection& parameters) {
    writer.writeChunkHeader(kParameterBlockTag, kParameterBlockVersion);
    writer.writeInt(parameters.count());
    for (const AbstractPluginParameter* p : parameters.parameters())
        writer.writeFloat(p ? p->currentPlain() : 0.0f);
    return writer.good();
}

bool readParameterBlock(BinaryDataReader& reader, const ParameterCollection& parameters,
                        GenericParameterOwner& changeOwner, ErrorResult* error) {
    if (!reader.expectChunk(kParameterBlockTag)) {
        fail(error, "The state block is not a parameter block of this plug-in.");
        return false;
    }
    const std::int32_t stored = reader.readInt();
    // Read everything before applying anything, so a truncated block changes nothing.
    if (reader.failed() || stored < 0 || static_cast<std::uint64_t>(stored) > reader.remaining() / 4) {
        reader.fail();
        fail(error, "The state block is incomplete.");
        return false;
    }
    // With 12 stored values and 10 parameters, 10 are read and 8 bytes skipped; with 8 stored and
    // 10 parameters, the last two take their defaults.
    const int used = std::min<std::int32_t>(stored, parameters.count());
    std::vector<float> values(static_cast<std::size_t>(used));
    for (float& v : values)
        v = reader.readFloat();
    reader.skip(4ull * static_cast<std::uint64_t>(stored - used));
    if (reader.failed()) {
        fail(error, "The state block is incomplete.");
        return false;
    }
    // The group wraps every setPlain so the owner sees the restore as one change; kHostKnows keeps
    // the host from being told back.
    changeOwner.beginChangeGroup();
    for (int j = 0; j < parameters.count(); ++j) {
        AbstractPluginParameter* p = parameters.at(j);
        if (!p) continue;
        const float v = j < used ? values[static_cast<std::size_t>(j)] : p->defaultPlain();
        if (!std::isnan(v)) p->setPlain(v, AbstractPluginParameter::kHostKnows);
    }
    changeOwner.endChangeGroup();
    return true;
}

bool writeStateTail(BinaryDataWriter& writer, IPresetInstance& instance) {
    writer.writeChunkHeader(instance.pluginSignature(), kTailVersion);
    writer.writeString(instance.currentPresetName());
    writer.writeInt(instance.storedInstanceNumber());
    writer.writeInt(instance.followsTrackName() ? 1 : 0);
    writer.writeString(instance.instanceName());
    writer.writeInt(instance.presetModified() ? 1 : 0);
    const int perTrackIndex = instance.perTrackIndex();
    PresetFile::writeCustomSettingsBlock(writer, instance.customSettings(), &perTrackIndex);
    return writer.good();
}

bool readStateTail(BinaryDataReader& reader, IPresetInstance& instance, ErrorResult* error) {
    Tail tail;
    if (!parseTail(reader, instance.pluginSignature(), tail, error)) return false;
    // kRestoredName is passed through to setCurrentPresetName, which for PluginPresetInstance
    // means the host is not told the state changed.
    instance.setCurrentPresetName(tail.presetName, IPresetInstance::kRestoredName);
    // -1 means no number was drawn; an equal number is not restored again.
    if (tail.instanceNumber != -1 && tail.instanceNumber != instance.storedInstanceNumber())
        instance.restoreInstanceNumber(tail.instanceNumber);
    instance.restoreInstanceName(tail.followsTrackName, tail.instanceName);
    if (tail.version >= 2) instance.setPresetModified(tail.modified);
    // The settings are replaced as a whole, so an old tail without a settings block clears them.
    instance.customSettings() = std::move(tail.settings);
    if (tail.version >= 3) instance.setPerTrackIndex(tail.perTrackIndex);
    instance.customSettingsChanged();
    return true;
}

bool writeStateBlock(IPresetInstance& instance, BinaryDataWriter& writer, ErrorResult& error) {
    VIREO_MAIN_THREAD();
    if (!writeParameterBlock(writer, instance.presetParameters()) || !writeStateTail(writer, instance)) {
        error.fail("The state could not be written.");
        return false;
    }
    return true;
}

bool readStateBlock(IPresetInstance& instance, BinaryDataReader& reader, ErrorResult& error) {
    VIREO_MAIN_THREAD();
    return readParameterBlock(reader, instance.presetParameters(), instance.changeOwner(), &error) &&
           readStateTail(reader, instance, &error);
}

// The error is not looked at: a failed write still returns whatever bytes reached the stream.
std::vector<std::uint8_t> save(IPresetInstance& instance) {
    MemoryOutputStream out;
    BinaryDataWriter writer(out);
    ErrorResult error;
    writeStateBlock(instance, writer, error);
    return out.release();
}

bool restore(IPresetInstance& instance, std::span<const std::uint8_t> bytes, ErrorResult& error) {
    MemoryInputStream in(bytes);
    BinaryDataReader reader(in);
    return readStateBlock(instance, reader, error);
}

// Only the parameter block is rebuilt; the stored bytes must start with it exactly, and the rest
// is parsed as a tail.
bool equalsCurrent(IPresetInstance& instance, std::span<const std::uint8_t> bytes) {
    MemoryOutputStream current;
    BinaryDataWriter writer(current);
    writeParameterBlock(writer, instance.presetParameters());
    const auto& mine = current.bytes();
    if (bytes.size() < mine.size() || !std::equal(mine.begin(), mine.end(), bytes.begin())) return false;
    MemoryInputStream in(bytes.subspan(mine.size()));
    BinaryDataReader reader(in);
    Tail tail;
    if (!parseTail(reader, instance.pluginSignature(), tail, nullptr)) return false;
    // The modified flag, instance number and custom settings are not compared, and the instance
    // name counts only when it does not follow the track name.
    return tail.presetName == instance.currentPresetName() &&
           tail.followsTrackName == instance.followsTrackName() &&
           (tail.followsTrackName || tail.instanceName == instance.instanceName());
}

} // namespace InstanceState
