#pragma once
// Reads the presets of the product's first major version (signature "MVEr", version 2, 179 stored
// values) and converts them: the stored active band count marks the remaining bands unused, the
// slopes and Qs of cut filters move to the current designs, the display range index shifts by one and
// the stored linear-phase setting chooses the processing mode and resolution.
//
// Stored positions: 0 active band count; 1 + 7b .. 7 + 7b Frequency, Gain, Q, Shape, Slope, Stereo
// Placement and State of band b + 1 (b = 0..23); 169 Output Level; 170 Output Pan; 171 Display Range;
// 172 linear-phase setting; 173 Channel Mode; 174 ignored; 175 Receive Midi; 176..178 ignored.

#include "presets/CustomPresetLoader.h"

class V1PresetLoader : public CustomPresetLoader {
public:
    static constexpr const char* kSignature = "MVEr";
    static constexpr int kVersion = 2;
    static constexpr int kBandCount = 24;
    static constexpr int kStoredValues = 179;

    // The table is fixed here; version handling is off. Thread: main.
    explicit V1PresetLoader(IPresetInstance& instance);

    void beginLoad(int version) override;
    // Converts the loaded values (binary files only: a text file carries current values by name).
    void endLoad(int version) override;

    // The cut-filter Q conversion for 24 and 48 dB/oct: piecewise linear over the displayed Q.
    static float convertCutQ(float q);

private:
    AbstractPluginParameter* parameter(const std::string& name) const;
    void setPlain(AbstractPluginParameter* p, float plain);
    // The index of a value name of an indexed parameter; fallback when it has no such name.
    static int indexOfName(AbstractPluginParameter* p, const char* name, int fallback);

    float activeBands_ = 0.0f;
    float linearPhase_ = 0.0f;
    float ignored_ = 0.0f;
};
