// The Linux settings folder and the atomic read-modify-write of a settings file.

#include "base/Platform.h"
#include "platform/linux/LinuxSettingsFile.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vireo_test::EnvironmentOverride;
using vireo_test::ScratchFolder;

namespace {

// Reads the file as raw bytes; a missing file gives an empty string.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted so the folder listing can be compared with a fixed list.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SettingsFile, TheFolderFollowsXdgConfigHome) {
    ScratchFolder home;
    EnvironmentOverride env;
    env.set("HOME", home.path().c_str());
    env.set("XDG_CONFIG_HOME", nullptr);
    // With XDG_CONFIG_HOME unset, the folder is HOME/.config; a trailing slash in the variable is
    // stripped and a relative value is ignored.
    EXPECT_EQ(Platform::settingsFolder(), home.path().string() + "/.config");
    env.set("XDG_CONFIG_HOME", "/srv/config/");
    EXPECT_EQ(Platform::settingsFolder(), "/srv/config");
    env.set("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(Platform::settingsFolder(), home.path().string() + "/.config");
}

TEST(SettingsFile, UpdatesReplaceTheWholeFileOrNothing) {
    ScratchFolder folder;
    const std::string path = folder / "Morvek/Settings.ini";
    std::string seen = "unset";
    // The callback receives the current contents, edits them in place and returns true to have the
    // whole file replaced with the result.
    ASSERT_TRUE(Platform::updateFile(path, [&](std::string& c) {
        seen = c;
        c = "first\n";
        return true;
    })) << "missing folders are created";
    // Missing folders and file are not an error: the first update sees empty contents and creates
    // both.
    EXPECT_EQ(seen, "") << "a missing file reads as empty";
    EXPECT_EQ(contentsOf(path), "first\n");

    ASSERT_TRUE(Platform::updateFile(path, [&](std::string& c) {
        seen = c;
        c += "second\n";
        return true;
    }));
    EXPECT_EQ(seen, "first\n");
    EXPECT_EQ(contentsOf(path), "first\nsecond\n");

    // A declined edit changes nothing; no temporary file is left behind either way.
    EXPECT_FALSE(Platform::updateFile(path, [](std::string& c) {
        c = "garbage";
        return false;
    }));
    EXPECT_EQ(contentsOf(path), "first\nsecond\n");
    // A "Settings.ini.lock" file stays next to the settings file after updating; apart from it,
    // only the settings file itself is present.
    EXPECT_EQ(namesIn(folder.path() / "Morvek"),
              (std::vector<std::string>{"Settings.ini", "Settings.ini.lock"}));
}

TEST(SettingsFile, AnUnwritablePlaceOrUnreadableFileIsRefused) {
    ScratchFolder folder;
    // A file where the folder should be: nothing can be created below it (also when running as root).
    std::ofstream(folder / "blocker") << "x";
    bool called = false;
    // The path cannot be created, so updateFile fails before ever calling the callback.
    EXPECT_FALSE(Platform::updateFile(folder / "blocker/Settings.ini", [&](std::string&) {
        called = true;
        return true;
    }));
    EXPECT_FALSE(called);

    // A path that names a folder cannot be read as a file: its owner's data is never replaced.
    fs::create_directories(folder / "dir");
    // A folder in place of the file is refused and left as it is.
    EXPECT_FALSE(Platform::updateFile(folder / "dir", [&](std::string& c) {
        c = "x";
        return true;
    }));
    EXPECT_TRUE(fs::is_directory(folder / "dir"));
    EXPECT_FALSE(Platform::updateFile("", [](std::string&) { return true; }));
}

TEST(SettingsFile, KeepsTheFilesPermissions) {
    ScratchFolder folder;
    const std::string path = folder / "s.ini";
    std::ofstream(path) << "a";
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(Platform::updateFile(path, [](std::string& c) {
        c = "b";
        return true;
    }));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SettingsFileConcurrency, ConcurrentUpdatesNeverLoseAChange) {
    ScratchFolder folder;
    const std::string path = folder / "counter";
    constexpr int kThreads = 4, kIncrements = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < kIncrements; ++k)
                Platform::updateFile(path, [](std::string& c) {
                    c = std::to_string((c.empty() ? 0 : std::stoi(c)) + 1);
                    return true;
                });
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(contentsOf(path), std::to_string(kThreads * kIncrements));
}
