// The Windows platform services: stopwatch, enumerator, folders, resources, wide file names, long paths,
// the module's version resource, the per-process shared block and the critical section.

#include "base/Platform.h"
#include "base/Utf8.h"
#include "platform/windows/WindowsCriticalSection.h"
#include "platform/windows/WindowsFileEnumerator.h"
#include "platform/windows/WindowsIntervalTimer.h"
#include "platform/windows/WindowsModule.h"
#include "platform/windows/WindowsPath.h"
#include "tests/platform/windows/WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A settable 32-bit clock passed to WindowsIntervalTimer, so the readings can straddle the wrap.
std::uint32_t fakeNow = 0;
std::uint32_t fakeClock() noexcept {
    return fakeNow;
}

std::set<std::string> enumerate(const std::string& pattern, int kind) {
    std::set<std::string> names;
    auto enumerator = Platform::createEnumerator(pattern, kind);
    while (enumerator->next())
        names.insert(enumerator->name());
    EXPECT_FALSE(enumerator->next()) << "an exhausted enumerator stays exhausted";
    return names;
}

// Sets a file's modification time in seconds since 1970.
void setModificationTime(const fs::path& path, std::int64_t seconds) {
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open directories as well as files; only
    // attribute-write access is requested.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // FILETIME counts 100-ns ticks from 1601, and 11644473600 is the seconds from 1601 to 1970. So
    // seconds=1 gives (1 + 11644473600) * 10000000 ticks, split into low and high DWORDs below.
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000u;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

// A folder path of more than MAX_PATH characters below base, created.
fs::path longFolder(const fs::path& base) {
    fs::path folder = base;
    // Appends segments until the path is at least MAX_PATH + 40, that is 300, UTF-16 units long.
    while (folder.native().size() < MAX_PATH + 40)
        folder /= L"Пресеты-long-folder-name";
    std::error_code error;
    // Created through forSystem, whose result gains the long-path prefix past MAX_PATH, as the
    // WindowsPath test shows.
    fs::create_directories(WindowsPath::forSystem(utf8FromPath(folder)), error);
    EXPECT_FALSE(error) << error.message();
    return folder;
}

} // namespace

TEST(WindowsIntervalTimer, ElapsedIsTheTrueDifferenceAcrossTheTickCountWrap) {
    // The start is 0xFFFFFF00 and the reading is 0x100. Unsigned 32-bit subtraction gives 0x100 +
    // 0x100 = 512, the true time across the wrap.
    fakeNow = 0xFFFFFF00u;
    WindowsIntervalTimer timer(&fakeClock);
    fakeNow = 0x00000100u;
    EXPECT_EQ(timer.elapsed(), 512u);
    EXPECT_EQ(timer.restart(), 0x100u);
    // After restart, elapsed counts from the new start, so 40 ticks later it reads 40.
    fakeNow += 40;
    EXPECT_EQ(timer.elapsed(), 40u);
    // A real stopwatch that was just created shows well under a minute.
    EXPECT_LT(Platform::createStopwatch()->elapsed(), 60000u);
}

TEST(WindowsFileEnumerator, ModesMasksNonAsciiNamesAndTimes) {
    wintest::Folder folder;
    // The names cover mixed case, non-ASCII names, a near-miss extension, and (below) a folder
    // named like a preset.
    for (const char* name : {"epoch.mvp", "later.MVP", "notes.txt", "Gr\xC3\xBCn.mvp", "x.mvpx",
                             "\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD0\xB5\xD1\x82.mvp"})
        wintest::writeFile(folder.path() / pathFromUtf8(name), "x");
    setModificationTime(folder.path() / "epoch.mvp", 0);
    setModificationTime(folder.path() / "later.MVP", 1);
    fs::create_directory(folder.path() / "Sub");
    fs::create_directory(folder.path() / "dir.mvp");

    // Directory mode returns the "." and ".." entries as listed, and no files.
    EXPECT_EQ(enumerate(folder.utf8("*"), FileEnumerator::kDirectories),
              (std::set<std::string>{".", "..", "Sub", "dir.mvp"}));
    // File mode matches the extension regardless of case and leaves out the dir.mvp folder.
    EXPECT_EQ(enumerate(folder.utf8("*.mvp"), FileEnumerator::kFiles),
              (std::set<std::string>{"epoch.mvp", "later.MVP", "Gr\xC3\xBCn.mvp",
                                     "\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD0\xB5\xD1\x82.mvp"}))
        << "no match through short names: x.mvpx stays out";
    EXPECT_EQ(enumerate(utf8FromPath(folder.path()) + "/*.txt", FileEnumerator::kFiles),
              (std::set<std::string>{"notes.txt"}))
        << "either separator";

    auto times = Platform::createEnumerator(folder.utf8("*.mvp"), FileEnumerator::kFiles);
    std::map<std::string, std::int64_t> seen;
    while (times->next())
        seen[times->name()] = times->modificationTime();
    // Times come back in seconds since 1970, the same values setModificationTime wrote.
    EXPECT_EQ(seen["epoch.mvp"], 0);
    EXPECT_EQ(seen["later.MVP"], 1);
    // 116444736000000000 is 11644473600 seconds in 100-ns ticks, the 1970 epoch, so it converts to
    // 0.
    EXPECT_EQ(WindowsFileEnumerator::unixSeconds(116444736000000000ull), 0);

    // A folder that does not exist yields an empty set, not an error.
    EXPECT_TRUE(enumerate(folder.utf8("missing\\*"), FileEnumerator::kFiles).empty());
    EXPECT_TRUE(enumerate(folder.utf8(""), FileEnumerator::kFiles).empty()) << "an empty mask finds nothing";
}

TEST(WindowsFileEnumerator, FoldersLongerThanMaxPath) {
    wintest::Folder folder;
    const fs::path deep = longFolder(folder.path());
    const std::string deepUtf8 = utf8FromPath(deep);
    // Measured in UTF-16 units, the length the system limit applies to.
    ASSERT_GT(utf8ToWide(deepUtf8).size(), static_cast<std::size_t>(MAX_PATH));
    wintest::writeFile(WindowsPath::forSystem(deepUtf8 + "\\deep.mvp"), "x");
    EXPECT_EQ(enumerate(deepUtf8 + "\\*.mvp", FileEnumerator::kFiles), (std::set<std::string>{"deep.mvp"}));

    // Changed in place through the same wide, prefixed names.
    const std::string file = deepUtf8 + "\\Einstellungen f\xC3\xBCr J\xC3\xB6rg.ini";
    // The first update creates the file from empty contents and the second appends, so "ab" shows
    // both ran on the long path.
    ASSERT_TRUE(Platform::updateFile(file, [](std::string& c) {
        c += "a";
        return true;
    }));
    ASSERT_TRUE(Platform::updateFile(file, [](std::string& c) {
        c += "b";
        return true;
    }));
    EXPECT_EQ(wintest::readFile(WindowsPath::forSystem(file)), "ab");
}

TEST(WindowsPath, SeparatorsAndTheLongPathPrefix) {
    // Forward slashes become backslashes; a short path gets no prefix.
    EXPECT_EQ(WindowsPath::forSystem("C:/Users/J\xC3\xB6rg"), L"C:\\Users\\J\u00F6rg");
    const std::string longPath = "C:\\" + std::string(300, 'a') + "\\..\\b";
    // The 300 characters would need the prefix, but the .. drops that segment, so the prefixed
    // result is just C:\b.
    EXPECT_EQ(WindowsPath::forSystem(longPath), L"\\\\?\\C:\\b") << "resolved before the prefix";
    EXPECT_EQ(WindowsPath::forSystem("\\\\server\\share\\" + std::string(300, 'c')),
              L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'c'));
    EXPECT_EQ(WindowsPath::fromSystem(L"\\\\?\\C:\\x"), "C:\\x");
    EXPECT_EQ(WindowsPath::fromSystem(L"\\\\?\\UNC\\s\\x"), "\\\\s\\x");
}

TEST(WindowsSettingsFile, UpdatesKeepOldContentsOnRefusalAndFailure) {
    wintest::Folder folder("\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD0\xB5\xD1\x82\xD1\x8B");
    const std::string path = folder.utf8("Morvek\\MidiControllerMap.mvm");
    // updateFile passes the current contents to the callback and writes them back only if it
    // returns true. A missing file, and a missing folder in its path, still succeed.
    ASSERT_TRUE(Platform::updateFile(path, [](std::string& c) {
        EXPECT_TRUE(c.empty()) << "a missing file reads as empty";
        c = "one";
        return true;
    }));
    EXPECT_FALSE(Platform::updateFile(path, [](std::string& c) {
        c = "two";
        return false;
    }));
    EXPECT_EQ(wintest::readFile(pathFromUtf8(path)), "one") << "a declined edit changes nothing";
    fs::create_directory(folder.path() / "dir");
    // A directory where the file should be fails and is left in place; an empty path and a path
    // ending in a separator fail too.
    EXPECT_FALSE(Platform::updateFile(folder.utf8("dir"), [](std::string&) { return true; }));
    EXPECT_TRUE(fs::is_directory(folder.path() / "dir"));
    EXPECT_FALSE(Platform::updateFile("", [](std::string&) { return true; }));
    EXPECT_FALSE(Platform::updateFile(folder.utf8("x\\"), [](std::string&) { return true; }));
}

TEST(WindowsStandardFolders, KnownFoldersWithoutTrailingSeparators) {
    for (const std::string& folder :
         {Platform::applicationDataFolder(), Platform::documentsFolder(), Platform::programFilesFolder()}) {
        ASSERT_GE(folder.size(), 3u);
        EXPECT_EQ(folder[1], ':') << folder;
        EXPECT_TRUE(folder.size() == 3 || folder.back() != '\\') << folder;
        EXPECT_TRUE(fs::is_directory(pathFromUtf8(folder))) << folder;
    }
    // The settings folder is the application-data folder itself.
    EXPECT_EQ(Platform::settingsFolder(), Platform::applicationDataFolder());
}

TEST(WindowsResources, CompiledInBlocksAndTheRunTimeMap) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(Platform::findResource("resourceprobe", bytes)) << "names ignore ASCII case";
    EXPECT_FALSE(bytes.empty());
    // openResource reports an unknown name by throwing EResource.
    EXPECT_THROW(Platform::openResource("NoSuchResource"), EResource);
    Platform::registerResource("WinProbe", {1, 2, 3});
    // Run-time resources are also found regardless of case; reading 4 bytes of the 3 registered
    // stops short, so gcount is 3.
    auto stream = Platform::openResource("WINPROBE");
    char c[4] = {};
    stream->read(c, 4);
    EXPECT_EQ(stream->gcount(), 3);
    EXPECT_EQ(c[2], 3);
}

TEST(WindowsModule, PathVersionAndSharedBlock) {
    const std::string path = Platform::libraryPath();
    EXPECT_TRUE(fs::is_regular_file(pathFromUtf8(path))) << path;
    EXPECT_EQ(Platform::versionText(), "2.30") << "programs without the resource run the same release";

    // The named per-process block: two maps of it see the same bytes, and others can open it by name.
    auto* a = static_cast<std::uint32_t*>(Platform::processSharedBlock("MorvekProcess2Test", 32));
    // The same name maps the same block. The system object is named with a dot and the process id,
    // which OpenFileMappingW uses below.
    auto* b = static_cast<std::uint32_t*>(Platform::processSharedBlock("MorvekProcess2Test", 32));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, 0u) << "zero-filled when created";
    *a = 0x1234;
    EXPECT_EQ(*b, 0x1234u);
    const std::wstring name = L"MorvekProcess2Test." + std::to_wstring(GetCurrentProcessId());
    HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    EXPECT_NE(opened, nullptr);
    if (opened) CloseHandle(opened);
    // Asking for zero bytes returns nullptr, even for a name that already exists.
    EXPECT_EQ(Platform::processSharedBlock("MorvekProcess2Test", 0), nullptr);
}

TEST(WindowsCriticalSectionConcurrency, RecursiveAndExclusive) {
    WindowsCriticalSection section;
    section.lock();
    // lock and enter both acquire, so this thread holds the section twice and must leave and
    // unlock before another thread can get in.
    section.enter(); // the same thread enters again
    // It starts true, so only a false from tryEnter can pass the check below.
    std::atomic<bool> otherGotIn{true};
    std::thread([&] {
        otherGotIn = section.tryEnter();
        // A successful tryEnter is released, so the section is not left held by a finished thread.
        if (otherGotIn) section.leave();
    }).join();
    EXPECT_FALSE(otherGotIn);
    section.leave();
    section.unlock();
    std::thread([&] {
        otherGotIn = section.tryEnter();
        if (otherGotIn) section.leave();
    }).join();
    EXPECT_TRUE(otherGotIn);
}
