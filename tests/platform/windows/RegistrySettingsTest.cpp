// Settings in the registry: value kinds, odd values written by others, writes that fail half-way, and the
// equaliser on a fresh account (settings created with their kinds and defaults, clamped on read, written
// on change; factory presets in Documents, the MIDI map in the roaming application data).

#include "base/Platform.h"
#include "base/Utf8.h"
#include "framework/ControllerMapping.h"
#include "framework/MidiControllerMapFile.h"
#include "framework/SystemSettingsStore.h"
#include "framework/VersionInfo.h"
#include "platform/windows/WindowsRegistry.h"
#include "presets/PresetLibrary.h"
#include "product/VireoPlugin.h"
#include "product/VireoSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Value = Platform::StoredValue;
// Each test process works under its own subkey named by its process id, so parallel runs do not
// delete each other's values.
const std::string kTestKey = "Software\\Morvek Tests\\" + std::to_string(GetCurrentProcessId());

// Kind is not set here, so it keeps StoredValue's default; the first test reads such values back
// as REG_DWORD.
Value integer(const char* name, std::int32_t v) {
    Value value;
    value.name = name;
    value.integer = v;
    return value;
}
Value text(const char* name, std::string v) {
    Value value;
    value.name = name;
    value.kind = Value::Kind::Text;
    value.text = std::move(v);
    return value;
}
// An empty vector is still written as a value: NoBlob in the first test comes back as zero-length
// bytes.
Value bytes(const char* name, std::vector<std::uint8_t> v) {
    Value value;
    value.name = name;
    value.kind = Value::Kind::Bytes;
    value.bytes = std::move(v);
    return value;
}

// The raw type and bytes of one value of HKCU\key; type REG_NONE with no bytes when absent.
std::pair<DWORD, std::vector<BYTE>> raw(const std::string& key, const std::wstring& name) {
    std::pair<DWORD, std::vector<BYTE>> result{REG_NONE, {}};
    DWORD size = 0;
    // The first call passes no buffer and only learns the byte count. A missing key or value
    // returns REG_NONE with no bytes. RRF_RT_ANY accepts every registry type, and RRF_NOEXPAND
    // keeps expandable strings as stored.
    if (RegGetValueW(HKEY_CURRENT_USER, utf8ToWide(key).c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                     &result.first, nullptr, &size) != ERROR_SUCCESS)
        return {REG_NONE, {}};
    // The second call fills a buffer sized from the first and rewrites size with the bytes it
    // actually returned. The resize after it trims the vector to that count.
    result.second.resize(size);
    RegGetValueW(HKEY_CURRENT_USER, utf8ToWide(key).c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                 &result.first, result.second.data(), &size);
    result.second.resize(size);
    return result;
}

void setRaw(const std::string& key, const std::wstring& name, DWORD type, const void* data, DWORD size) {
    HKEY handle = nullptr;
    // An ASSERT inside a void helper only returns from the helper, so the calling test goes on and
    // its later checks report the missing value.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, utf8ToWide(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    // Size is passed through as given, so tests can store byte counts that do not fit the type,
    // such as a 2-byte DWORD or a string cut mid-character.
    EXPECT_EQ(RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

std::uint32_t dword(const std::string& key, const wchar_t* name) {
    const auto [type, data] = raw(key, name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << wideToUtf8(name);
    // 0xDEADBEEF is returned unless the value is exactly 4 bytes, so a wrong size also fails the
    // caller's comparison.
    std::uint32_t v = 0xDEADBEEF;
    if (data.size() == 4) std::memcpy(&v, data.data(), 4);
    return v;
}

std::wstring wideText(const std::string& key, const wchar_t* name) {
    const auto [type, data] = raw(key, name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << wideToUtf8(name);
    // The bytes are read as UTF-16 units, rounding down, so an odd trailing byte is dropped.
    // Trailing NULs are then trimmed, so "old" stored in 8 bytes with its terminator comes back as
    // L"old".
    std::wstring s(data.size() / 2, L'\0');
    if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
    while (!s.empty() && s.back() == L'\0')
        s.pop_back();
    return s;
}

struct Registry_ : ::testing::Test {
    // Clearing in SetUp as well as TearDown also removes values left by an earlier run that never
    // reached TearDown.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, utf8ToWide(kTestKey).c_str()); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, utf8ToWide(kTestKey).c_str()); }
};

} // namespace

TEST_F(Registry_, KindsAreStoredAsDwordUtf16TextAndBinary) {
    // A non-ASCII subkey name checks that key paths, and not only values, are converted from
    // UTF-8.
    const std::string key = kTestKey + "\\J\xC3\xB6rg";
    ASSERT_TRUE(Platform::writeSystemSettings(
        key, {integer("Int", -2147483647 - 1),
              text("Folder", "C:\\\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD0\xB5\xD1\x82\xD1\x8B\\"),
              text("Empty", ""), bytes("Blob", {0, 1, 0xFF}), bytes("NoBlob", {})}));
    // INT32_MIN stored as a DWORD keeps its two's-complement bits, 0x80000000.
    EXPECT_EQ(dword(key, L"Int"), 0x80000000u);
    EXPECT_EQ(wideText(key, L"Folder"), L"C:\\Пресеты\\");
    EXPECT_EQ(raw(key, L"Blob"), (std::pair<DWORD, std::vector<BYTE>>{REG_BINARY, {0, 1, 0xFF}}));

    std::vector<Value> read;
    ASSERT_TRUE(Platform::readSystemSettings(key, read));
    // All five values come back, including the empty text and the zero-length binary value.
    ASSERT_EQ(read.size(), 5u);
    SettingsStore::Values values;
    SystemSettingsStore store;
    // readKey maps the raw values into typed Values, and each kind must survive the round trip
    // unchanged.
    ASSERT_TRUE(store.readKey(key, values));
    EXPECT_EQ(values["Int"], SettingsStore::Value::ofInteger(-2147483647 - 1));
    EXPECT_EQ(values["Folder"],
              SettingsStore::Value::ofText("C:\\\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD0\xB5\xD1\x82\xD1\x8B\\"));
    EXPECT_EQ(values["Empty"], SettingsStore::Value::ofText(""));
    EXPECT_EQ(values["Blob"], SettingsStore::Value::ofBytes({0, 1, 0xFF}));
    EXPECT_EQ(values["NoBlob"], SettingsStore::Value::ofBytes({}));

    // A missing key reports failure and leaves read empty, although it still held the five values
    // of the earlier read.
    EXPECT_FALSE(Platform::readSystemSettings(kTestKey + "\\Missing", read));
    EXPECT_TRUE(read.empty());
}

TEST_F(Registry_, ValuesOfAnotherKindReadAsAbsentAndSettingsKeepTheirDefaults) {
    const std::string key = kTestKey + "\\Odd";
    // Byte counts below are given by hand. The 4 bytes here are one character plus its terminator.
    // The 6 bytes of "abc" leave out the terminator. The 3 bytes of "xy" end half-way through y.
    // The 10 bytes of Multi cover the whole literal with its final terminator.
    const std::wstring textOne = L"1";
    setRaw(key, L"InterfaceLayout", REG_SZ, textOne.c_str(), 4); // text where a DWORD belongs
    const std::uint64_t wide = 5;
    setRaw(key, L"Wide", REG_QWORD, &wide, 8);
    const std::uint16_t half = 2;
    setRaw(key, L"Half", REG_DWORD, &half, 2); // a DWORD of the wrong size
    setRaw(key, L"Unterminated", REG_SZ, L"abc", 6);
    setRaw(key, L"Odd", REG_SZ, L"xy", 3); // half a character at the end
    setRaw(key, L"Multi", REG_MULTI_SZ, L"a\0b\0", 10);

    SystemSettingsStore store;
    SettingsStore::Reader reader(store, key);
    EXPECT_TRUE(reader.found());
    // The last argument is the fallback: a REG_SZ value counts as absent for an integer read, yet
    // text() on the same name reads "1".
    EXPECT_EQ(reader.integer("InterfaceLayout", 0, 1), 1) << "the default";
    EXPECT_EQ(reader.text("InterfaceLayout", "", "d"), "1");
    // A REG_QWORD and a 2-byte REG_DWORD both read as absent, giving 7.
    EXPECT_EQ(reader.integer("Wide", 0, 7), 7);
    EXPECT_EQ(reader.integer("Half", 0, 7), 7);
    // Text reads accept a missing terminator and drop a half character, but REG_MULTI_SZ is
    // another kind and yields "d".
    EXPECT_EQ(reader.text("Unterminated", "", ""), "abc");
    EXPECT_EQ(reader.text("Odd", "", ""), "x");
    EXPECT_EQ(reader.text("Multi", "", "d"), "d");
}

TEST_F(Registry_, AWriteThatFailsHalfWayPutsBackWhatItChanged) {
    const std::string key = kTestKey + "\\Batch";
    ASSERT_TRUE(Platform::writeSystemSettings(key, {integer("Kept", 1), text("Text", "old")}));
    // A value name beyond the registry's limit of 16383 characters cannot be written.
    const std::string tooLong(20000, 'n');
    // The bad value is the fourth of five, so Kept, Text and Fresh are written before the failure
    // and After never is.
    Value bad = integer("", 3);
    bad.name = tooLong;
    EXPECT_FALSE(Platform::writeSystemSettings(
        key, {integer("Kept", 2), text("Text", "new"), integer("Fresh", 5), bad, integer("After", 6)}));
    // Kept and Text are back to their values from before the failed batch.
    EXPECT_EQ(dword(key, L"Kept"), 1u);
    EXPECT_EQ(wideText(key, L"Text"), L"old");
    EXPECT_EQ(raw(key, L"Fresh").first, static_cast<DWORD>(REG_NONE)) << "a value the write added is removed";
    EXPECT_EQ(raw(key, L"After").first, static_cast<DWORD>(REG_NONE));

    // A key that cannot be created or opened (a level longer than 255 characters).
    const std::string badKey = kTestKey + "\\" + std::string(300, 'k');
    EXPECT_FALSE(Platform::writeSystemSettings(badKey, {integer("A", 1)}));
    std::vector<Value> read;
    // A key that cannot exist reads as a failure, the same as a missing one.
    EXPECT_FALSE(Platform::readSystemSettings(badKey, read));
}

// ---- the equaliser's settings on a fresh account (the whole Morvek key is removed first, so these run only
// in a scratch profile: scripts/windows.sh sets VIREO_SCRATCH_PROFILE=1 in its temporary Wine prefix)

namespace {
// The product's settings key, read back after an instance is created or a setting changes.
const std::string kProductKey = "Software\\Morvek\\Vireo\\2.0";

struct ProductRegistry_ : ::testing::Test {
    void SetUp() override {
        // Only the exact value "1" runs these tests; unset or any other value skips them before
        // anything is deleted.
        const char* scratch = std::getenv("VIREO_SCRATCH_PROFILE");
        if (!scratch || std::string(scratch) != "1")
            GTEST_SKIP() << "changes the user's Software\\Morvek key: only in a scratch profile";
        // Deleting the parent of kProductKey gives each test the registry of an account where the
        // plug-in never ran.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Morvek");
    }
};

// The profile's own Morvek folders removed, as on an account where the plug-in never ran.
void removeUserFolders() {
    // The error_code overload keeps remove_all from throwing when a folder is absent.
    std::error_code ignored;
    for (const std::string& base : {Platform::documentsFolder(), Platform::applicationDataFolder()})
        std::filesystem::remove_all(pathFromUtf8(base + "\\Morvek"), ignored);
}
} // namespace

TEST_F(ProductRegistry_, AFreshAccountGetsEveryKeyWithItsKindAndDefault) {
    // Creating the instance is what fills the emptied key; each setting below must be a REG_DWORD
    // with the listed default.
    auto plugin = VireoPlugin::create();
    for (const auto& [name, value] :
         std::vector<std::pair<const wchar_t*, std::uint32_t>>{{L"EnableMIDIProgramChanges", 0},
                                                               {L"GraphicsAcceleration", 1},
                                                               {L"RetinaEnabled", 1},
                                                               {L"showInteractiveHelp", 1},
                                                               {L"showWelcomeHint", 0},
                                                               {L"ShowComponentDisplays", 1},
                                                               {L"PresetBrowserTypeToSearch", 1},
                                                               {L"AutoAdjustDisplayRange", 1},
                                                               {L"ShowMouseFrequency", 1},
                                                               {L"InterfaceLayout", 1},
                                                               {L"GainQInteraction", 0},
                                                               {L"PianoRoll", 0},
                                                               {L"ShowOutputLevelMeter", 1}})
        EXPECT_EQ(dword(kProductKey, name), value) << wideToUtf8(name);
    // The default preset folder is under Documents and ends in a separator.
    EXPECT_EQ(wideText(kProductKey, L"PresetFolder"),
              utf8ToWide(Platform::documentsFolder() + "\\Morvek\\Presets\\Vireo 2\\"));
    EXPECT_EQ(wideText(kProductKey, L"CurrentVersion"), utf8ToWide(VersionInfo::moduleVersionText()));
}

TEST_F(ProductRegistry_, StoredValuesAreClampedOddKindsReplacedAndChangesWrittenAtOnce) {
    // 7 is out of range, and the instance is expected both to use 3 and to store 3 over it.
    const DWORD seven = 7;
    setRaw(kProductKey, L"InterfaceLayout", REG_DWORD, &seven, 4);
    setRaw(kProductKey, L"PianoRoll", REG_SZ, L"1", 4); // wrong kind: counts as absent
    const DWORD retina = 200;
    // RetinaEnabled is written to the parent key, not to kProductKey.
    setRaw("Software\\Morvek", L"RetinaEnabled", REG_DWORD, &retina, 4);
    {
        auto plugin = VireoPlugin::create();
        // settings() gives the base type; a dynamic_cast on a reference throws std::bad_cast if
        // the object is another class.
        auto& settings = dynamic_cast<VireoPlugin::VireoSettings&>(*plugin->settings());
        EXPECT_EQ(settings.interfaceLayout.value(), 3) << "clamped to the last layout";
        EXPECT_FALSE(settings.pianoRoll.value()) << "the default";
        EXPECT_EQ(dword(kProductKey, L"InterfaceLayout"), 3u);
        EXPECT_EQ(dword(kProductKey, L"PianoRoll"), 0u) << "rewritten with its kind by the first instance";

        // The registry is checked right after assign, while the instance is still open.
        plugin->sharedSettings()->showInteractiveHelp.assign(false);
        EXPECT_EQ(dword(kProductKey, L"showInteractiveHelp"), 0u) << "written at once";
    }
    // This instance is created after the first one is destroyed, so the stored false must outlive
    // it.
    auto again = VireoPlugin::create();
    EXPECT_FALSE(again->sharedSettings()->showInteractiveHelp.value()) << "a new instance starts with it";
}

TEST_F(ProductRegistry_, AFreshAccountGetsTheFactoryPresetsInDocumentsAndTheMidiMapInTheRoamingFolder) {
    // With no user folders, the presets and map checked below can only come from this instance's
    // own setup.
    removeUserFolders();
    const std::string root = Platform::documentsFolder() + "\\Morvek\\Presets\\Vireo 2\\";
    const std::string userMap =
        Platform::applicationDataFolder() + "\\Morvek\\Vireo 2\\MidiControllerMap.mvm";
    {
        auto plugin = VireoPlugin::create();
        PresetLibrary* library = PresetLibrary::current();
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->presetRoot(), root);
        // The flattened order is the numbering programChange uses, so an index found here is a
        // program number.
        const auto presets = library->presets().flatten();
        EXPECT_EQ(presets.size(), 27u);
        EXPECT_TRUE(std::filesystem::is_regular_file(pathFromUtf8(root + "Stereo\\Cut Low Side.mvp")));
        EXPECT_EQ(plugin->presetName(), "Default Setting");
        EXPECT_EQ(plugin->presetPath(), root + "Default Setting.mvp");

        // Program changes, once switched on (and stored), load by the library's numbering.
        int phone = -1;
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (presets[i]->name == "Phone") phone = static_cast<int>(i);
        ASSERT_GE(phone, 0);
        // Program changes are enabled, and the stored flag is checked, before the change is sent.
        plugin->sharedSettings()->enableMidiProgramChanges.assign(true);
        EXPECT_EQ(dword(kProductKey, L"EnableMIDIProgramChanges"), 1u);
        plugin->programChange(0, phone);
        EXPECT_EQ(plugin->presetName(), "Phone");

        // A learnt controller is kept in the roaming folder when the last instance closes.
        ASSERT_NE(plugin->midiMapping(), nullptr);
        // The block ends right after, destroying the only instance and triggering the save that
        // the load below reads.
        plugin->midiMapping()->assign(74, 3);
    }
    ControllerMapping saved;
    // The saved file is read into a fresh ControllerMapping, which must map 74 to 3.
    ASSERT_TRUE(MidiControllerMapFile::load(saved, userMap)) << userMap;
    EXPECT_EQ(saved.entry(74), 3);
}
