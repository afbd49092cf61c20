#pragma once
// What preset and state code needs from an instance model beyond its parameters: the custom settings
// (a text-to-text map ordered by key bytes, for extra values a product stores), the current-preset
// record, and the identity that the state block's tail carries. The model implements it; loaders that
// belong to an instance read and write these, loaders over a bare collection do not.

#include <map>
#include <string>

class GenericParameterOwner;
class PresetParameterCollection;

using CustomSettings = std::map<std::string, std::string>;

class IPresetInstance {
public:
    // Report modes of setCurrentPresetName: a restored state (-1) and a loaded text preset that carried
    // a name (-2, which also tells the host that the state changed).
    static constexpr int kRestoredName = -1;
    static constexpr int kLoadedName = -2;

    virtual ~IPresetInstance() = default;

    // Every parameter of the instance in index order (the unnamed collection). Thread: main.
    virtual PresetParameterCollection& presetParameters() = 0;
    // Whose change group brackets a load (the model). Thread: main.
    virtual GenericParameterOwner& changeOwner() = 0;
    // The plug-in signature, "MVe2".
    virtual std::string pluginSignature() const = 0;

    virtual CustomSettings& customSettings() = 0;
    // Tells the editor that the custom settings changed (notification -1032).
    virtual void customSettingsChanged() = 0;
    // The per-track index stored with the state as "_PerTrackIndex"; -1 when unset.
    virtual int perTrackIndex() const = 0;
    virtual void setPerTrackIndex(int index) = 0;

    virtual std::string currentPresetName() const = 0;
    virtual void setCurrentPresetName(const std::string& name, int reportMode) = 0;
    // The current preset's "Modified" flag.
    virtual bool presetModified() const = 0;
    virtual void setPresetModified(bool modified) = 0;

    // The instance number as drawn so far; -1 when none was drawn (reading it must not draw one).
    virtual int storedInstanceNumber() const = 0;
    // Takes over a restored instance number when the instance list grants it; otherwise ignores it.
    virtual void restoreInstanceNumber(int number) = 0;
    virtual bool followsTrackName() const = 0;
    virtual std::string instanceName() const = 0;
    // Takes over both; with a track context in use the model recomputes the shown name.
    virtual void restoreInstanceName(bool followsTrackName, const std::string& name) = 0;
};
