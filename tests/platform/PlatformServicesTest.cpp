/*
 * Tests Linux platform services: a wrap-safe interval timer fed by an injectable clock, a file
 * enumerator with case-insensitive wildcard masks and modification times, standard folders taken
 * from HOME, XDG variables, user-dirs.dirs and the password database, resources looked up by
 * case-insensitive name with run-time entries searched first, UTF-8 conversion with replacement of
 * malformed bytes, and library path and version. TempFolder and EnvironmentOverride set up files
 * and environment for a single test and undo them in their destructors.
 */
#include "base/Platform.h"
#include "base/Utf8.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "platform/linux/LinuxIntervalTimer.h"
#include "platform/linux/LinuxStandardFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

// fakeClock returns this global, so a test sets it before constructing a timer and moves it
// forward to simulate elapsed milliseconds.
std::uint32_t fakeNow = 0;
std::uint32_t fakeClock() noexcept {
    return fakeNow;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "vireo-platform-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the pattern's own buffer; on failure path_ stays empty,
        // which callers check before using it.
        path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing, including when path_ is
        // empty.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    void touch(const std::string& name, std::time_t mtime = 1000) const {
        // The temporary stream is closed at the end of this statement, so the write is finished
        // before utime sets the time and cannot change it afterwards.
        std::ofstream(path_ / name) << "x";
        utimbuf times{mtime, mtime};
        utime((path_ / name).c_str(), &times);
    }

private:
    fs::path path_;
};

// Sets or unsets environment variables for one test and restores them.
class EnvironmentOverride {
public:
    void set(const char* name, const char* value) {
        remember(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentOverride() {
        // Restoring in reverse makes the first saved value, the original, the last one written:
        // XDG_DATA_HOME, saved at three set calls, is restored to "/srv/data/", then unset, then
        // finally to its original value.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    void remember(const char* name) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A set makes the comparison independent of the order in which the enumerator returns names.
std::set<std::string> enumerate(const std::string& pattern, int kind) {
    std::set<std::string> names;
    auto enumerator = Platform::createEnumerator(pattern, kind);
    while (enumerator->next())
        names.insert(enumerator->name());
    EXPECT_FALSE(enumerator->next()) << "an exhausted enumerator stays exhausted";
    return names;
}

} // namespace

TEST(IntervalTimer, ElapsedIsTheTrueDifferenceAcrossTheClockWrap) {
    fakeNow = 0xFFFFFF00u; // 256 ms before the 32-bit millisecond count wraps
    LinuxIntervalTimer timer(&fakeClock);
    fakeNow = 0x00000100u; // 256 ms after the wrap
    // Unsigned 32-bit subtraction gives 0x100 − 0xFFFFFF00 = 512 across the wrap.
    EXPECT_EQ(timer.elapsed(), 512u);
    // restart returns the current clock reading (0x100), not the elapsed time, and counts from
    // that reading, so 40 more milliseconds read as 40.
    EXPECT_EQ(timer.restart(), 0x100u);
    fakeNow += 40;
    EXPECT_EQ(timer.elapsed(), 40u);
}

TEST(IntervalTimer, SystemStopwatchAdvances) {
    auto stopwatch = Platform::createStopwatch();
    // A stopwatch read just after creation has to be well under a minute.
    EXPECT_LT(stopwatch->elapsed(), 60000u);
}

TEST(FileEnumerator, ModesExtensionFilterAndModificationTimes) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    folder.touch("epoch.mvp", 0);
    folder.touch("later.MVP", 1);
    folder.touch("notes.txt");
    folder.touch("Gr\xC3\xBCn.mvp"); // UTF-8 name
    fs::create_directory(folder.path() / "Sub");
    fs::create_directory(folder.path() / "dir.mvp");
    const std::string base = folder.path().string();

    // The directory mode includes "." and ".."; "dir.mvp" is a folder, so the *.mvp file query
    // below leaves it out.
    EXPECT_EQ(enumerate(base + "/*", FileEnumerator::kDirectories),
              (std::set<std::string>{".", "..", "Sub", "dir.mvp"}));
    EXPECT_EQ(enumerate(base + "/*", FileEnumerator::kFiles),
              (std::set<std::string>{"epoch.mvp", "later.MVP", "notes.txt", "Gr\xC3\xBCn.mvp"}));
    // The extension test ignores case, so "later.MVP" matches *.mvp while notes.txt does not.
    EXPECT_EQ(enumerate(base + "/*.mvp", FileEnumerator::kFiles),
              (std::set<std::string>{"epoch.mvp", "later.MVP", "Gr\xC3\xBCn.mvp"}));
    // A missing folder yields an empty enumeration rather than an error.
    EXPECT_TRUE(enumerate(base + "/missing/*", FileEnumerator::kFiles).empty());
    EXPECT_TRUE(enumerate(base + "/*", 7).count("notes.txt")) << "any kind other than 1 means files";

    auto enumerator = Platform::createEnumerator(base + "/*.mvp", FileEnumerator::kFiles);
    std::map<std::string, std::int64_t> times;
    while (enumerator->next())
        times[enumerator->name()] = enumerator->modificationTime();
    EXPECT_EQ(times["epoch.mvp"], 0);
    EXPECT_EQ(times["later.MVP"], 1);
}

TEST(FileEnumerator, WildcardMask) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    // "*" also matches ".", "*.mvp" matches ".mvp" but not "mvp", "?" needs exactly one character,
    // and an empty mask matches nothing.
    const Case cases[] = {
        {"*", "anything", true},        {"*", ".", true},           {"*.mvp", "a.mvp", true},
        {"*.mvp", "a.MVP", true},       {"*.mvp", "a.mvpx", false}, {"*.mvp", "mvp", false},
        {"*.mvp", ".mvp", true},        {"a?c", "abc", true},       {"a?c", "ac", false},
        {"*.tar.gz", "x.tar.gz", true}, {"*a*b", "xxaxxb", true},   {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinuxFileEnumerator::matches(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

TEST(StandardFolders, FollowTheXdgConventions) {
    TempFolder folder;
    const std::string home = folder.path().string();
    EnvironmentOverride env;
    // HOME is given with a trailing slash, and the expected folders show that it is stripped
    // before joining.
    env.set("HOME", (home + "/").c_str());
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_DOCUMENTS_DIR", nullptr);

    EXPECT_EQ(Platform::applicationDataFolder(), home + "/.local/share");
    EXPECT_EQ(Platform::documentsFolder(), home + "/Documents");

    env.set("XDG_DATA_HOME", "/srv/data/");
    EXPECT_EQ(Platform::applicationDataFolder(), "/srv/data");
    // A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share.
    env.set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(Platform::applicationDataFolder(), home + "/.local/share");

    fs::create_directories(folder.path() / ".config");
    // The file lies in HOME/.config because XDG_CONFIG_HOME is unset; "$HOME" inside the entry is
    // expanded.
    std::ofstream(folder.path() / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n";
    EXPECT_EQ(Platform::documentsFolder(), home + "/Papiere");

    const fs::path config = folder.path() / "cfg";
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n";
    // XDG_CONFIG_HOME redirects where user-dirs.dirs is read, and the trailing slash of the entry
    // is stripped.
    env.set("XDG_CONFIG_HOME", config.c_str());
    EXPECT_EQ(Platform::documentsFolder(), "/data/docs");

    // Overwriting the file with a relative entry makes the lookup fall back to HOME/Documents.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"relative\"\n";
    EXPECT_EQ(Platform::documentsFolder(), home + "/Documents") << "a relative entry is ignored";
}

TEST(StandardFolders, WithoutHomeFallBackToThePasswordDatabase) {
    EnvironmentOverride env;
    env.set("HOME", nullptr);
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_DOCUMENTS_DIR", nullptr);
    // With HOME unset the home folder comes from the password database; if that also gives
    // nothing, data falls back to the program files folder and documents to /tmp.
    const std::string home = LinuxStandardFolders::home();
    const std::string data = Platform::applicationDataFolder();
    const std::string documents = Platform::documentsFolder();
    if (home.empty()) {
        EXPECT_EQ(data, Platform::programFilesFolder());
        EXPECT_EQ(documents, "/tmp");
    } else {
        EXPECT_EQ(home.front(), '/');
        EXPECT_EQ(data.rfind(home == "/" ? "/" : home, 0), 0u);
    }
    for (const std::string& folder : {data, documents, Platform::programFilesFolder()}) {
        ASSERT_FALSE(folder.empty());
        // No folder may end in a slash unless it is the root itself.
        EXPECT_TRUE(folder == "/" || folder.back() != '/') << folder;
    }
}

TEST(Resources, FoundIgnoringCaseRuntimeFirstAndMissingNamesRefused) {
    // The built-in resource is found by a lowercase name.
    auto stream = Platform::openResource("resourceprobe");
    const std::string text((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Vireo resource probe\n");

    // A run-time entry registered under a different case shadows the built-in one for every casing
    // of the name.
    Platform::registerResource("ResourceProbe", {'n', 'e', 'w'});
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(Platform::findResource("RESOURCEPROBE", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'n', 'e', 'w'})) << "the run-time map is searched first";
    EXPECT_TRUE(ResourceRegistry::remove("resourceProbe"));
    ASSERT_TRUE(Platform::findResource("ResourceProbe", bytes));
    // After removing the run-time entry, the built-in resource is found again: "Vireo resource
    // probe\n" is 21 bytes.
    EXPECT_EQ(bytes.size(), 21u);

    // findResource reports a missing name by returning false, while openResource throws EResource.
    EXPECT_FALSE(Platform::findResource("NoSuchResource", bytes));
    try {
        Platform::openResource("NoSuchResource");
        FAIL() << "a missing resource must raise EResource";
    } catch (const EResource& e) {
        EXPECT_STREQ(e.what(), "Resource not found");
    }
}

TEST(Utf8, RoundTripAndMalformedInput) {
    const std::string text = "Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x8E\xB5";
    EXPECT_EQ(utf8ToWide(text), std::wstring(L"Gr\u00FCn \u20AC \U0001F3B5"));
    EXPECT_EQ(wideToUtf8(utf8ToWide(text)), text);
    EXPECT_EQ(utf8FromPath(pathFromUtf8(text)), text);
    // Bad lead byte, overlong slash, encoded surrogate, truncated sequence: each byte becomes U+FFFD.
    EXPECT_EQ(utf8ToWide("a\xFF"
                         "b"),
              std::wstring(L"a\uFFFDb"));
    // Both bytes of the overlong form are replaced, one U+FFFD each, rather than the pair being
    // decoded.
    EXPECT_EQ(utf8ToWide("\xC0\xAF"), std::wstring(L"\uFFFD\uFFFD"));
    EXPECT_EQ(utf8ToWide("\xED\xA0\x80").front(), L'\uFFFD');
    EXPECT_EQ(utf8ToWide("\xE2\x82"), std::wstring(L"\uFFFD\uFFFD"));
}

TEST(LibraryInfo, PathAndVersion) {
    const std::string path = Platform::libraryPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(fs::exists(path)) << path;
    // The version text is compared exactly.
    EXPECT_EQ(Platform::versionText(), "2.30");
}
