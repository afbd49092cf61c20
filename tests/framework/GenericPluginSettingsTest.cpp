// The settings store: serializers, the shared and per-instance settings objects, reading at instance start
// (defaults, clamping, kinds, maker-wide overrides, preset folder) and writing on change.

#include "tests/framework/SettingsTestModel.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

using namespace settings_test;
using Value = SettingsStore::Value;

namespace {

// SetUp installs the memory store and four layouts in the static Model before any Instance is
// made. TearDown clears the store pointer so no later code reaches a destroyed store.
struct Settings_ : ::testing::Test {
    void SetUp() override {
        Model::store = &store;
        Model::layouts = fourLayouts();
    }
    void TearDown() override { Model::store = nullptr; }
    // The values under the product key, which instances read and write.
    SettingsStore::Values& product() { return store.keys()[kProductKey]; }
    MemorySettingsStore store;
    vireo_test::ScratchHome home; // the MIDI map and documents folder stay out of the real home
};

} // namespace

// A Writer stores its second argument and returns it. A Reader returns the stored value, or the
// third argument when the key is absent.
TEST(SettingSerializer, ReaderAndWriterAgreeOnKindsAndDefaults) {
    MemorySettingsStore store;
    {
        SettingsStore::Writer w(store, "K");
        EXPECT_TRUE(w.isWriting());
        EXPECT_EQ(w.integer("i", 7, 1), 7);
        EXPECT_TRUE(w.boolean("b", true, false));
        EXPECT_EQ(w.real("r", 0.1, 2.0), 0.1);
        EXPECT_EQ(w.text("t", "hé llo", "x"), "hé llo");
        std::vector<uint8_t> bytes{0, 255, 16};
        w.bytes("y", bytes);
        // commit stores every value under K at once.
        EXPECT_TRUE(w.commit());
    }
    const SettingsStore::Values& stored = store.keys()["K"];
    EXPECT_EQ(stored.at("b"), Value::ofInteger(1)) << "booleans are the integers 0 and 1";
    EXPECT_EQ(stored.at("r"), Value::ofText("0.1")) << "reals are texts in %.15g";

    SettingsStore::Reader r(store, "K");
    EXPECT_TRUE(r.found());
    EXPECT_FALSE(r.isWriting());
    EXPECT_EQ(r.integer("i", 0, 1), 7);
    EXPECT_TRUE(r.boolean("b", false, false));
    EXPECT_EQ(r.real("r", 0.0, 2.0), 0.1);
    EXPECT_EQ(r.text("t", "", "x"), "hé llo");
    std::vector<uint8_t> bytes;
    r.bytes("y", bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 255, 16}));

    // Absent values and values of another kind give the default.
    EXPECT_EQ(r.integer("missing", 0, 42), 42);
    // Kind mismatches: i holds an integer and t holds text, so each of these reads falls back to
    // its default.
    EXPECT_EQ(r.integer("t", 0, 42), 42);
    EXPECT_EQ(r.text("i", "", "dflt"), "dflt");
    EXPECT_TRUE(r.boolean("t", false, true));
    // bytes is filled beforehand to show that a failed read clears it rather than leaving the old
    // contents.
    bytes = {1};
    r.bytes("i", bytes);
    EXPECT_TRUE(bytes.empty());

    SettingsStore::Reader none(store, "Other");
    EXPECT_FALSE(none.found());
    EXPECT_EQ(none.integer("i", 0, 5), 5);
}

TEST(SettingSerializer, RealsReadOnlyWholeNumbersWhateverTheLocale) {
    MemorySettingsStore store;
    store.keys()["K"] = {{"ok", Value::ofText("1.5")},      {"sci", Value::ofText("2.5e-3")},
                         {"junk", Value::ofText("1.5abc")}, {"comma", Value::ofText("1,5")},
                         {"inf", Value::ofText("inf")},     {"empty", Value::ofText("")}};
    // A host may switch the C locale to one with a decimal comma; stored texts must not follow it.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // setlocale returns null if the locale is not installed, and the reads then run in the current
    // locale.
    SettingsStore::Reader r(store, "K");
    EXPECT_EQ(r.real("ok", 0, -1), 1.5);
    EXPECT_EQ(r.real("sci", 0, -1), 2.5e-3);
    // Anything other than a full parse into a finite number gives the default -1. That includes
    // trailing junk, a comma decimal, inf, an empty text and a missing key.
    for (const char* bad : {"junk", "comma", "inf", "empty", "missing"})
        EXPECT_EQ(r.real(bad, 0, -1), -1) << bad;
    // realText writes 15 significant digits, so 0.1 + 0.2 prints as 0.3 and 1/3 as fifteen 3s.
    EXPECT_EQ(SettingSerializer::realText(0.1 + 0.2), "0.3");
    EXPECT_EQ(SettingSerializer::realText(1.0 / 3.0), "0.333333333333333");
    // Switches back to C only when the earlier switch succeeded.
    if (previous) std::setlocale(LC_NUMERIC, "C");
}

TEST_F(Settings_, AFreshStoreGivesTheDefaultsAndTheFirstInstanceWritesTheFullSet) {
    Instance first;
    GenericPlugin::SharedSettings* shared = first.model.sharedSettings();
    GenericPlugin::Settings* settings = first.model.settings();
    ASSERT_TRUE(shared && settings);
    EXPECT_TRUE(shared->loaded.value());
    EXPECT_TRUE(settings->loaded.value());
    EXPECT_EQ(settings->interfaceLayout.value(), 1);
    // RetinaEnabled 1 means no scale override, shown as 0.0. GraphicsAcceleration 1 means
    // acceleration is in use.
    EXPECT_EQ(shared->editorScaleOverride(), 0.0);
    EXPECT_EQ(shared->graphicsAccelerationInUse(), 1);
    EXPECT_FALSE(first.model.programChangesEnabled());

    const std::string documents = home.documents();
    // The first instance writes every shared value plus the layout. The preset folder defaults to
    // a path under the scratch documents folder.
    const SettingsStore::Values expected = {
        {"EnableMIDIProgramChanges", Value::ofInteger(0)},
        {"GraphicsAcceleration", Value::ofInteger(1)},
        {"RetinaEnabled", Value::ofInteger(1)},
        {"showInteractiveHelp", Value::ofInteger(1)},
        {"showWelcomeHint", Value::ofInteger(0)},
        {"ShowComponentDisplays", Value::ofInteger(1)},
        {"PresetBrowserTypeToSearch", Value::ofInteger(1)},
        {"InterfaceLayout", Value::ofInteger(1)},
        {"PresetFolder", Value::ofText(documents + "/Morvek/Presets/Vireo 2/")},
    };
    EXPECT_EQ(product(), expected) << "no panels and no free sizing: only the layout is stored";

    // Later instances read but do not write.
    const int writes = store.writeCount();
    // A second instance reads the stored values, finds them complete and does not write.
    Instance second;
    EXPECT_EQ(store.writeCount(), writes);
    EXPECT_TRUE(second.model.settings()->loaded.value());
    EXPECT_EQ(second.model.sharedSettings(), shared) << "one shared object per library";
}

TEST_F(Settings_, StoredValuesAreClampedAndValuesOfAnotherKindCountAsAbsent) {
    // 7 is past the last of the four layouts, 0 to 3. RetinaEnabled 400 is clamped to 300, which
    // gives a 3.0 editor scale.
    product() = {
        {"InterfaceLayout", Value::ofInteger(7)},      {"RetinaEnabled", Value::ofInteger(400)},
        {"GraphicsAcceleration", Value::ofInteger(0)}, {"showInteractiveHelp", Value::ofText("0")},
        {"showWelcomeHint", Value::ofInteger(1)},      {"EnableMIDIProgramChanges", Value::ofBytes({1})}};
    Instance i;
    const GenericPlugin::SharedSettings& shared = *i.model.sharedSettings();
    EXPECT_EQ(i.model.settings()->interfaceLayout.value(), 3) << "clamped to the last layout";
    EXPECT_EQ(shared.retinaEnabled.value(), 300);
    EXPECT_EQ(shared.editorScaleOverride(), 3.0);
    EXPECT_EQ(shared.graphicsAcceleration.value(), 0);
    EXPECT_EQ(shared.graphicsAccelerationInUse(), 0);
    EXPECT_TRUE(shared.showInteractiveHelp.value()) << "a text where an integer belongs is absent";
    EXPECT_TRUE(shared.showWelcomeHint.value());
    // Bytes where an integer belongs also count as absent, so the default false stands.
    EXPECT_FALSE(shared.enableMidiProgramChanges.value());
    // The first instance wrote the clamped and defaulted values back.
    EXPECT_EQ(product().at("InterfaceLayout"), Value::ofInteger(3));
    EXPECT_EQ(product().at("showInteractiveHelp"), Value::ofInteger(1));
}

TEST_F(Settings_, FreeSizingStoresPanelsAndSizeWithinTheirRanges) {
    Model::layouts.freeSizing = true;
    Model::layouts.panelCount = 2;
    Model::layouts.minWidth = 400;
    Model::layouts.minHeight = 300;
    struct Case {
        int32_t layout, panels, width, height;
        int32_t expectLayout, expectPanels, expectWidth, expectHeight;
    };
    // From these cases the limits are: layout -1 to 3, panels 0 to 4, width 400 to 16000 and
    // height 300 to 12000. A layout of -1 is kept as a valid value.
    const Case cases[] = {
        {-1, 3, 1000, 800, -1, 3, 1000, 800},
        {-9, 9, 20000, 20000, -1, 4, 16000, 12000},
        {9, -1, 10, 10, 3, 0, 400, 300},
    };
    for (const Case& c : cases) {
        product() = {{"InterfaceLayout", Value::ofInteger(c.layout)},
                     {"InterfacePanels", Value::ofInteger(c.panels)},
                     {"InterfaceWidth", Value::ofInteger(c.width)},
                     {"InterfaceHeight", Value::ofInteger(c.height)}};
        Instance i;
        const GenericPlugin::Settings& s = *i.model.settings();
        EXPECT_EQ(s.interfaceLayout.value(), c.expectLayout);
        EXPECT_EQ(s.interfacePanels.value(), c.expectPanels);
        EXPECT_EQ(s.interfaceWidth.value(), c.expectWidth);
        EXPECT_EQ(s.interfaceHeight.value(), c.expectHeight);
    }
}

TEST_F(Settings_, RetinaEnabledAndTheMakerWideValuesGiveTheEditorScale) {
    // 1 means no override. Values below 100 give 1.0, and from 100 upward the value is a
    // percentage.
    EXPECT_EQ(GenericPlugin::SharedSettings::scaleOverrideOf(1), 0.0) << "no override";
    EXPECT_EQ(GenericPlugin::SharedSettings::scaleOverrideOf(0), 1.0);
    EXPECT_EQ(GenericPlugin::SharedSettings::scaleOverrideOf(99), 1.0);
    EXPECT_EQ(GenericPlugin::SharedSettings::scaleOverrideOf(100), 1.0);
    EXPECT_EQ(GenericPlugin::SharedSettings::scaleOverrideOf(150), 1.5);
    EXPECT_EQ(GenericPlugin::SharedSettings::scaleOverrideOf(200), 2.0);

    // Maker-wide values under kMakerKey take precedence in the editor scale and acceleration. The
    // product's own values stay at their defaults and are written as such.
    store.keys()[SettingsStore::kMakerKey] = {{"RetinaEnabled", Value::ofInteger(200)},
                                              {"GraphicsAcceleration", Value::ofInteger(0)}};
    Instance i;
    const GenericPlugin::SharedSettings& shared = *i.model.sharedSettings();
    EXPECT_EQ(shared.editorScaleOverride(), 2.0);
    EXPECT_EQ(shared.graphicsAccelerationInUse(), 0);
    EXPECT_EQ(shared.retinaEnabled.value(), 1) << "the maker-wide values override, they are not copied";
    EXPECT_EQ(product().at("RetinaEnabled"), Value::ofInteger(1));
}

TEST_F(Settings_, ChangesOfALoadedObjectAreWrittenAtOnceAndOncePerBatch) {
    Instance i;
    GenericPlugin::SharedSettings& shared = *i.model.sharedSettings();
    int announced = 0;
    shared.changed.addFunction([&](void*) { ++announced; });
    const int writes = store.writeCount();

    // Outside a batch, one assignment gives one write and one announcement.
    shared.showInteractiveHelp.assign(false);
    EXPECT_EQ(store.writeCount(), writes + 1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(product().at("showInteractiveHelp"), Value::ofInteger(0));

    // Batches nest. The three assignments are written and announced once, when the outer
    // endChanges runs.
    shared.beginChanges();
    shared.showWelcomeHint.assign(true);
    shared.enableMidiProgramChanges.assign(true);
    shared.beginChanges();
    shared.retinaEnabled.assign(150);
    shared.endChanges();
    EXPECT_EQ(store.writeCount(), writes + 1) << "nothing while a batch is open";
    shared.endChanges();
    EXPECT_EQ(store.writeCount(), writes + 2);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(product().at("RetinaEnabled"), Value::ofInteger(150));
    EXPECT_TRUE(i.model.programChangesEnabled());

    shared.showWelcomeHint.assign(true); // the same value: no change
    EXPECT_EQ(store.writeCount(), writes + 2);

    // An object that is not loaded yet neither writes nor announces.
    auto other = std::make_shared<MemorySettingsStore>();
    GenericPlugin::SharedSettings unloaded(other, kProductKey);
    int unloadedAnnounced = 0;
    unloaded.changed.addFunction([&](void*) { ++unloadedAnnounced; });
    unloaded.showWelcomeHint.assign(true);
    EXPECT_EQ(unloadedAnnounced, 0);
    EXPECT_EQ(other->writeCount(), 0);
}

TEST_F(Settings_, AStoreThatCannotBeWrittenKeepsTheValueInMemory) {
    Instance i;
    GenericPlugin::Settings& settings = *i.model.settings();
    const SettingsStore::Values before = product();
    // With writes refused, the new value stays in memory and lastWriteFailed reports it. The next
    // successful write clears the flag.
    store.setWritable(false);
    settings.interfaceLayout.assign(2);
    EXPECT_EQ(settings.interfaceLayout.value(), 2);
    EXPECT_TRUE(settings.lastWriteFailed());
    EXPECT_EQ(product(), before) << "the store is as it was";
    store.setWritable(true);
    settings.interfaceLayout.assign(3);
    EXPECT_FALSE(settings.lastWriteFailed());
    EXPECT_EQ(product().at("InterfaceLayout"), Value::ofInteger(3));
}

TEST_F(Settings_, ANewInstanceStartsWithTheLastChoice) {
    {
        Instance i;
        i.model.sharedSettings()->showInteractiveHelp.assign(false);
        i.model.settings()->interfaceLayout.assign(0);
    }
    // The shared object is released when the last instance goes, so the next instance builds a new
    // one and reads the store again.
    EXPECT_EQ(GenericPluginModule::instance().sharedSettings, nullptr) << "the last instance released it";
    Instance again;
    EXPECT_FALSE(again.model.sharedSettings()->showInteractiveHelp.value());
    EXPECT_EQ(again.model.settings()->interfaceLayout.value(), 0);
}

TEST_F(Settings_, APresetFolderThatNoLongerExistsGivesWayToTheDefault) {
    const std::string folder = home.folder() / "MyPresets";
    std::filesystem::create_directories(folder);
    product()["PresetFolder"] = Value::ofText(folder);
    {
        Instance i;
        EXPECT_EQ(i.model.presetFolder(), folder);
        // Changing the folder writes the new path to the store at once.
        i.model.setPresetFolder(folder + "/sub/");
        EXPECT_EQ(product().at("PresetFolder"), Value::ofText(folder + "/sub/"));
    }
    // Puts back the original path and then deletes the folder. The missing folder is replaced by
    // the default, and the default is written back to the store.
    product()["PresetFolder"] = Value::ofText(folder);
    std::filesystem::remove_all(folder);
    Instance i;
    EXPECT_EQ(i.model.presetFolder(), home.documents() + "/Morvek/Presets/Vireo 2/");
    EXPECT_EQ(i.model.presetFolder(), i.model.defaultPresetFolder());
    EXPECT_EQ(product().at("PresetFolder"), Value::ofText(i.model.defaultPresetFolder()));
}
