#pragma once
// The interfaces through which other components (the instance list, the editor, the preset library) see
// one plug-in instance model without knowing its class.

#include <cstdint>
#include <string>

#include "framework/IAudioSource.h"
#include "framework/ILevelSource.h"

// Where the instance sits in the host's project: the host's track name and colour, a path of positions,
// and the project identifier.
class ITrackContext {
public:
    virtual ~ITrackContext() = default;
    // The path of positions; count and the index of the track element in it (-1 when none).
    virtual const int32_t* path(int32_t& count, int32_t& trackPosition) const = 0;
    virtual const std::string& trackName() const = 0;
    virtual const std::string& projectIdentifier() const = 0;
};

class IGenericPluginVersion {
public:
    static constexpr int32_t kInterfaceVersion = 16;

    virtual ~IGenericPluginVersion() = default;
    virtual int32_t interfaceVersion() const { return kInterfaceVersion; }
    // The product name shown to users, "Vireo 2". Thread: main.
    virtual std::string productDisplayName() const = 0;
};

// What the instance list needs of an instance. Thread: main for every operation.
class IGenericPluginInstance : public IGenericPluginVersion {
public:
    // Index into the channel-layout table.
    virtual int32_t channelLayoutIndex() const = 0;
    // The cached instance number, or the next number drawn from the instance list on the first call.
    virtual int32_t instanceNumber() = 0;
    // The signature as a 32-bit code, first character in the top byte ("MVe2").
    virtual uint32_t signatureCode() const = 0;
    virtual const std::string& instanceName() const = 0;
    // Renames the instance and tells the editor listener.
    virtual void setInstanceName(const std::string& name) = 0;
    // The host's track name when the instance follows it and one is known, else the instance name.
    virtual std::string nameToShow() const = 0;
    // Whether the instance already holds this number (never draws one).
    virtual bool hasInstanceNumber(int32_t number) const = 0;
    virtual const ITrackContext& trackContext() const = 0;
};

// The model's interface for the editor and the other components of the framework.
class IGenericPlugin : public IGenericPluginInstance {
public:
    // Counts every parameter set. Thread: any.
    virtual int32_t changeCounter() const = 0;
    virtual int32_t audioSourceTotal() const = 0;
    virtual int32_t levelSourcesPerChannelCount() const = 0;
    virtual int32_t extraLevelSourceCount() const = 0;
    // A per-instance value kept for the editor (initially -1). Thread: main.
    virtual int32_t editorValue() const = 0;
    virtual void setEditorValue(int32_t value) = 0;
    // The four transport stamps copied from the processor with each analysis collection (-1 until then).
    virtual const int64_t* transportStamps() const = 0;
    // The analysis sources as the editor reads them: the model's records, filled by the analysis
    // exchange (null for an index out of range). Thread: main.
    virtual IAudioSource* audioSourceRecord(int32_t i) = 0;
    // Level source s of channel c; null when c is not below the layout's channel count.
    virtual ILevelSource* channelLevelSource(int32_t channel, int32_t source) = 0;
    virtual ILevelSource* levelSourceRecord(int32_t i) = 0;
};

// The list of live instances of this library, with the instance numbers it hands out.
class IGenericPluginInstanceList {
public:
    virtual ~IGenericPluginInstanceList() = default;
    virtual void addFront(IGenericPluginInstance* instance) = 0;
    // The instance with exactly this name, or null.
    virtual IGenericPluginInstance* findByName(const std::string& name) = 0;
    virtual IGenericPluginInstance* at(int32_t index) = 0;
    virtual int32_t count() = 0;
    // Returns the counter and increments it.
    virtual int32_t drawNextNumber() = 0;
    // Fails when an instance holds n; otherwise raises the counter to at least n + 1.
    virtual bool reserveNumber(int32_t n) = 0;
    virtual void sortByName() = 0;
    // Removes every occurrence; returns whether the list is now empty.
    virtual bool remove(IGenericPluginInstance* instance) = 0;
};
