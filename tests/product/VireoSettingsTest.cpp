// The per-user settings file and the equaliser's settings objects in it.

#include "product/VireoSettings.h"
#include "product/SettingsFileStore.h"
#include "framework/VersionInfo.h"
#include "product/VireoPlugin.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using Value = SettingsStore::Value;

namespace {

std::string contentsOf(const std::string& path) {
    // Reads the whole file in binary mode, so CRLF line endings stay visible to the byte-for-byte
    // comparisons below.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const std::string& path, const std::string& text) {
    // Creates the parent directories before writing, and writes in binary mode, so the text lands
    // exactly as given.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(SettingsFileStore, ValuesOfEveryKindRoundTripInTheirKeysSection) {
    vireo_test::ScratchFolder folder;
    const std::string path = folder / "Morvek/Settings.ini";
    SettingsFileStore store(path);
    // The minimum int is written as −2147483647 − 1 because the literal 2147483648 does not fit in
    // an int before negation. The text value tests leading and trailing spaces, quotes, a
    // backslash, a newline and a tab.
    const SettingsStore::Values values = {
        {"Int", Value::ofInteger(-2147483647 - 1)},
        {"Text", Value::ofText(" lead, \"quoted\" \\ back\nnew line\ttab ")},
        {"Empty", Value::ofText("")},
        {"Utf8", Value::ofText("Vorlagen für Entzerrer")},
        {"Bytes", Value::ofBytes({0, 1, 0xAB, 0xFF})},
        {"NoBytes", Value::ofBytes({})},
    };
    ASSERT_TRUE(store.writeKey("Software\\Morvek\\Vireo\\2.0", values));
    // A parent key is written separately from its child to check that the two stay apart.
    ASSERT_TRUE(store.writeKey("Software\\Morvek", {{"RetinaEnabled", Value::ofInteger(200)}}));

    SettingsStore::Values read;
    ASSERT_TRUE(store.readKey("Software\\Morvek\\Vireo\\2.0", read));
    EXPECT_EQ(read, values);
    ASSERT_TRUE(store.readKey("Software\\Morvek", read));
    // `read` held six values before this call and now holds one, so readKey replaces the map
    // rather than merging into it.
    EXPECT_EQ(read.size(), 1u) << "a key holds only its own values, not those of the keys below it";
    EXPECT_FALSE(store.readKey("Software\\Morvek\\Vireo\\1.0", read));
    // A key that is absent makes readKey return false and leaves `read` empty.
    EXPECT_TRUE(read.empty());

    const std::string text = contentsOf(path);
    // The backslashes in the key are written as slashes in the section header.
    EXPECT_NE(text.find("[Software/Morvek/Vireo/2.0]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Software/Morvek]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Int=int:-2147483648\n"), std::string::npos) << text;
    // Bytes are written as lowercase hex, two digits per byte.
    EXPECT_NE(text.find("Bytes=bytes:0001abff\n"), std::string::npos) << text;

    // Writing some values of a key keeps its others.
    ASSERT_TRUE(store.writeKey("Software\\Morvek\\Vireo\\2.0", {{"Int", Value::ofInteger(5)}}));
    ASSERT_TRUE(store.readKey("Software\\Morvek\\Vireo\\2.0", read));
    EXPECT_EQ(read.at("Int"), Value::ofInteger(5));
    EXPECT_EQ(read.at("Bytes"), values.at("Bytes"));
}

TEST(SettingsFileStore, HandWrittenFilesUnknownEntriesAndOddValues) {
    vireo_test::ScratchFolder folder;
    const std::string path = folder / "Settings.ini";
    // The hand-written file covers a comment line, CRLF endings, spaces around brackets and '=', a
    // value over int32 range, a non-integer int, an entry with no kind, hex of odd length, another
    // product's section, and the same section appearing twice.
    write(path, "; edited by hand\r\n"
                "  [ Software/Morvek/Vireo/2.0 ]  \r\n"
                "InterfaceLayout = int:2\r\n"
                "Huge=int:99999999999\n"
                "Float=int:1.5\n"
                "Kindless=7\n"
                "Hex=bytes:abc\n"
                "[Software/Other/Product/1.0]\n"
                "Keep=text:me\n"
                "[Software/Morvek/Vireo/2.0]\n"
                "Later=int:1\n");
    SettingsFileStore store(path);
    SettingsStore::Values read;
    ASSERT_TRUE(store.readKey("Software\\Morvek\\Vireo\\2.0", read));
    // Only the two well-formed ints remain, and Later, from the repeated header, is merged into
    // the same key.
    EXPECT_EQ(read, (SettingsStore::Values{{"InterfaceLayout", Value::ofInteger(2)},
                                           {"Later", Value::ofInteger(1)}}))
        << "values that are out of range or of no known kind count as absent";

    ASSERT_TRUE(store.writeKey("Software\\Morvek\\Vireo\\2.0", {{"InterfaceLayout", Value::ofInteger(3)}}));
    const std::string text = contentsOf(path);
    EXPECT_NE(text.find("Keep=text:me"), std::string::npos) << "other products' values stay";
    // Lines that could not be decoded on reading survive a rewrite unchanged.
    EXPECT_NE(text.find("Kindless=7"), std::string::npos) << "undecodable entries are kept verbatim";
    ASSERT_TRUE(store.readKey("Software\\Morvek\\Vireo\\2.0", read));
    EXPECT_EQ(read.at("InterfaceLayout"), Value::ofInteger(3));

    // Names the text form cannot carry are refused, and the file stays as it was.
    for (const char* bad : {"", "a=b", "line\nbreak", "[section", "; comment", " padded"})
        EXPECT_FALSE(store.writeKey("Software\\Morvek\\Vireo\\2.0", {{bad, Value::ofInteger(1)}})) << bad;
    EXPECT_FALSE(store.writeKey("Bad]Key", {{"a", Value::ofInteger(1)}}));
    // After all the refused writes, the file must be byte-identical to what it was.
    EXPECT_EQ(contentsOf(path), text);
}

TEST(SettingsFileStore, AMalformedOrOversizedFileReadsAsEmptyAndIsMovedAsideByTheNextWrite) {
    vireo_test::ScratchFolder folder;
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"malformed", "[Software/Morvek/Vireo/2.0]\nInterfaceLayout=int:2\nno equals sign here\n"},
        {"oversized", "[Software/Morvek/Vireo/2.0]\nInterfaceLayout=int:2\n" +
                          std::string(SettingsFileStore::kMaxFileBytes, ';')},
    };
    for (const Case& c : cases) {
        const std::string path = folder / (std::string(c.name) + ".ini");
        write(path, c.text);
        SettingsFileStore store(path);
        SettingsStore::Values read;
        EXPECT_FALSE(store.readKey("Software\\Morvek\\Vireo\\2.0", read)) << c.name;
        EXPECT_TRUE(read.empty());
        ASSERT_TRUE(store.writeKey("Software\\Morvek\\Vireo\\2.0", {{"A", Value::ofInteger(1)}})) << c.name;
        // The next successful write moves the old contents to the path plus ".corrupt" and starts
        // a fresh file that holds only the new value.
        EXPECT_EQ(contentsOf(path + ".corrupt"), c.text) << "the old contents are kept beside";
        ASSERT_TRUE(store.readKey("Software\\Morvek\\Vireo\\2.0", read));
        EXPECT_EQ(read, (SettingsStore::Values{{"A", Value::ofInteger(1)}}));
    }
}

TEST(SettingsFileStore, AFileThatCannotBeWrittenStaysAsItWas) {
    vireo_test::ScratchFolder folder;
    write(folder / "blocker", "x");
    // The path runs through a regular file, so its folder can never be created.
    SettingsFileStore nowhere(folder / "blocker/Settings.ini");
    EXPECT_FALSE(nowhere.writeKey("K", {{"A", Value::ofInteger(1)}}));
    // An empty path is refused for both writing and reading.
    SettingsFileStore none("");
    EXPECT_FALSE(none.writeKey("K", {{"A", Value::ofInteger(1)}}));
    SettingsStore::Values read;
    EXPECT_FALSE(none.readKey("K", read));
}

// ---- the product's settings in the file

namespace {
struct VireoSettings_ : ::testing::Test {
    std::string file() const { return home.config() + "/Morvek/Settings.ini"; }
    vireo_test::ScratchHome home;
};
} // namespace

TEST_F(VireoSettings_, AFreshAccountGetsTheFullSetWithTheDefaults) {
    auto plugin = VireoPlugin::create();
    // Creating an instance writes the settings file straight away.
    ASSERT_TRUE(fs::exists(file()));
    SettingsFileStore store(file());
    SettingsStore::Values read;
    ASSERT_TRUE(store.readKey("Software\\Morvek\\Vireo\\2.0", read));
    // A fresh account gets exactly these 15 values.
    const SettingsStore::Values expected = {
        {"EnableMIDIProgramChanges", Value::ofInteger(0)},
        {"GraphicsAcceleration", Value::ofInteger(1)},
        {"RetinaEnabled", Value::ofInteger(1)},
        {"showInteractiveHelp", Value::ofInteger(1)},
        {"showWelcomeHint", Value::ofInteger(0)},
        {"ShowComponentDisplays", Value::ofInteger(1)},
        {"PresetBrowserTypeToSearch", Value::ofInteger(1)},
        {"AutoAdjustDisplayRange", Value::ofInteger(1)},
        {"ShowMouseFrequency", Value::ofInteger(1)},
        {"InterfaceLayout", Value::ofInteger(1)},
        {"GainQInteraction", Value::ofInteger(0)},
        {"PianoRoll", Value::ofInteger(0)},
        {"ShowOutputLevelMeter", Value::ofInteger(1)},
        {"PresetFolder", Value::ofText(home.documents() + "/Morvek/Presets/Vireo 2/")},
        // The version that last started, so a new release knows to refresh the factory presets.
        {"CurrentVersion", Value::ofText(VersionInfo::moduleVersionText())},
    };
    EXPECT_EQ(read, expected);

    auto* settings = dynamic_cast<VireoPlugin::VireoSettings*>(plugin->settings());
    auto* shared = dynamic_cast<VireoPlugin::VireoSharedSettings*>(plugin->sharedSettings());
    ASSERT_TRUE(settings && shared);
    EXPECT_EQ(settings->interfaceLayout.value(), 1);
    // The layout table has four entries, and the last one measures 1200 × 740.
    EXPECT_EQ(settings->layouts().layoutCount(), 4);
    EXPECT_EQ(settings->layouts().sizes[3].width, 1200);
    EXPECT_EQ(settings->layouts().sizes[3].height, 740);
}

TEST_F(VireoSettings_, StoredChoicesComeBackClampedAndChangesAreWrittenAtOnce) {
    write(file(),
          "[Software/Morvek/Vireo/2.0]\nInterfaceLayout=int:7\nPianoRoll=int:1\nShowMouseFrequency=int:0\n");
    {
        auto plugin = VireoPlugin::create();
        auto& settings = dynamic_cast<VireoPlugin::VireoSettings&>(*plugin->settings());
        auto& shared = dynamic_cast<VireoPlugin::VireoSharedSettings&>(*plugin->sharedSettings());
        // The stored 7 is clamped to 3, the last index of the four layouts.
        EXPECT_EQ(settings.interfaceLayout.value(), 3) << "clamped to the last layout";
        EXPECT_TRUE(settings.pianoRoll.value());
        EXPECT_FALSE(shared.showMouseFrequency.value());

        shared.showInteractiveHelp.assign(false);
        settings.gainQInteraction.assign(true);
        // The file is read while the instance is still alive, so the changes must have been
        // written when they were assigned, not at teardown.
        const std::string text = contentsOf(file());
        EXPECT_NE(text.find("showInteractiveHelp=int:0"), std::string::npos) << text;
        EXPECT_NE(text.find("GainQInteraction=int:1"), std::string::npos) << text;
    }
    auto again = VireoPlugin::create();
    // A new instance reads the value written by the previous one.
    EXPECT_FALSE(again->sharedSettings()->showInteractiveHelp.value()) << "a new instance starts with it";
}
