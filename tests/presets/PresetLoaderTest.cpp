/*
 * Checks how older and foreign presets are brought onto the current 190 parameters. PresetMap
 * resources relate an old version's stored values to current indices. Other tests cover
 * CustomPresetLoader's version and signature rules with its parameter and value slots,
 * V1PresetLoader's conversion of first-version presets, and CollectionPresetLoader on a parameter
 * subset. Test presets are built in memory and loaded through InstancePresets::load, which, as the
 * V1 tests show, tries a second loader when the first refuses. Map bytes are assembled by hand so
 * parse can be fed truncated and hostile layouts.
 */
#include "PresetTestInstance.h"

#include "base/Platform.h"
#include "presets/CollectionPresetLoader.h"
#include "presets/CustomPresetLoader.h"
#include "presets/InstancePresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetMap.h"
#include "presets/V1PresetLoader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Bytes = std::vector<std::uint8_t>;
using BP = VireoParameters::BandParameter;

// Unlike the free count in the file tests, the header count here always equals values.size().
Bytes preset(const char* tag, int version, const std::vector<float>& values) {
    MemoryOutputStream out;
    BinaryDataWriter w(out);
    w.writeTag(tag);
    w.writeInt(version);
    w.writeInt(static_cast<int>(values.size()));
    for (float v : values)
        w.writeFloat(v);
    return out.release();
}

ErrorResult load(PresetTestInstance& inst, const Bytes& bytes) {
    MemoryInputStream in(bytes);
    return InstancePresets::load(inst, in);
}

// Layout: a "PMap" chunk header of version 1, the current count n, the stored count m, one target
// per stored value (-1 drops it), then the current indices that have no stored value.
Bytes mapBytes(int n, int m, const std::vector<int>& mapping, const std::vector<int>& added) {
    MemoryOutputStream out;
    BinaryDataWriter w(out);
    w.writeChunkHeader("PMap", 1);
    w.writeInt(n);
    w.writeInt(m);
    for (int v : mapping)
        w.writeInt(v);
    for (int v : added)
        w.writeInt(v);
    return out.release();
}

// Registers a map resource for the test's lifetime.
struct ScopedMap {
    // Registers in the constructor and removes in the destructor, so a map added by one test
    // cannot leak into another.
    ScopedMap(const std::string& name, Bytes bytes) : name(name) {
        Platform::registerResource(name, std::move(bytes));
    }
    ~ScopedMap() { ResourceRegistry::remove(name); }
    std::string name;
};

} // namespace

TEST(PresetMapTest, ShippedVersionOneMap) {
    const auto map = PresetMap::find("MVe2", 1);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->newCount, 190);
    EXPECT_EQ(map->oldCount, 187);
    ASSERT_EQ(map->mapping.size(), 187u);
    // Stored values 0 to 170 keep their index; after that the targets shift up to leave room for
    // the new indices.
    for (int p = 0; p <= 170; ++p)
        EXPECT_EQ(map->mapping[p], p);
    EXPECT_EQ(map->mapping[171], 172);
    EXPECT_EQ(map->mapping[175], 176);
    // Stored value 176 has no current target and is dropped.
    EXPECT_EQ(map->mapping[176], -1);
    EXPECT_EQ(map->mapping[179], 179);
    EXPECT_EQ(map->mapping[180], 181);
    EXPECT_EQ(map->mapping[186], 188);
    // 186 kept values plus these 4 new ones give the 190 current parameters.
    EXPECT_EQ(map->newParameters, (std::vector<std::int32_t>{171, 180, 185, 189}));
    EXPECT_EQ(PresetMap::resourceName("MVe2", 1), "PresetMap_MVe2_1");
    EXPECT_FALSE(PresetMap::find("MVe2", 7).has_value());
}

TEST(PresetMapTest, HostileAndTruncatedMapsAreRefused) {
    const Bytes good = mapBytes(3, 2, {0, -1}, {1, 2});
    ASSERT_TRUE(PresetMap::parse(good.data(), good.size()).has_value());
    // Every proper prefix of a valid map is refused.
    for (std::size_t len = 0; len < good.size(); ++len)
        EXPECT_FALSE(PresetMap::parse(good.data(), len).has_value()) << len;
    // K, the number of new parameters, must equal dropped + n - m; for the good map that is 1 + 3
    // - 2 = 2, matching {1, 2}.
    const Bytes bad[] = {
        mapBytes(0, 2, {0, 1}, {}),          // no current parameters
        mapBytes(3, 0, {}, {0, 1, 2}),       // no stored values
        mapBytes(3, 0x7FFFFFFF, {0, 1}, {}), // count far beyond the data
        mapBytes(0x7FFFFFFF, 1, {0}, {}),    // K far beyond the data
        mapBytes(3, 2, {0, 3}, {1}),         // target out of range
        mapBytes(3, 2, {0, -2}, {1}),        // not a target
        mapBytes(3, 2, {0, 1}, {7}),         // new parameter out of range
        mapBytes(1, 3, {0, -1, -1}, {}),     // fine: K = 2 + 1 - 3 = 0
    };
    // The last entry is the one valid layout and is checked separately below.
    for (std::size_t i = 0; i + 1 < std::size(bad); ++i)
        EXPECT_FALSE(PresetMap::parse(bad[i].data(), bad[i].size()).has_value()) << i;
    EXPECT_TRUE(PresetMap::parse(bad[7].data(), bad[7].size()).has_value());
}

TEST(CustomPresetLoaderTest, VersionOneFilesLoadThroughTheMap) {
    PresetTestInstance src;
    src.scramble();
    // A version-1 file: the current values at their old positions.
    const auto map = PresetMap::find("MVe2", 1);
    ASSERT_TRUE(map);
    std::vector<float> stored(187);
    // The dropped slot holds 12345, a value no parameter may end up with.
    for (int p = 0; p < 187; ++p)
        stored[p] = map->mapping[p] >= 0 ? src.plain(map->mapping[p]) : 12345.0f;

    PresetTestInstance dst;
    dst.scramble(9);
    const ErrorResult r = load(dst, preset("MVe2", 1, stored));
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    for (int j = 0; j < 190; ++j) {
        // The map's four new indices must come out at their defaults and everything else at the
        // source value.
        const bool added = j == 171 || j == 180 || j == 185 || j == 189;
        ASSERT_EQ(dst.plain(j), added ? dst.at(j).defaultPlain() : src.plain(j)) << j;
    }
}

TEST(CustomPresetLoaderTest, VersionAcceptance) {
    PresetTestInstance inst;
    std::vector<float> v189(189, 0.0f);
    inst.set(189, 5.0f);
    // A version-2 file with 189 values loads those 189 and resets parameter 189.
    EXPECT_TRUE(load(inst, preset("MVe2", 2, v189)).ok());
    EXPECT_EQ(inst.plain(189), 0.0f); // "Solo Gain" missing: default

    EXPECT_EQ(load(inst, preset("MVe2", 3, {})).errorMessage(), "Preset version not supported: 3");
    EXPECT_EQ(load(inst, preset("MVe2", 0, {})).errorMessage(), "Preset version not supported: 0");
    EXPECT_EQ(load(inst, preset("MVe2", -1, {})).errorMessage(), "Preset version not supported: -1");

    // A version-2 product with a version-3 loader and no map for version 2 refuses version 2 files.
    CustomPresetLoader three(inst, 3);
    const Bytes v2 = preset("MVe2", 2, {});
    MemoryInputStream in(v2);
    EXPECT_EQ(PresetFile::read(in, three).errorMessage(), "Preset version not supported: 2");
    // A refused file sets up no slots.
    EXPECT_TRUE(three.slots().empty());

    // A map whose counts do not lead to the parameter count makes the version unsupported.
    ScopedMap broken("PresetMap_MVe2_2", mapBytes(100, 2, {0, 1}, std::vector<int>(98, 5)));
    CustomPresetLoader withMap(inst, 3);
    MemoryInputStream in2(v2);
    EXPECT_EQ(PresetFile::read(in2, withMap).errorMessage(), "Preset version not supported: 2");

    // Further signatures are accepted with exactly their version.
    CustomPresetLoader further(inst, 2);
    further.addFurtherSignature("MVx1", 5);
    const Bytes x5 = preset("MVx1", 5, {}), x4 = preset("MVx1", 4, {});
    MemoryInputStream in3(x5);
    EXPECT_TRUE(PresetFile::read(in3, further).ok());
    CustomPresetLoader further2(inst, 2);
    further2.addFurtherSignature("MVx1", 5);
    // A further signature at another version is reported as an unknown signature, not as an
    // unsupported version.
    MemoryInputStream in4(x4);
    EXPECT_EQ(PresetFile::read(in4, further2).errorMessage(),
              "Unknown preset signature (likely intended for another Morvek plug-in): MVx1");
}

TEST(CustomPresetLoaderTest, SlotsByNameAndValueSlots) {
    PresetTestInstance inst;
    CustomPresetLoader loader(inst, -1);
    float target = 7.0f;
    // Adding a value slot zeroes its target at once, before anything is read.
    loader.addValueSlot(&target, "Extra");
    EXPECT_EQ(target, 0.0f);
    // An empty name falls back to the parameter's own name, so "Band 1 Gain" finds slot 1.
    loader.addParameterSlot(&inst.at(2), "");
    loader.addParameterSlot(&inst.at(3), "Quality");
    // A null slot takes a position and receives a value but stores it nowhere.
    loader.addValueSlot(nullptr);
    EXPECT_EQ(loader.valueCount(), 4);
    // setByName returns the slot's index, or -1 for an unknown name, which also sets the loader's
    // error.
    EXPECT_EQ(loader.setByName("Extra", 4.0f), 0);
    EXPECT_EQ(target, 4.0f);
    EXPECT_EQ(loader.setByName("Band 1 Gain", 3.0f), 1);
    EXPECT_EQ(loader.setByName("Quality", 0.25f), 2);
    EXPECT_EQ(loader.setByName("Nope", 1.0f), -1);
    EXPECT_EQ(loader.result().errorMessage(), "Unknown parameter: Nope");
    loader.setByIndex(3, 1.0f);  // ignored value
    loader.setByIndex(99, 1.0f); // out of range: ignored
    loader.missingValue(-1);
    EXPECT_EQ(inst.plain(2), 3.0f);
    EXPECT_EQ(inst.plain(3), 0.25f);
    // The null slot still remembers the last value passed to it.
    EXPECT_EQ(loader.slots()[3].lastValue, 1.0f);
}

TEST(V1PresetLoaderTest, FirstVersionPresetsAreConverted) {
    const int A = 3;
    std::vector<float> stored(179, 0.0f);
    stored[0] = A;
    // Band b's seven values start at slot 1 + 7 * b, after the band count in slot 0, so 24 bands
    // fill slots 1 to 168.
    auto bandSlot = [](int b, int k) {
        return 1 + 7 * b + k;
    }; // k: Freq, Gain, Q, Shape, Slope, Place, State
    PresetTestInstance ref;
    const float q1 = ref.band(0, BP::kBandQ).plainFromDisplay(1.0f);
    const float q03 = ref.band(0, BP::kBandQ).plainFromDisplay(0.3f);
    const float freq = ref.band(0, BP::kBandFrequency).plainFromDisplay(440.0f);
    // Every band gets 440 Hz and a gain equal to its index, so a value landing in the wrong band
    // shows up.
    for (int b = 0; b < 24; ++b) {
        stored[bandSlot(b, 0)] = freq;
        stored[bandSlot(b, 1)] = static_cast<float>(b);
        stored[bandSlot(b, 6)] = 1.0f; // Enabled
    }
    // band 1: Bell, slope index 0 -> 12 dB/oct
    stored[bandSlot(0, 3)] = 0;
    stored[bandSlot(0, 4)] = 0;
    // band 2: Low Cut, slope index 3, Q 1.0 -> 48 dB/oct, Q 0.74
    stored[bandSlot(1, 3)] = 2;
    stored[bandSlot(1, 4)] = 3;
    stored[bandSlot(1, 2)] = q1;
    // band 3: High Cut, slope index 2, Q 0.3 -> 24 dB/oct, Q 0.2125
    stored[bandSlot(2, 3)] = 4;
    stored[bandSlot(2, 4)] = 2;
    stored[bandSlot(2, 2)] = q03;
    // band 4 (beyond A): Low Cut with slope index 1 stays 12 dB/oct
    stored[bandSlot(3, 3)] = 2;
    stored[bandSlot(3, 4)] = 1;
    stored[169] = 0.5f; // Output Level
    stored[171] = 3;    // Display Range 3 -> 0
    stored[172] = 3;    // linear-phase setting -> Linear Phase, resolution 2
    stored[173] = 1;    // Channel Mode
    stored[175] = 1;    // Receive Midi

    PresetTestInstance inst;
    inst.set(VireoParameters::kGainScale, 0.5f); // no slot: kept
    // Analyzer resolution has no slot in the old file either, so its 3.0 must survive the load.
    inst.set(VireoParameters::kAnalyzerResolution, 3.0f);
    // Signature MVEr is not the current one, so the first attempt fails and the first-version
    // converter takes over.
    const ErrorResult r = load(inst, preset("MVEr", 2, stored));
    ASSERT_TRUE(r.ok()) << r.errorMessage(); // the first attempt's error is cleared

    EXPECT_EQ(inst.band(0, BP::kBandSlope).formatText(inst.band(0, BP::kBandSlope).currentPlain()),
              "12 dB/oct");
    EXPECT_EQ(inst.band(1, BP::kBandSlope).formatText(inst.band(1, BP::kBandSlope).currentPlain()),
              "48 dB/oct");
    EXPECT_NEAR(inst.band(1, BP::kBandQ).displayFromPlain(inst.band(1, BP::kBandQ).currentPlain()), 0.74f,
                1e-4f);
    EXPECT_EQ(inst.band(2, BP::kBandSlope).formatText(inst.band(2, BP::kBandSlope).currentPlain()),
              "24 dB/oct");
    // Cut Q 0.3 is mapped linearly across 0.01 to 0.6: (0.3 - 0.01) / 0.59 * 0.412 + 0.01 ≈
    // 0.2125.
    EXPECT_NEAR(inst.band(2, BP::kBandQ).displayFromPlain(inst.band(2, BP::kBandQ).currentPlain()),
                (0.3f - 0.01f) / 0.59f * 0.412f + 0.01f, 1e-4f);
    EXPECT_EQ(inst.band(3, BP::kBandSlope).formatText(inst.band(3, BP::kBandSlope).currentPlain()),
              "12 dB/oct");
    // Bands 0 to 2 lie below the stored count A = 3 and stay Enabled; from band 3 on they become
    // Unused even though their stored state was 1.
    for (int b = 0; b < 24; ++b) {
        const auto& state = inst.band(b, BP::kBandState);
        EXPECT_EQ(state.formatText(state.currentPlain()), b < A ? "Enabled" : "Unused") << b;
        EXPECT_EQ(inst.band(b, BP::kBandGain).currentPlain(), static_cast<float>(b));
        EXPECT_NEAR(inst.band(b, BP::kBandFrequency)
                        .displayFromPlain(inst.band(b, BP::kBandFrequency).currentPlain()),
                    440.0f, 0.01f);
    }
    EXPECT_EQ(inst.plain(VireoParameters::kOutputLevel), 0.5f);
    EXPECT_EQ(inst.plain(VireoParameters::kDisplayRange), 0.0f);
    EXPECT_EQ(inst.plain(VireoParameters::kChannelMode), 1.0f);
    EXPECT_EQ(inst.plain(VireoParameters::kReceiveMidi), 1.0f);
    EXPECT_EQ(
        inst.at(VireoParameters::kProcessingMode).formatText(inst.plain(VireoParameters::kProcessingMode)),
        "Linear Phase");
    EXPECT_EQ(inst.at(VireoParameters::kProcessingResolution)
                  .formatText(inst.plain(VireoParameters::kProcessingResolution)),
              "High");
    EXPECT_EQ(inst.plain(VireoParameters::kGainScale), 0.5f);
    EXPECT_EQ(inst.plain(VireoParameters::kAnalyzerResolution), 3.0f);

    // Linear-phase setting 0: Zero Latency with the default resolution.
    stored[172] = 0;
    inst.set(VireoParameters::kProcessingResolution, 4.0f);
    ASSERT_TRUE(load(inst, preset("MVEr", 2, stored)).ok());
    EXPECT_EQ(inst.plain(VireoParameters::kProcessingMode), 0.0f);
    EXPECT_EQ(inst.plain(VireoParameters::kProcessingResolution),
              inst.at(VireoParameters::kProcessingResolution).defaultPlain());
}

TEST(V1PresetLoaderTest, CutQConversionPoints) {
    // Known points of the cut Q conversion; inputs of 40 and above come out as 40.
    EXPECT_FLOAT_EQ(V1PresetLoader::convertCutQ(0.02f), 0.025f);
    EXPECT_FLOAT_EQ(V1PresetLoader::convertCutQ(1.0f), 0.74f);
    EXPECT_NEAR(V1PresetLoader::convertCutQ(0.3f), 0.2125f, 1e-4f);
    EXPECT_FLOAT_EQ(V1PresetLoader::convertCutQ(1.35f), 1.325f);
    EXPECT_FLOAT_EQ(V1PresetLoader::convertCutQ(40.0f), 40.0f);
    EXPECT_FLOAT_EQ(V1PresetLoader::convertCutQ(100.0f), 40.0f);
}

TEST(V1PresetLoaderTest, RefusalsKeepTheFirstError) {
    PresetTestInstance inst;
    // "MVEr" with another version: the first attempt's message stands.
    EXPECT_EQ(load(inst, preset("MVEr", 3, {})).errorMessage(),
              "Unknown preset signature (likely intended for another Morvek plug-in): MVEr");
    // Hostile stored numbers do not trip the conversion.
    std::vector<float> stored(179, 0.0f);
    // Infinite, huge and NaN values in the band count and mode slots must still give a successful
    // load.
    stored[0] = std::numeric_limits<float>::infinity();
    stored[172] = -std::numeric_limits<float>::infinity();
    stored[171] = 1e30f;
    EXPECT_TRUE(load(inst, preset("MVEr", 2, stored)).ok());
    stored[0] = -1e30f;
    stored[172] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(load(inst, preset("MVEr", 2, stored)).ok());
}

TEST(CollectionPresetLoaderTest, InterfaceSettingsCollectionRoundTrip) {
    PresetTestInstance inst;
    PresetParameterCollection ui(&inst, "InterfaceSettings", "MVe2");
    // Nine interface parameters, indices 177 to 185.
    for (int j = 177; j <= 185; ++j)
        ui.add(&inst.at(j));
    inst.set(181, 3.0f);
    inst.set(183, 0.0f);
    MemoryOutputStream out;
    BinaryDataWriter w(out);
    ASSERT_TRUE(PresetFile::write(w, ui, 2));
    // 12 header bytes plus 9 floats of 4 bytes give 48 bytes.
    EXPECT_EQ(out.bytes().size(), 12u + 4u * 9u);
    inst.set(181, 1.0f);
    inst.set(183, 3.0f);
    MemoryInputStream in(out.bytes());
    EXPECT_TRUE(CollectionPresetLoader::load(ui, in, 2).ok());
    EXPECT_EQ(inst.plain(181), 3.0f);
    EXPECT_EQ(inst.plain(183), 0.0f);
    MemoryInputStream again(out.bytes());
    // A collection loader at version 3 refuses a version-2 file.
    EXPECT_EQ(CollectionPresetLoader::load(ui, again, 3).errorMessage(), "Preset version not supported: 2");

    // Text: [InterfaceSettings] header with full names (the analyser set shares no prefix).
    MemoryOutputStream text;
    ASSERT_TRUE(PresetFile::writeText(text, ui, 2, true));
    const std::string s(text.bytes().begin(), text.bytes().end());
    EXPECT_EQ(s.rfind("[InterfaceSettings]\nSignature=MVe2\nVersion=2\n\n[Parameters]\n", 0), 0u) << s;
    EXPECT_NE(s.find("\nAnalyzer Resolution=3\n"), std::string::npos) << s;
    // No instance was passed, so no Name line is written.
    EXPECT_EQ(s.find("Name="), std::string::npos);
}
