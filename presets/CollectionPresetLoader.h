#pragma once
// Loads presets into a parameter collection by position or by name: the interface-settings defaults,
// copied and pasted bands, component presets. Every version is accepted; a parameter the file does not
// hold returns to its default.

#include "presets/PresetLoader.h"

#include <string>

class ByteInputStream;
class PresetParameterCollection;

class CollectionPresetLoader : public PresetLoader {
public:
    // The collection's owner brackets the load; its name is the text header section. Thread: main.
    explicit CollectionPresetLoader(PresetParameterCollection& collection,
                                    IPresetInstance* instance = nullptr);

    int valueCount() override;
    std::string signature(int version) override;
    void beginLoad(int version) override;
    bool acceptVersion(int version) override;
    void missingValue(int j) override;
    // Looks up prefix + name, then "Num Active " + prefix + the rest for "Num Active " names.
    int setByName(const std::string& name, float value) override;
    void setByIndex(int j, float value) override;

    const std::string& keyPrefix() const { return prefix_; }

    // Collection loads with no required signature; requiredVersion -1 accepts any. Thread: main.
    static ErrorResult loadFile(PresetParameterCollection& collection, const std::string& path,
                                int requiredVersion = -1);
    static ErrorResult load(PresetParameterCollection& collection, ByteInputStream& stream,
                            int requiredVersion = -1);
    static ErrorResult loadText(PresetParameterCollection& collection, ByteInputStream& stream,
                                int requiredVersion = -1);

private:
    PresetParameterCollection& collection_;
    std::string prefix_;
};
