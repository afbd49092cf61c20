/*
 * Checks both preset file forms from end to end. The binary form is a 12-byte header (tag,
 * version, count) followed by one float per parameter. The text form has [Preset], [Parameters]
 * and [Settings] sections. Helpers write a PresetTestInstance's collection into memory at version
 * 2 and load bytes or text back through InstancePresets::load, so each test compares values before
 * and after. The binary tests cover size, hostile counts, every truncation length, NaN values and
 * ranged rewrites of a file on disk. The text tests cover escaping, number formatting, aliases,
 * error messages, chained band records and truncated input.
 */
#include "PresetTestInstance.h"

#include "presets/CollectionPresetLoader.h"
#include "presets/CustomPresetLoader.h"
#include "presets/InstancePresets.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Serialises all parameters at version 2 into memory and returns the bytes; a failed write is only
// recorded through EXPECT_TRUE, so whatever was written is still returned.
Bytes writeBinary(PresetTestInstance& inst) {
    MemoryOutputStream out;
    BinaryDataWriter w(out);
    EXPECT_TRUE(PresetFile::write(w, inst.presetParameters(), 2, &inst));
    return out.release();
}

// Text counterpart of writeBinary; with withNames true the names come out in full ("Band 1
// State"), while the band-record test shows false dropping the group prefix.
std::string writeText(PresetTestInstance& inst, bool withNames = true) {
    MemoryOutputStream out;
    EXPECT_TRUE(PresetFile::writeText(out, inst.presetParameters(), 2, withNames, &inst));
    return std::string(out.bytes().begin(), out.bytes().end());
}

// A binary preset header with count values taken from values (padded with defaults of nothing: zeros).
Bytes binaryPreset(const char* tag, int version, int count, const std::vector<float>& values) {
    // The count is written as given and need not match values.size(), which lets tests announce
    // more or fewer values than are present, or a negative count.
    MemoryOutputStream out;
    BinaryDataWriter w(out);
    w.writeTag(tag);
    w.writeInt(version);
    w.writeInt(count);
    for (float v : values)
        w.writeFloat(v);
    return out.release();
}

// Goes through the instance-level entry point, which chooses the format and loader itself, and
// returns the result instead of asserting so tests can check the message.
ErrorResult loadInstance(PresetTestInstance& inst, const Bytes& bytes) {
    MemoryInputStream in(bytes);
    return InstancePresets::load(inst, in);
}

ErrorResult loadInstanceText(PresetTestInstance& inst, const std::string& text) {
    MemoryInputStream in(text.data(), text.size());
    return InstancePresets::load(inst, in);
}

// Joins name onto the system temp folder; a file there can survive a failed run, so tests that
// need a fresh one remove it first.
std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

} // namespace

TEST(BinaryPresetTest, RoundTripOfACompletePresetIs772Bytes) {
    PresetTestInstance a;
    a.scramble();
    const Bytes bytes = writeBinary(a);
    // 772 bytes are a 12-byte header plus 190 floats of 4 bytes each; bytes 4 and 8 are the low
    // bytes of the version and the count.
    ASSERT_EQ(bytes.size(), 12u + 4u * 190u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MVe2");
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[8], 190);

    PresetTestInstance b;
    b.settings["AUTHOR"] = "someone"; // a binary preset without a block clears the custom settings
    const ErrorResult r = loadInstance(b, bytes);
    EXPECT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(b.values(), a.values());
    EXPECT_TRUE(b.settings.empty());
    // Clearing the custom settings reaches the instance as exactly one settings notice.
    EXPECT_EQ(b.settingsNotices, 1);
    EXPECT_EQ(b.changesOutsideGroup, 0); // everything inside one change group
    EXPECT_EQ(b.depth, 0);
}

TEST(BinaryPresetTest, ShortAndLongValueListsAndHostileCounts) {
    PresetTestInstance src;
    src.scramble();
    const auto values = src.values();
    struct Case {
        int count;
        int present; // floats actually in the file
        int loaded;  // parameters taken from the file; the others go to their defaults
    } cases[] = {{150, 150, 150},
                 {200, 200, 190},
                 {189, 189, 189},
                 {0, 0, 0},
                 {-5, 0, 0},
                 {0x7FFFFFFF, 190, 190},
                 {static_cast<int>(0x80000000u), 0, 0}};
    // For count 200 the file holds 190 real values plus ten 0.5f fillers, and only the first 190
    // are taken. For 0x7FFFFFFF the file holds just 190 floats, yet the load succeeds with all of
    // them. Negative counts, including INT_MIN from 0x80000000, load nothing and leave every
    // parameter at its default.
    for (const auto& c : cases) {
        std::vector<float> stored(values.begin(), values.begin() + std::min(c.present, 190));
        stored.resize(static_cast<std::size_t>(c.present), 0.5f);
        PresetTestInstance dst;
        // scramble(7) starts dst from other values, so a parameter that was skipped rather than
        // reset to its default would fail the comparison.
        dst.scramble(7);
        const ErrorResult r = loadInstance(dst, binaryPreset("MVe2", 2, c.count, stored));
        EXPECT_TRUE(r.ok()) << c.count << ": " << r.errorMessage();
        for (int j = 0; j < 190; ++j) {
            const float expected = j < c.loaded ? values[j] : dst.at(j).defaultPlain();
            ASSERT_EQ(dst.plain(j), expected) << "count " << c.count << " parameter " << j;
        }
    }
}

TEST(BinaryPresetTest, ErrorMessages) {
    struct Case {
        Bytes bytes;
        std::string message;
    } cases[] = {
        {{}, "Incorrect file permissions or corrupt preset file."},
        {{'M', 'V', 'e', '2'}, "Incorrect file permissions or corrupt preset file."},
        {binaryPreset("XYZW", 2, 0, {}),
         "Unknown preset signature (likely intended for another Morvek plug-in): XYZW"},
        {binaryPreset("MVe2", 3, 0, {}), "Preset version not supported: 3"},
        {binaryPreset("MVe2", 0, 0, {}), "Preset version not supported: 0"},
        {binaryPreset("MVe2", -1, 0, {}), "Preset version not supported: -1"},
        {binaryPreset("MVe2", 2, 190, {1.0f, 2.0f}), "Invalid file format."},
    };
    // Empty input and a bare tag fail before a whole header is read and share the generic read
    // message. A wrong tag is echoed back, and versions other than 2 are named. A count of 190
    // with only two floats behind it gives the format error.
    for (const auto& c : cases) {
        PresetTestInstance inst;
        EXPECT_EQ(loadInstance(inst, c.bytes).errorMessage(), c.message);
    }
    PresetTestInstance inst;
    // A file that does not exist reports the same message as an unreadable stream.
    const ErrorResult missing = InstancePresets::loadFile(inst, tempPath("vireo_no_such_preset.mvp"));
    EXPECT_EQ(missing.errorMessage(), "Incorrect file permissions or corrupt preset file.");
}

TEST(BinaryPresetTest, TruncationAtEveryByteGivesTheRightMessageAndNoGarbage) {
    PresetTestInstance src;
    src.scramble();
    const Bytes full = writeBinary(src);
    PresetTestInstance dst;
    const auto defaults = dst.values();
    // Cuts the 772-byte file at every length. Below 8 bytes (tag plus version) the read message is
    // expected, and from 8 on the format message. For example, len 20 leaves (20 - 12) / 4 = 2
    // whole values that must be applied, while lengths 8 to 11 apply none.
    for (std::size_t len = 0; len <= full.size(); ++len) {
        // Reset on each pass so values left over from the previous length cannot pass for applied
        // ones.
        dst.setValues(defaults);
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(len));
        const ErrorResult r = loadInstance(dst, cut);
        if (len == full.size()) {
            EXPECT_TRUE(r.ok());
        } else if (len < 8) {
            ASSERT_EQ(r.errorMessage(), "Incorrect file permissions or corrupt preset file.") << len;
        } else {
            ASSERT_EQ(r.errorMessage(), "Invalid file format.") << len;
            // Whole values before the cut are applied; nothing is made up for the rest.
            const std::size_t whole = len >= 12 ? (len - 12) / 4 : 0;
            for (std::size_t j = 0; j < 190; ++j)
                ASSERT_EQ(dst.plain(static_cast<int>(j)),
                          j < whole ? src.plain(static_cast<int>(j)) : defaults[j])
                    << len << " " << j;
        }
    }
}

TEST(BinaryPresetTest, NanValuesKeepTheParameter) {
    PresetTestInstance dst;
    dst.set(2, 5.0f);
    std::vector<float> v = dst.values();
    v[2] = std::numeric_limits<float>::quiet_NaN();
    v[4] = std::numeric_limits<float>::quiet_NaN();
    // A NaN in the file leaves that parameter as it was: index 2 keeps the 5.0 set above and index
    // 4 keeps its earlier value of 0.
    EXPECT_TRUE(loadInstance(dst, binaryPreset("MVe2", 2, 190, v)).ok());
    EXPECT_EQ(dst.plain(2), 5.0f);
    EXPECT_EQ(dst.plain(4), 0.0f);
}

TEST(BinaryPresetTest, PartialUpdateRewritesOnlyTheGivenRange) {
    const std::string path = tempPath("vireo_partial_update.mvp");
    std::filesystem::remove(path);
    PresetTestInstance inst;
    auto& coll = inst.presetParameters();
    // A missing file is written whole.
    ASSERT_TRUE(PresetFile::writeFile(path, coll, 2, 181, 1));
    // No "<path>.writing" file may remain after a successful write.
    EXPECT_EQ(std::filesystem::file_size(path), 772u);
    EXPECT_FALSE(std::filesystem::exists(path + ".writing"));
    // A folder that does not exist makes writeFile fail.
    EXPECT_FALSE(PresetFile::writeFile(tempPath("vireo_no_such_folder/x.mvp"), coll, 2));

    const auto before = inst.values();
    // scramble(3) changes every value in memory, but only the range starting at 181 with length 1
    // may reach the file.
    inst.scramble(3);
    inst.set(181, 3.0f);
    ASSERT_NE(inst.plain(181), before[181]);
    ASSERT_TRUE(PresetFile::writeFile(path, coll, 2, 181, 1));
    EXPECT_EQ(std::filesystem::file_size(path), 772u);

    PresetTestInstance check;
    ASSERT_TRUE(CollectionPresetLoader::loadFile(check.presetParameters(), path).ok());
    // Only parameter 181 differs from the first write; every other value in the file is still the
    // one from before the scramble.
    for (int j = 0; j < 190; ++j)
        ASSERT_EQ(check.plain(j), j == 181 ? inst.plain(181) : before[j]) << j;

    // A file of another version or layout is left alone.
    {
        BinaryFileWriter w(path);
        w.writeTag("MVe2");
        w.writeInt(1);
        w.writeInt(190);
        for (int j = 0; j < 190; ++j)
            w.writeFloat(0.25f);
    }
    const auto sizeBefore = std::filesystem::file_size(path);
    // A version-1 file makes the ranged write refuse; sizeBefore was taken from that 772-byte file
    // and is checked below.
    EXPECT_FALSE(PresetFile::writeFile(path, coll, 2, 0, 190));
    {
        BinaryFileWriter w(path);
        w.writeTag("MVe2");
        w.writeInt(2);
        w.writeInt(190); // announces 190 values but holds 3
        w.writeFloat(1);
        w.writeFloat(2);
        w.writeFloat(3);
    }
    // The 24-byte file (12 header bytes plus 3 floats) announces 190 values, so writing index 0 is
    // refused and the file keeps its 24 bytes.
    EXPECT_FALSE(PresetFile::writeFile(path, coll, 2, 0, 1));
    EXPECT_EQ(std::filesystem::file_size(path), 24u);
    EXPECT_EQ(sizeBefore, 772u);
    std::filesystem::remove(path);
}

TEST(TextPresetTest, RoundTripWithNamesAndCustomSettings) {
    PresetTestInstance a;
    a.scramble();
    a.set(189, std::numeric_limits<float>::infinity()); // clamped to the maximum
    a.presetName = "My Preset";
    a.modified = true;
    a.settings = {
        {"AUTHOR", "Ann \"A\" Lee"}, {"DESCRIPTION", "line 1\nline 2"}, {"TAGS", ""}, {"Extra", "x y"}};
    const std::string text = writeText(a);
    // The header lists Signature, Version, Name, Modified, Author and Description in that order.
    // Quotes and line feeds inside values are escaped with backslashes, and the AUTHOR and
    // DESCRIPTION keys are written as Author and Description.
    EXPECT_EQ(text.rfind("[Preset]\nSignature=MVe2\nVersion=2\nName=\"My Preset\"\nModified=1\n"
                         "Author=\"Ann \\\"A\\\" Lee\"\nDescription=\"line 1\\nline 2\"\n\n[Parameters]\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\nBand 1 State="), std::string::npos);
    // Settings other than the header ones go into a trailing [Settings] section after a blank
    // line.
    EXPECT_NE(text.find("\n\n[Settings]\nExtra=\"x y\"\n"), std::string::npos);
    // An empty TAGS value writes nothing at all, so it is not read back either.
    EXPECT_EQ(text.find("TAGS"), std::string::npos);

    PresetTestInstance b;
    const ErrorResult r = loadInstanceText(b, text);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(b.values(), a.values());
    EXPECT_EQ(b.presetName, "My Preset");
    // kLoadedName records that the name came from the file.
    EXPECT_EQ(b.nameMode, IPresetInstance::kLoadedName);
    EXPECT_TRUE(b.modified);
    const CustomSettings expected = {
        {"AUTHOR", "Ann \"A\" Lee"}, {"DESCRIPTION", "line 1\nline 2"}, {"Extra", "x y"}};
    EXPECT_EQ(b.settings, expected);
}

TEST(TextPresetTest, ValueTextAndFormatting) {
    // parseValue accepts only a whole number. Trailing text, an empty string or "nan" give 0, a
    // value too large for a float gives infinity, and "-INF" reads as negative infinity.
    EXPECT_EQ(PresetFile::parseValue("0.5x"), 0.0f);
    EXPECT_EQ(PresetFile::parseValue("3"), 3.0f);
    EXPECT_EQ(PresetFile::parseValue("-2.5e1"), -25.0f);
    EXPECT_EQ(PresetFile::parseValue(""), 0.0f);
    EXPECT_EQ(PresetFile::parseValue("nan"), 0.0f);
    EXPECT_EQ(PresetFile::parseValue("1e300"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(PresetFile::parseValue("-INF"), -std::numeric_limits<float>::infinity());
    // formatValue writes up to 15 significant digits, drops a needless fraction ("2"), prints -0
    // as "0" and prints the infinities as INF and -INF.
    EXPECT_EQ(PresetFile::formatValue(9.965784f), "9.96578407287598");
    EXPECT_EQ(PresetFile::formatValue(-0.0f), "0");
    EXPECT_EQ(PresetFile::formatValue(2.0f), "2");
    EXPECT_EQ(PresetFile::formatValue(std::numeric_limits<float>::infinity()), "INF");
    EXPECT_EQ(PresetFile::formatValue(-std::numeric_limits<float>::infinity()), "-INF");
    // These values must survive a format-then-parse round trip exactly, with no rounding.
    for (float v : {0.1f, 1.0f / 3.0f, 1e-30f, 123456.789f, -3.321928f})
        EXPECT_EQ(PresetFile::parseValue(PresetFile::formatValue(v)), v);
}

TEST(TextPresetTest, UnknownNamesAliasesAndMessages) {
    PresetTestInstance inst;
    // The alias makes "B1 Freq" a second name for parameter 1.
    inst.presetParameters().addAlias(&inst.at(1), "B1 Freq");
    const std::string text = "[Preset]\nSignature=MVe2\nVersion=2\n\n[Parameters]\n"
                             "Band 1 Gain=0.5x\nNo Such=1\nB1 Freq=10\nBand 1 Q=0.75\n";
    inst.set(2, 7.0f);
    inst.set(189, 3.0f);
    // The load carries on past the unknown name and reports it in the result afterwards.
    const ErrorResult r = loadInstanceText(inst, text);
    EXPECT_EQ(r.errorMessage(), "Unknown parameter: No Such");
    EXPECT_EQ(inst.plain(2), 0.0f);       // 0.5x reads as 0
    EXPECT_EQ(inst.plain(1), 10.0f);      // through the alias
    EXPECT_EQ(inst.plain(3), 0.75f);      // lines after the unknown one still apply
    EXPECT_EQ(inst.plain(189), 0.0f);     // not named: default
    EXPECT_TRUE(inst.presetName.empty()); // no Name in the header

    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"[Other]\nSignature=MVe2\n", "Invalid preset header."},
        {"Key=1\n[Preset]\n", "Invalid preset header."},
        {"[Preset]\nSignature=MVxx\nVersion=2\n",
         "Unknown preset signature (likely intended for another Morvek plug-in): MVxx"},
        {"[Preset]\nSignature=MVe2\nVersion=1\n", "Preset version not supported: 1"},
        {"[Preset]\nSignature=MVe2\nVersion=two\n", "Preset version not supported: 0"},
        {"[Preset]\nSignature=MVe2\nVersion=2\n[Parameters]\nBand 1 Gain=1\nbroken line\n",
         "Invalid file format."},
        {"[Preset]\nSignature=MVe2\nbroken\n", "Invalid file format."},
    };
    // Each case reads directly through a version-2 CustomPresetLoader. A first section other than
    // [Preset], or any line before it, gives the header error. A non-numeric version reads as 0,
    // and a line without '=' in either section gives the format error.
    for (const auto& c : cases) {
        PresetTestInstance other;
        MemoryInputStream in(c.text, std::strlen(c.text));
        CustomPresetLoader loader(other, 2);
        EXPECT_EQ(PresetFile::read(in, loader).errorMessage(), c.message) << c.text;
    }
}

TEST(TextPresetTest, BandRecordsUseTheGroupPrefixAndFollowEachOther) {
    PresetTestInstance inst;
    // Band records share one section name, so that each record's header ends the previous one.
    auto bandCollection = [&](int b) {
        auto c = std::make_unique<PresetParameterCollection>(&inst, "EQ Band", "MVe2");
        for (int k = 0; k < 7; ++k)
            c->add(&inst.at(b * 7 + k));
        return c;
    };
    inst.set(1 * 7 + 2, 6.0f);  // Band 2 Gain
    inst.set(3 * 7 + 2, -4.0f); // Band 4 Gain
    auto band2 = bandCollection(1), band4 = bandCollection(3);
    MemoryOutputStream out;
    // With names off, each name loses its "Band N " prefix, so the same text can be loaded into
    // any band.
    ASSERT_TRUE(PresetFile::writeText(out, *band2, 2, false));
    ASSERT_TRUE(PresetFile::writeText(out, *band4, 2, false));
    const std::string text(out.bytes().begin(), out.bytes().end());
    EXPECT_EQ(text.rfind("[EQ Band]\nSignature=MVe2\nVersion=2\n\n[Parameters]\nState=", 0), 0u) << text;
    EXPECT_NE(text.find("\nGain=6\n"), std::string::npos);
    EXPECT_NE(text.find("\n\n[EQ Band]\n"), std::string::npos); // a line feed before the second record

    // Paste both records into bands 6 and 7: each load stops at the next record's header.
    auto band6 = bandCollection(5), band7 = bandCollection(6);
    MemoryInputStream in(out.bytes());
    // The first load reads band 2's record and stops at the second [EQ Band] header, leaving the
    // stream there for the next loader; band 7's gain is still 0 at this point.
    EXPECT_TRUE(CollectionPresetLoader::loadText(*band6, in).ok());
    EXPECT_EQ(inst.plain(5 * 7 + 2), 6.0f);
    EXPECT_EQ(inst.plain(6 * 7 + 2), 0.0f);
    EXPECT_TRUE(CollectionPresetLoader::loadText(*band7, in).ok());
    EXPECT_EQ(inst.plain(6 * 7 + 2), -4.0f);
    // Together the two loads consume the whole stream.
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(TextPresetTest, TextIsRecognisedBehindTheBinaryHeader) {
    PresetTestInstance inst;
    // CRLF line endings and a missing blank line before [Parameters] are both accepted.
    const std::string text = "[Preset]\r\nSignature=MVe2\r\nVersion=2\r\n[Parameters]\r\nBand 1 Gain=3\r\n";
    EXPECT_TRUE(loadInstanceText(inst, text).ok());
    EXPECT_EQ(inst.plain(2), 3.0f);
    // A collection loader over the whole instance reads the same text by name.
    PresetTestInstance other;
    MemoryInputStream in(text.data(), text.size());
    EXPECT_TRUE(CollectionPresetLoader::load(other.presetParameters(), in).ok());
    EXPECT_EQ(other.plain(2), 3.0f);
}

TEST(TextPresetTest, TruncatedTextNeverCrashes) {
    PresetTestInstance a;
    a.scramble();
    a.presetName = "N";
    a.settings = {{"AUTHOR", "x"}, {"K", "v"}};
    const std::string text = writeText(a);
    PresetTestInstance b;
    // Every byte of the header, then a stride through the parameter lines.
    for (std::size_t len = 0; len < text.size(); len += len < 160 ? 1 : 29) {
        const ErrorResult r = loadInstanceText(b, text.substr(0, len));
        // Only the shortest cuts have a fixed message; longer ones merely have to return without
        // crashing, whatever their result.
        if (len < 8) {
            EXPECT_EQ(r.errorMessage(), "Incorrect file permissions or corrupt preset file.");
        }
    }
}
