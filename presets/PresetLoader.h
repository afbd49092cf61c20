#pragma once
// The base of every preset loader. The preset readers (PresetFile.h) do not know where a stored value
// goes: they hand each value to a loader, which says which signatures and versions it accepts, how many
// values it expects, where value j (or the value named k) is stored and what happens to values the file
// does not hold. A loader is created for one load and reports the load's first error.
//
// Order of calls for a binary preset: acceptSignature (only when no signature is required), acceptVersion
// (only when no version is required), then inside the owner's change group beginLoad, valueCount,
// setByIndex for each stored value, missingValue for the rest, the custom settings block (instance
// loaders only), endLoad. A text preset sets text mode and the header texts first and uses setByName.

#include "presets/ErrorResult.h"

#include <string>

class GenericParameterOwner;
class IPresetInstance;

class PresetLoader : public ErrorReporter {
public:
    // Header texts of a text preset.
    enum HeaderText { kName, kAuthor, kDescription, kTags, kHeaderTextCount };

    // changeOwner brackets the load; instance is set when the load goes into an instance (only then are
    // custom settings and the preset name touched). Thread: main.
    PresetLoader(GenericParameterOwner& changeOwner, IPresetInstance* instance, std::string ownSignature);

    virtual void endLoad(int version);
    virtual int valueCount() = 0;
    // The signature this loader writes and expects for a file version.
    virtual std::string signature(int version);
    virtual void beginLoad(int version);
    virtual bool acceptSignature(const std::string& tag, int version);
    virtual bool acceptVersion(int version);
    // Value j is not in the file.
    virtual void missingValue(int j) = 0;
    // Stores the value of the named parameter; returns its position, or -1 after reporting
    // "Unknown parameter: " and the name.
    virtual int setByName(const std::string& name, float value) = 0;
    virtual void setByIndex(int j, float value) = 0;

    void report(int code, const std::string& message) override;
    const ErrorResult& result() const { return result_; }

    GenericParameterOwner& changeOwner() const { return *changeOwner_; }
    IPresetInstance* instance() const { return instance_; }

    // The text form's header section; empty means "Preset".
    const std::string& sectionName() const { return sectionName_; }
    void setSectionName(std::string name) { sectionName_ = std::move(name); }
    // The file's tag, remembered once accepted.
    const std::string& fileSignature() const { return fileSignature_; }
    void setFileSignature(std::string tag) { fileSignature_ = std::move(tag); }
    bool textMode() const { return textMode_; }
    void setTextMode(bool on) { textMode_ = on; }
    // Copy of the product switch that puts custom settings into preset files (this product: off).
    bool settingsInPresets() const { return settingsInPresets_; }
    void setSettingsInPresets(bool on) { settingsInPresets_ = on; }
    const std::string& ownSignature() const { return ownSignature_; }

    // Header state of a text preset: texts, the modified flag (1 unless "Modified" is the integer 0) and
    // the header's version (0 unless "Version" is a number).
    const std::string& headerText(HeaderText which) const { return headerTexts_[which]; }
    void setHeaderText(HeaderText which, std::string text) { headerTexts_[which] = std::move(text); }
    bool headerModified() const { return modified_ != 0; }
    void setHeaderModified(bool modified) { modified_ = modified ? 1 : 0; }
    int headerVersion() const { return headerVersion_; }
    void setHeaderVersion(int version) { headerVersion_ = version; }
    // Called when a text header starts: clears the texts, modified = 1, version = 0.
    void startTextHeader();

    static constexpr const char* kUnknownParameter = "Unknown parameter: ";

private:
    ErrorResult result_;
    std::string sectionName_;
    std::string fileSignature_;
    bool textMode_ = false;
    GenericParameterOwner* changeOwner_;
    IPresetInstance* instance_;
    bool settingsInPresets_ = false;
    std::string ownSignature_;
    std::string headerTexts_[kHeaderTextCount];
    int modified_ = 0;
    int headerVersion_ = 0;
};
