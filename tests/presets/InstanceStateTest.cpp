/*
 * Tests InstanceState, which saves an instance's parameters and a tail of names, flags and custom
 * settings as bytes, and restores them. A state is an MVBS parameter block followed by an MVe2
 * tail whose version decides its fields. Preset name, instance number, follows flag and instance
 * name are always present. A modified flag comes from version 2 on, and a CuSV custom settings
 * block from version 3 on. The tests cover round trips and equalsCurrent, reading older tails, and
 * failure without touching name or settings on wrong tags, cut data and oversized counts.
 */
#include "PresetTestInstance.h"

#include "presets/InstanceState.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tail fields for stateBlock; the defaults describe a version 3 tail with its custom settings
// block.
struct TailFields {
    int version = 3;
    std::string presetName = "Drums";
    int instanceNumber = 4;
    int follows = 0;
    std::string instanceName = "Kick";
    int modified = 1;
    bool customBlock = true;
};

// A state block written field by field, for the older tail versions.
Bytes stateBlock(PresetTestInstance& inst, const TailFields& t, const CustomSettings& settings = {}) {
    MemoryOutputStream out;
    BinaryDataWriter w(out);
    // Only the tail is written field by field; the parameter block comes from InstanceState, so it
    // matches what restore expects.
    InstanceState::writeParameterBlock(w, inst.presetParameters());
    w.writeChunkHeader("MVe2", t.version);
    w.writeString(t.presetName);
    w.writeInt(t.instanceNumber);
    w.writeInt(t.follows);
    w.writeString(t.instanceName);
    // A version 1 tail ends after the instance name; the modified flag exists from version 2 and
    // the settings block from version 3.
    if (t.version >= 2) w.writeInt(t.modified);
    if (t.version >= 3 && t.customBlock) {
        const int index = 9;
        PresetFile::writeCustomSettingsBlock(w, settings, &index);
    }
    return out.release();
}

} // namespace

TEST(InstanceStateTest, RoundTripRestoresParametersAndTail) {
    PresetTestInstance a;
    a.scramble();
    a.presetName = "Vocal";
    a.instanceNumber = 3;
    a.follows = true;
    a.name = "Lead";
    a.modified = true;
    // The value with a trailing space and newline checks that settings values come back byte for
    // byte.
    a.settings = {{"b", "2"}, {"a", "1 \n"}};
    a.trackIndex = 12;
    const Bytes bytes = InstanceState::save(a);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MVBS");
    EXPECT_TRUE(InstanceState::equalsCurrent(a, bytes));

    PresetTestInstance b;
    ErrorResult error;
    ASSERT_TRUE(InstanceState::restore(b, bytes, error)) << error.errorMessage();
    EXPECT_EQ(b.values(), a.values());
    EXPECT_EQ(b.hostFlagChanges, b.changes); // the host already knows restored values
    EXPECT_EQ(b.changesOutsideGroup, 0);
    EXPECT_EQ(b.presetName, "Vocal");
    EXPECT_EQ(b.nameMode, IPresetInstance::kRestoredName);
    EXPECT_EQ(b.instanceNumber, 3);
    EXPECT_TRUE(b.follows);
    EXPECT_EQ(b.name, "Lead");
    EXPECT_TRUE(b.modified);
    EXPECT_EQ(b.settings, a.settings);
    EXPECT_EQ(b.trackIndex, 12);
    EXPECT_TRUE(InstanceState::equalsCurrent(b, bytes));
    // Changing one parameter after restore is enough for equalsCurrent to report a difference.
    b.set(2, b.plain(2) + 1.0f);
    EXPECT_FALSE(InstanceState::equalsCurrent(b, bytes));
}

TEST(InstanceStateTest, OlderTailVersionsRestoreWithEmptyCustomSettings) {
    for (int version : {1, 2, 3}) {
        PresetTestInstance src;
        TailFields t;
        t.version = version;
        t.customBlock = false; // version 3 without its block: the settings come back empty too
        const Bytes bytes = stateBlock(src, t);
        PresetTestInstance dst;
        // These stale settings must be cleared, not kept, when the tail carries no block.
        dst.settings = {{"old", "x"}};
        dst.modified = false;
        ErrorResult error;
        ASSERT_TRUE(InstanceState::restore(dst, bytes, error)) << version;
        EXPECT_TRUE(dst.settings.empty()) << version;
        // The stored flag is 1, so it is restored only for versions 2 and 3; version 1 leaves the
        // false set above.
        EXPECT_EQ(dst.modified, version >= 2) << version;
        EXPECT_EQ(dst.presetName, "Drums");
        EXPECT_EQ(dst.name, "Kick");
        // Restoring without a settings block still notifies the instance about its settings at
        // least once.
        EXPECT_GE(dst.settingsNotices, 1);
    }
}

TEST(InstanceStateTest, MissingCustomSettingsTagLeavesTheStreamAfterTheModifiedFlag) {
    PresetTestInstance src;
    TailFields t;
    t.customBlock = false;
    Bytes bytes = stateBlock(src, t);
    const std::size_t afterModified = bytes.size();
    // An unrelated NEXT chunk follows the tail. readStateBlock finds a tag other than CuSV and
    // must leave the position where that tag starts.
    for (char c : std::string("NEXT\x01\x00\x00\x00", 8))
        bytes.push_back(static_cast<std::uint8_t>(c));
    PresetTestInstance dst;
    MemoryInputStream in(bytes);
    BinaryDataReader reader(in);
    ErrorResult error;
    ASSERT_TRUE(InstanceState::readStateBlock(dst, reader, error));
    EXPECT_EQ(reader.position(), afterModified);
    EXPECT_TRUE(reader.expectChunk("NEXT"));
}

TEST(InstanceStateTest, WrongTagsAndTruncationChangeNothingTheyCannotFinish) {
    PresetTestInstance src;
    src.scramble();
    src.presetName = "Stored";
    src.settings = {{"k", "v"}};
    const Bytes full = InstanceState::save(src);
    // 12 header bytes plus 190 four-byte values: the offset where the tail's signature starts.
    const std::size_t parameterBlock = 12 + 4 * 190;
    MemoryOutputStream block;
    BinaryDataWriter blockWriter(block);
    const int index = -1;
    PresetFile::writeCustomSettingsBlock(blockWriter, src.settings, &index);
    // The settings block is the last part of the saved state, so its size subtracted from the
    // total gives the offset just after the modified flag.
    const std::size_t afterModified = full.size() - block.bytes().size();

    PresetTestInstance dst;
    const auto defaults = dst.values();
    // Every prefix shorter than the full state is tried. Only the one ending exactly after the
    // modified flag is a complete tail without settings.
    for (std::size_t len = 0; len < full.size(); ++len) {
        dst.setValues(defaults);
        dst.presetName = "Current";
        dst.settings = {{"mine", "1"}};
        ErrorResult error;
        if (len == afterModified) { // a tail that ends before its custom settings block has none
            ASSERT_TRUE(InstanceState::restore(dst, std::span(full.data(), len), error));
            EXPECT_EQ(dst.presetName, "Stored");
            EXPECT_TRUE(dst.settings.empty());
            continue;
        }
        ASSERT_FALSE(InstanceState::restore(dst, std::span(full.data(), len), error)) << len;
        EXPECT_FALSE(error.ok());
        // Parameters are applied once the whole parameter block is present, so from 772 bytes on
        // they match the source though the tail fails. The name and settings change only on
        // success.
        ASSERT_EQ(dst.values(), len < parameterBlock ? defaults : src.values()) << len;
        ASSERT_EQ(dst.presetName, "Current") << len;
        ASSERT_EQ(dst.settings, (CustomSettings{{"mine", "1"}})) << len;
    }

    Bytes wrong = full;
    wrong[0] = 'X';
    ErrorResult error;
    EXPECT_FALSE(InstanceState::restore(dst, wrong, error));
    EXPECT_EQ(dst.presetName, "Current");
    wrong = full;
    wrong[parameterBlock] = 'X'; // the tail's signature
    EXPECT_FALSE(InstanceState::restore(dst, wrong, error));
    EXPECT_EQ(dst.presetName, "Current");
}

TEST(InstanceStateTest, StoredCountsOtherThanTheParameterCount) {
    struct Case {
        int count;
        int present;
        bool ok;
    } cases[] = {{150, 150, true}, {200, 200, true}, {0, 0, true}, {-1, 0, false}, {0x7FFFFFFF, 190, false}};
    for (const auto& c : cases) {
        PresetTestInstance src;
        src.scramble();
        MemoryOutputStream out;
        BinaryDataWriter w(out);
        w.writeChunkHeader("MVBS", 1);
        w.writeInt(c.count);
        // Values past index 189 are filler the reader has to step over.
        for (int j = 0; j < c.present; ++j)
            w.writeFloat(j < 190 ? src.plain(j) : 0.5f);
        InstanceState::writeStateTail(w, src);
        PresetTestInstance dst;
        // dst starts scrambled, so values left untouched by a failed restore can be told apart
        // from values reset to defaults.
        dst.scramble(5);
        const auto before = dst.values();
        ErrorResult error;
        ASSERT_EQ(InstanceState::restore(dst, out.bytes(), error), c.ok) << c.count;
        for (int j = 0; j < 190; ++j) {
            // For count 150, values 0 to 149 come from src and 150 to 189 are defaults; for a
            // failing case all 190 keep their values from before.
            const float expected = !c.ok ? before[j] : j < c.count ? src.plain(j) : dst.at(j).defaultPlain();
            ASSERT_EQ(dst.plain(j), expected) << c.count << " " << j;
        }
    }
}

TEST(InstanceStateTest, HostileCustomSettingsBlock) {
    PresetTestInstance src;
    TailFields t;
    t.customBlock = false;
    Bytes bytes = stateBlock(src, t);
    MemoryOutputStream extra;
    BinaryDataWriter w(extra);
    w.writeChunkHeader("CuSV", 1);
    w.writeInt(0x7FFFFFFF); // entries announced
    w.writeString("k");
    w.writeInt(0x7FFFFFF0); // a value length far beyond the data
    bytes.insert(bytes.end(), extra.bytes().begin(), extra.bytes().end());
    PresetTestInstance dst;
    dst.settings = {{"keep", "1"}};
    ErrorResult error;
    // The announced value length runs far past the data, so restore fails and the settings from
    // before stay.
    EXPECT_FALSE(InstanceState::restore(dst, bytes, error));
    EXPECT_EQ(dst.settings, (CustomSettings{{"keep", "1"}}));
}
