// The MIDI controller mapping: learn assignment, the 520-byte map file, and the module-wide mapping that
// instances load, share and save.

#include "framework/ControllerMapping.h"
#include "framework/MidiControllerMapFile.h"
#include "tests/framework/SettingsTestModel.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace settings_test;

namespace {

// Reads a whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first so a case can be written anywhere under the scratch folder. The
// stream is a temporary, so it is flushed and closed at the end of the statement.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Snapshot of every controller's target for whole-map comparisons; there are 128 controllers, as
// the clearAll check shows.
std::vector<int32_t> entries(const ControllerMapping& m) {
    std::vector<int32_t> e;
    for (int c = 0; c < ControllerMapping::kControllers; ++c)
        e.push_back(m.entry(c));
    return e;
}

} // namespace

// assign(controller, target) keeps each target on at most one controller and each controller on at
// most one target. Every assignment that changes the map announces once on changed.
TEST(ControllerMapping, LearnKeepsEachTargetOnOneController) {
    ControllerMapping m;
    int announced = 0;
    m.changed.addFunction([&](void*) { ++announced; });
    EXPECT_EQ(m.entry(20), -1);
    EXPECT_FALSE(m.modified());

    m.assign(21, 7);
    EXPECT_EQ(m.entry(21), 7);
    EXPECT_TRUE(m.modified());
    EXPECT_EQ(announced, 1);

    m.assign(20, 7); // the parameter moves: CC 21 is free again
    EXPECT_EQ(m.entry(20), 7);
    EXPECT_EQ(m.entry(21), -1);
    EXPECT_EQ(announced, 2) << "one announcement per assignment";

    m.assign(20, 9); // CC 20 takes parameter B: A (7) is unassigned
    EXPECT_EQ(m.entry(20), 9);
    EXPECT_EQ(m.controllerOf(7), -1);

    // Assigning the same pair again is no change: the count stays at 3, from the three assignments
    // above.
    m.assign(20, 9); // already there: nothing happens
    EXPECT_EQ(announced, 3);
    m.assign(-1, 9); // controller -1 removes the assignment
    EXPECT_EQ(m.entry(20), -1);
    m.assign(128, 3);
    m.assign(-2, 3);
    EXPECT_EQ(m.controllerOf(3), -1) << "controller numbers outside 0..127 do nothing";
    EXPECT_EQ(m.entry(128), -1);
    EXPECT_EQ(m.entry(-1), -1);

    // clearAll announces once even though two entries are cleared.
    m.assign(1, 1);
    m.assign(2, 2);
    announced = 0;
    m.clearAll();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(entries(m), std::vector<int32_t>(128, -1));
}

// The file is 520 bytes: an 8-byte header, then 128 little-endian 32-bit entries (8 + 128 × 4).
// Entry n sits at 8 + 4n, so CC 74 is at 304 and CC 127 at 516, and an unassigned entry is ff ff
// ff ff. Saving clears the modified flag.
TEST(ControllerMapping, MapFileRoundTripAndLayout) {
    vireo_test::ScratchFolder folder;
    const std::string path = folder / "Morvek/Vireo 2/MidiControllerMap.mvm";
    ControllerMapping m;
    m.setEntry(0, 5);
    m.setEntry(74, 189);
    m.setEntry(127, ControllerMapping::kExtraTargetBase + 2);
    ASSERT_TRUE(MidiControllerMapFile::save(m, path)) << "the folders are created";
    EXPECT_FALSE(m.modified());

    const std::vector<uint8_t> bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 520u);
    EXPECT_EQ(std::memcmp(bytes.data(), "MVCM\x01\x00\x00\x00", 8), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "\x05\x00\x00\x00\xff\xff\xff\xff", 8), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8 + 4 * 74, "\xbd\x00\x00\x00", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 516, "\x02\x00\x10\x00", 4), 0);
    // Only the map and its lock file may be in the folder after a save.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "MidiControllerMap.mvm" || name == "MidiControllerMap.mvm.lock")
            << "no temporary file is left: " << name;
    }

    // Loading sets the entries without marking the mapping modified.
    ControllerMapping loaded;
    ASSERT_TRUE(MidiControllerMapFile::load(loaded, path));
    EXPECT_EQ(entries(loaded), entries(m));
    EXPECT_FALSE(loaded.modified());
}

// Each bad case starts from a mapping with entry 9 set and the modified flag clear. A failed load
// must keep entry 9, leave entry 3 unloaded and keep the flag clear, so a short or wrong file is
// never applied in part.
TEST(ControllerMapping, ACorruptOrMissingFileChangesNothing) {
    vireo_test::ScratchFolder folder;
    ControllerMapping good;
    good.setEntry(3, 4);
    const std::string goodPath = folder / "good.mvm";
    ASSERT_TRUE(MidiControllerMapFile::save(good, goodPath));
    std::vector<uint8_t> valid = fileBytes(goodPath);

    std::vector<uint8_t> badMagic = valid;
    badMagic[0] = 'X';
    std::vector<uint8_t> longer = valid;
    longer.resize(100000, 0xAB); // bytes beyond the layout are ignored
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"magic only", {'M', 'V', 'C', 'M'}, false},
        {"one entry short", std::vector<uint8_t>(valid.begin(), valid.end() - 1), false},
        {"wrong magic", badMagic, false},
        {"longer file", longer, true},
    };
    for (const Case& c : cases) {
        const std::string path = folder / (std::string(c.name) + ".mvm");
        writeBytes(path, c.bytes);
        ControllerMapping m;
        m.setEntry(9, 1);
        m.setModified(false);
        EXPECT_EQ(MidiControllerMapFile::load(m, path), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(entries(m), entries(good)) << c.name;
        } else {
            EXPECT_EQ(m.entry(9), 1) << c.name;
            EXPECT_EQ(m.entry(3), -1) << c.name;
            EXPECT_FALSE(m.modified()) << c.name;
        }
    }
    ControllerMapping m;
    // A missing file and a folder both fail to load.
    EXPECT_FALSE(MidiControllerMapFile::load(m, folder / "missing.mvm"));
    EXPECT_FALSE(MidiControllerMapFile::load(m, folder.path().string())) << "a folder is no map";

    // An unwritable place: a file stands where the folder should be. The old file, if any, stays.
    writeBytes(folder / "blocker", {1});
    EXPECT_FALSE(MidiControllerMapFile::save(m, folder / "blocker/sub/map.mvm"));
}

// ---- the module-wide mapping

namespace {
// SetUp clears Model::store so instances start without a settings store left over from another
// test. userMap is the map path under the scratch home.
struct ModuleMapping : ::testing::Test {
    void SetUp() override { Model::store = nullptr; }
    std::string userMap() const { return home.data() + "/Morvek/Vireo 2/MidiControllerMap.mvm"; }
    vireo_test::ScratchHome home;
};
} // namespace

// The module-wide mapping lives while any instance does. The first instance loads the user map,
// the module drops the mapping when the last instance goes, and only a changed mapping is written
// back then. The saved file keeps the old entry 10 alongside the new 74.
TEST_F(ModuleMapping, TheFirstInstanceLoadsTheUserMapAndTheLastSavesItWhenChanged) {
    ControllerMapping stored;
    stored.setEntry(10, 2);
    ASSERT_TRUE(MidiControllerMapFile::save(stored, userMap()));
    const auto before = std::filesystem::last_write_time(userMap());
    {
        Instance a;
        ASSERT_NE(a.model.midiMapping(), nullptr);
        EXPECT_EQ(a.model.midiMapping()->entry(10), 2);
    }
    EXPECT_EQ(GenericPluginModule::instance().midiMapping, nullptr);
    EXPECT_EQ(std::filesystem::last_write_time(userMap()), before) << "an unchanged mapping is not rewritten";
    {
        Instance a;
        Instance b;
        EXPECT_EQ(a.model.midiMapping(), b.model.midiMapping()) << "one mapping per library";
        a.model.midiMapping()->assign(74, 3);
    }
    ControllerMapping saved;
    ASSERT_TRUE(MidiControllerMapFile::load(saved, userMap()));
    EXPECT_EQ(saved.entry(74), 3);
    EXPECT_EQ(saved.entry(10), 2);

    // A corrupt user map gives the (empty) default map and stays on disk as it was.
    writeBytes(userMap(), {'M', 'V', 'C', 'M', 1, 0, 0, 0, 5});
    Instance c;
    EXPECT_EQ(c.model.midiMapping()->entry(10), -1);
    EXPECT_EQ(c.model.midiMapping()->entry(74), -1);
    // c is still alive here, so this shows that loading a corrupt file leaves its 9 bytes on disk
    // untouched.
    EXPECT_EQ(fileBytes(userMap()).size(), 9u);
}

// Each change reaches every living instance once, through both the adapter call and the
// kMidiMappingChanged notification, and clearAll counts as one change. Instance c counts only
// changes made while it lives. After c closes, a's total reaches 4: assign 20, clearAll, assign
// 21, assign 22.
TEST_F(ModuleMapping, EveryInstanceHearsOfAChangeOncePerBatch) {
    Instance a;
    Instance b;
    ControllerMapping& m = *a.model.midiMapping();
    m.assign(20, 1);
    EXPECT_EQ(a.adapter.midiMappingChangedCalls, 1);
    EXPECT_EQ(b.adapter.midiMappingChangedCalls, 1);
    EXPECT_EQ(a.listener.count(GenericPlugin::kMidiMappingChanged), 1);
    EXPECT_EQ(b.listener.count(GenericPlugin::kMidiMappingChanged), 1);
    m.clearAll();
    EXPECT_EQ(a.adapter.midiMappingChangedCalls, 2);
    {
        Instance c;
        m.assign(21, 2);
        EXPECT_EQ(c.adapter.midiMappingChangedCalls, 1);
    }
    m.assign(22, 3); // the closed instance no longer listens
    EXPECT_EQ(a.adapter.midiMappingChangedCalls, 4);
}

// From another thread, programChange is queued and runs only when deliver is called; on the
// creating thread it applies at once. Once changes are enabled, the stored program is the first
// argument times 128 plus the second, kept in the order sent. So (1, 5) gives 133 and (128, 0)
// gives 16384.
TEST_F(ModuleMapping, ProgramChangesLoadOnTheMainThreadOnlyWhenEnabled) {
    MemorySettingsStore store;
    Model::store = &store;
    Instance i;
    // From another thread the load is posted to the creating thread.
    std::thread([&] { i.model.programChange(1, 5); }).join();
    EXPECT_TRUE(i.model.programs.empty()) << "nothing before the main thread runs the queue";
    i.deliver();
    EXPECT_TRUE(i.model.programs.empty()) << "program changes are off by default";

    i.model.sharedSettings()->enableMidiProgramChanges.assign(true);
    std::thread([&] { i.model.programChange(1, 5); }).join();
    std::thread([&] { i.model.programChange(128, 0); }).join();
    EXPECT_TRUE(i.model.programs.empty());
    i.deliver();
    EXPECT_EQ(i.model.programs, (std::vector<int32_t>{133, 128 * 128}));
    i.model.programChange(0, 7); // on the creating thread: at once
    EXPECT_EQ(i.model.programs.back(), 7);
    // The store is a local of this test, so the static pointer is cleared before the store goes.
    Model::store = nullptr;
}
