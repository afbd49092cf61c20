// The preset folder tree: scanning with order prefixes and the time budget, flattening, numbering,
// lookups and stepping; favourites; the information a preset file carries.

#include "PresetTestInstance.h"

#include "base/Platform.h"
#include "presets/BinaryDataWriter.h"
#include "presets/PresetFavorites.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A path written with "/" in the system's own form, as the library builds its paths.
std::string native(std::string path) {
    for (char& c : path)
        if (c == '/') c = Platform::pathSeparator;
    return path;
}

// Creates any missing parent folders first, then writes contents; the default single byte just
// makes the file non-empty.
void touch(const std::string& path, const std::string& contents = "x") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Entry names in flatten() order, without their extension.
std::vector<std::string> names(const PresetManager& m) {
    std::vector<std::string> out;
    for (const PresetEntry* e : m.flatten())
        out.push_back(e->name);
    return out;
}

struct PresetFolder_ : ::testing::Test {
    // at() gives a native path inside the scratch folder; root() ends with a separator, matching
    // the folder paths the tree reports.
    std::string at(const std::string& relative) const { return native(scratch / relative); }
    std::string root() const { return scratch.path().string() + Platform::pathSeparator; }
    vireo_test::ScratchFolder scratch;
};

int64_t g_fakeNow = 0;
// Each call adds 400 ms to the shared counter and returns it, so consecutive readings are always
// 400 ms apart.
int64_t fakeClock() {
    return g_fakeNow += 400; // every reading: 400 ms later
}

} // namespace

TEST_F(PresetFolder_, OrderPrefixesSortFoldersAndAreHiddenFromTheirNames) {
    for (const char* folder : {"Vocals", "_1 Drums", "_03 Bass", "_ Mixed", "alpha"})
        fs::create_directories(at(folder));
    PresetFolder tree(root(), ".mvp");
    std::vector<std::pair<int, std::string>> listed;
    for (const auto& sub : tree.subfolders())
        listed.emplace_back(sub->orderKey(), sub->displayName());
    // An underscore prefix sets the key ("_03" gives 3, a bare "_" gives 0) and is stripped from
    // the shown name. Folders without a prefix get 10000, and equal keys sort by name ignoring
    // case, so alpha comes before Vocals.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "Mixed"}, {1, "Drums"}, {3, "Bass"}, {10000, "alpha"}, {10000, "Vocals"}};
    EXPECT_EQ(listed, expected);
    // path() keeps the real folder name, prefix included, and ends with a separator.
    EXPECT_EQ(tree.subfolders()[0]->path(), root() + native("_ Mixed/"));

    std::string shown;
    // An order number too large for an int is clamped to INT32_MAX.
    EXPECT_EQ(PresetFolder::orderKeyOf("_99999999999 Huge", shown), INT32_MAX);
    EXPECT_EQ(shown, "Huge");
    // A string that is a prefix of the other sorts first.
    EXPECT_EQ(PresetFolder::compareIgnoringCase("abc", "ABCD"), -1);
    EXPECT_EQ(PresetFolder::compareIgnoringCase("B", "a"), 1);
    EXPECT_EQ(PresetFolder::compareIgnoringCase("Same", "sAME"), 0);
}

TEST_F(PresetFolder_, FlattensPostOrderAndNumbersEveryEntry) {
    touch(at("b.mvp"));
    touch(at("A.mvp"));
    touch(at("X/c.mvp"));
    touch(at("X/notes.txt")); // another extension is not listed
    touch(at("Y.mvp/d.mvp")); // a folder named like a preset is a folder
    PresetManager m(root());
    // Post-order: entries from subfolders X and Y.mvp come before the root's own files, which sort
    // ignoring case (A before b), and each name loses the .mvp extension.
    EXPECT_EQ(names(m), (std::vector<std::string>{"c", "d", "A", "b"}));
    const auto all = m.flatten();
    // Labels read "(bank/program) name", with programs numbered by flattened position.
    EXPECT_EQ(all[0]->programLabel, "(0/0) c");
    EXPECT_EQ(all[3]->programLabel, "(0/3) b");
    EXPECT_GT(all[0]->modificationTime, 0);
    EXPECT_EQ(m.entryAt(3), all[3]);
    // Indices out of range, negative ones included, give nullptr.
    EXPECT_EQ(m.entryAt(4), nullptr);
    EXPECT_EQ(m.entryAt(-1), nullptr);
    EXPECT_EQ(m.findByName("A", true), all[2]);
    EXPECT_EQ(m.findByName("a", false), nullptr); // names match exactly
    EXPECT_EQ(m.findByPath(at("X/c.mvp")), all[0]);
}

TEST_F(PresetFolder_, TheHundredTwentyNinthEntryOpensBankOne) {
    for (int i = 0; i < 130; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.mvp", i);
        touch(at(name));
    }
    PresetManager m(root());
    // With 128 programs to a bank, index 128 becomes bank 1, program 0.
    const PresetEntry* e = m.entryAt(128);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "p128");
    EXPECT_EQ(e->bank, 1);
    EXPECT_EQ(e->program, 0);
    EXPECT_EQ(e->programLabel, "(1/0) p128");
}

TEST_F(PresetFolder_, SteppingWrapsInsideTheRootTreeAndRunsOnFromExtraFolders) {
    touch(at("root/A.mvp"));
    touch(at("root/B.mvp"));
    touch(at("v1/Old.mvp"));
    PresetManager m(at("root"));
    auto extra = std::make_unique<PresetFolder>(at("v1"), ".mvp");
    extra->setDisplayName("V1 Preset Folder");
    m.addExtraFolder(std::move(extra));
    EXPECT_EQ(names(m), (std::vector<std::string>{"A", "B", "Old"}));
    // Only entries of the root tree count toward firstGroupCount.
    EXPECT_EQ(m.firstGroupCount(), 2);
    EXPECT_EQ(m.entryAt(2)->programLabel, "(0/2) Old"); // the extra folder is numbered after the tree

    using D = PresetManager::Direction;
    const std::string a = at("root/A.mvp"), b = at("root/B.mvp"), old = at("v1/Old.mvp");
    // Next from the last root entry wraps to the first, Previous from the first wraps to the last,
    // and Current returns the entry itself.
    EXPECT_EQ(m.step(b, D::Next)->path, a);
    EXPECT_EQ(m.step(a, D::Previous)->path, b);
    EXPECT_EQ(m.step(a, D::Current)->path, a);
    // From an extra-folder entry, stepping goes back into the root tree at its start or its end.
    EXPECT_EQ(m.step(old, D::Next)->path, a);
    EXPECT_EQ(m.step(old, D::Previous)->path, b);
    EXPECT_EQ(m.step(at("root/none.mvp"), D::Next), nullptr);
    // With true the search stays inside the root tree, so Old is found only with false.
    EXPECT_EQ(m.findByName("Old", true), nullptr);
    EXPECT_NE(m.findByName("Old", false), nullptr);

    // A rescan keeps the extra folder's name and picks up new files.
    touch(at("v1/Newer.mvp"));
    m.rescanAll();
    EXPECT_EQ(m.extraFolders()[0]->displayName(), "V1 Preset Folder");
    EXPECT_EQ(names(m), (std::vector<std::string>{"A", "B", "Newer", "Old"}));
}

TEST_F(PresetFolder_, MissingFoldersAndAnExhaustedBudgetListNothing) {
    EXPECT_TRUE(PresetManager(at("nowhere")).flatten().empty());
    // An empty root path lists nothing instead of failing.
    EXPECT_TRUE(PresetManager("").flatten().empty());
    touch(at("A.mvp"));
    // A time budget of 0 ends the scan before any file is listed.
    EXPECT_TRUE(PresetFolder(root(), ".mvp", 0).presets().empty());

    // Each clock reading is 400 ms on: after six subfolders the 2500 ms are spent, later ones stay empty.
    for (int i = 0; i < 9; ++i)
        touch(at("f" + std::to_string(i) + "/x.mvp"));
    // The fake clock is set only around the constructor and removed right after, so no later scan
    // reads it.
    PresetFolder::setClock(&fakeClock);
    PresetFolder tree(root(), ".mvp");
    PresetFolder::setClock(nullptr);
    int filled = 0;
    for (const auto& sub : tree.subfolders())
        filled += sub->presets().empty() ? 0 : 1;
    EXPECT_EQ(tree.subfolders().size(), 9u);
    // The test asks only that the budget ran out partway through, not at an exact folder.
    EXPECT_GT(filled, 0);
    EXPECT_LT(filled, 9);
}

TEST_F(PresetFolder_, ALinkLoopEndsAtTheDepthLimit) {
    touch(at("a/x.mvp"));
    std::error_code ec;
    // a/loop points back at the a folder, so every level repeats x.mvp; the scan stops at
    // kMaxDepth levels, giving exactly that many entries.
    fs::create_directory_symlink(root() + "a", at("a/loop"), ec);
    // Where the link cannot be created, the test is skipped instead of failing.
    if (ec) GTEST_SKIP() << "no symbolic links here";
    PresetManager m(root());
    EXPECT_EQ(m.flatten().size(), size_t(PresetFolder::kMaxDepth));
}

// --- favourites

TEST(PresetFavorites, ReadsTrimmedRelativeEntriesAndDropsOnesThatLeaveTheFolder) {
    // Spaces and a CR around an entry are trimmed, and blank and '#' lines are skipped. Entries
    // that climb out with "..", absolute paths and drive-letter paths are dropped, and the last
    // line needs no line feed.
    const std::string text = std::string(PresetFavorites::kHeader) + "  Bass/Test.mvp  \r\n"
                                                                     "\n"
                                                                     "# a comment\n"
                                                                     "Top.mvp\n"
                                                                     "../Outside.mvp\n"
                                                                     "/etc/passwd\n"
                                                                     "Deep/../../Escape.mvp\n"
                                                                     "C:/x.mvp\n"
                                                                     "Last.mvp";
    // Kept entries are joined onto the given folder in native form.
    const auto entries = PresetFavorites::parse(text, native("/presets"));
    EXPECT_EQ(entries, (std::vector<std::string>{native("/presets/Bass/Test.mvp"), native("/presets/Top.mvp"),
                                                 native("/presets/Last.mvp")}));
}

TEST(PresetFavorites, WritesAFileThatReadsBackAndIgnoresADirectory) {
    const vireo_test::ScratchFolder folder;
    // A folder with no favourites file reads as an empty list.
    EXPECT_TRUE(PresetFavorites::read(folder.path().string()).empty());
    ASSERT_TRUE(PresetFavorites::write(folder.path().string(), {"Bass/Test.mvp", "A.mvp"}));
    // Reading accepts the folder with or without a trailing separator.
    EXPECT_EQ(PresetFavorites::read(folder.path().string() + Platform::pathSeparator),
              (std::vector<std::string>{native(folder / "Bass/Test.mvp"), native(folder / "A.mvp")}));

    const vireo_test::ScratchFolder other;
    // A directory named Favorites.txt is not read as a file and yields an empty list.
    fs::create_directories(other / "Favorites.txt");
    EXPECT_TRUE(PresetFavorites::read(other.path().string()).empty());
}

// --- preset information

TEST_F(PresetFolder_, ReadsAuthorDescriptionAndTagsFromBothForms) {
    PresetTestInstance inst;
    inst.settings = {{"AUTHOR", "Ada"}, {"DESCRIPTION", "Warm"}, {"TAGS", "a,,b "}, {"OTHER", "x"}};
    // binary.mvp is written with the instance and a true flag and later yields the settings;
    // plain.mvp, written without them, carries none.
    ASSERT_TRUE(PresetFile::writeFile(at("binary.mvp"), inst.presetParameters(), 2, -1, 0, &inst, true));
    ASSERT_TRUE(PresetFile::writeFile(at("plain.mvp"), inst.presetParameters(), 2));
    {
        MemoryOutputStream out;
        ASSERT_TRUE(PresetFile::writeText(out, inst.presetParameters(), 2, true, &inst));
        touch(at("text.mvp"), std::string(out.bytes().begin(), out.bytes().end()));
    }
    touch(at("other.mvp"), "[Band]\nAuthor=nobody\n");
    touch(at("short.mvp"), "MV");

    // Tags are split on commas without trimming, so empty and space-padded pieces survive.
    const std::vector<std::string> tags = {"a", "", "b "};
    for (const char* name : {"binary.mvp", "text.mvp"}) {
        PresetEntry e = PresetEntry::fromPath(at(name));
        EXPECT_TRUE(e.readInformation()) << name;
        EXPECT_EQ(e.author, "Ada") << name;
        EXPECT_EQ(e.description, "Warm") << name;
        EXPECT_EQ(e.tags, tags) << name;
    }
    PresetEntry plain = PresetEntry::fromPath(at("plain.mvp"));
    // A valid file without information still reads successfully, with all fields empty.
    EXPECT_TRUE(plain.readInformation());
    EXPECT_TRUE(plain.author.empty() && plain.description.empty() && plain.tags.empty());
    for (const char* name : {"other.mvp", "short.mvp", "missing.mvp"}) {
        PresetEntry e = PresetEntry::fromPath(at(name));
        EXPECT_FALSE(e.readInformation()) << name;
        EXPECT_TRUE(e.author.empty()) << name;
    }
    // Only the last extension is removed, and dots in folder names are ignored.
    EXPECT_EQ(PresetEntry::fromPath("/a/b.c/Name.v2.mvp").name, "Name.v2");
    EXPECT_TRUE(PresetEntry::splitTags("").empty());
}
