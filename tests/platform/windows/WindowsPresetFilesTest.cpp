// Preset files with non-ASCII names in a non-ASCII folder: written, updated in place and read back through
// the UTF-16 names.

#include "presets/CollectionPresetLoader.h"
#include "presets/PresetFile.h"
#include "tests/platform/windows/WindowsTestSupport.h"
#include "tests/presets/PresetTestInstance.h"

#include <gtest/gtest.h>

TEST(WindowsPresetFiles, NonAsciiNamesRoundTrip) {
    // Both the folder and the file names are non-ASCII, so every step depends on converting the
    // UTF-8 path to UTF-16.
    wintest::Folder folder("\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD0\xB5\xD1\x82\xD1\x8B");
    const std::string path = folder.utf8("J\xC3\xB6rg \xD0\x91\xD0\xB0\xD1\x81.mvp");
    PresetTestInstance written;
    written.scramble(5);
    ASSERT_TRUE(PresetFile::writeFile(path, written.presetParameters(), 2));
    EXPECT_TRUE(std::filesystem::is_regular_file(pathFromUtf8(path)));
    // A successful write leaves no .writing file next to the target.
    EXPECT_FALSE(std::filesystem::exists(pathFromUtf8(path + ".writing")));
    written.set(181, 3.0f);
    ASSERT_TRUE(PresetFile::writeFile(path, written.presetParameters(), 2, 181, 1)) << "updated in place";

    PresetTestInstance read;
    ASSERT_TRUE(CollectionPresetLoader::loadFile(read.presetParameters(), path).ok());
    // All 190 parameters must match, including 181 after its in-place update to 3.0.
    for (int j = 0; j < 190; ++j)
        ASSERT_EQ(read.plain(j), written.plain(j)) << j;
    // A missing file is reported through a result that is not ok, not by an exception.
    EXPECT_FALSE(CollectionPresetLoader::loadFile(read.presetParameters(), folder.utf8("missing.mvp")).ok());
}
