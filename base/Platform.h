#pragma once
// The services that stand between the program and the operating system, created through one factory so
// that the logic above them is the same on every system. Each function is implemented once per platform
// (platform/linux, platform/windows).

#include "base/AsyncEventQueue.h"
#include "base/FileEnumerator.h"
#include "base/IntervalTimer.h"
#include "base/Resources.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Platform final {
public:
    Platform() = delete;

#ifdef _WIN32
    static constexpr char pathSeparator = '\\';
#else
    static constexpr char pathSeparator = '/';
#endif

    // A queue whose events fire on the calling thread (see AsyncEventQueue). Thread: the owning thread.
    static std::unique_ptr<AsyncEventQueue> createQueue();

    // Delivers the posted events of every queue owned by the calling thread, in posting order per queue;
    // returns how many fired. Only the Linux build needs it (its host drives delivery). Thread: owning.
    static std::size_t deliverQueuedEvents();

    // The hook that queues without their own hook call when a post needs a delivery (the plug-in adapter
    // installs one that asks the host for a main-thread callback); null removes it. The hook must stay
    // valid until it is replaced. Thread: main.
    static void setDefaultWakeUp(AsyncEventQueue::WakeUpHook* hook);

    // A stopwatch started now. Thread: any.
    static std::unique_ptr<IntervalTimer> createStopwatch();

    // An enumerator over pattern ("folder/*" or "folder/*.ext", UTF-8); kind FileEnumerator::kDirectories
    // returns directories only, anything else files only. Thread: any.
    static std::unique_ptr<FileEnumerator> createEnumerator(const std::string& pattern, int kind);

    // Standard folders as UTF-8 texts without a trailing separator. Thread: any.
    static std::string applicationDataFolder();
    static std::string documentsFolder();
    static std::string programFilesFolder();

    // A readable binary stream over a copy of the named resource (the run-time map first, then the blocks
    // compiled into the library; names compared ignoring ASCII case). Throws EResource ("Resource not
    // found") when neither has it. Thread: any.
    static std::unique_ptr<std::istream> openResource(std::string_view name);

    // The same without exceptions: false when the resource does not exist. Thread: any.
    static bool findResource(std::string_view name, std::vector<std::uint8_t>& out);

    // Adds or replaces a block of the run-time map. Thread: main, before the block is read.
    static void registerResource(std::string name, std::vector<std::uint8_t> bytes);

    // The file path of the library (or program) that holds this code, UTF-8; empty when the system cannot
    // tell. Thread: any.
    static std::string libraryPath();

    // The product version text of the library, "2.30" for this release. Thread: any.
    static std::string versionText();

    // One named value of the system's own per-user settings store.
    struct StoredValue {
        enum class Kind { Integer, Text, Bytes };
        std::string name;
        Kind kind = Kind::Integer;
        std::int32_t integer = 0;
        std::string text; // UTF-8
        std::vector<std::uint8_t> bytes;
    };

    // Whether the system keeps per-user settings itself (the current user's registry on Windows); where
    // it does not, a settings file serves (Platform::settingsFolder). Thread: any.
    static bool hasSystemSettings();

    // Every value of key (levels separated by "\", "Software\Morvek\Vireo\2.0") that has one of the
    // three kinds; values of other kinds are left out. False when the key is missing or unreadable (values
    // is then empty). Thread: main.
    static bool readSystemSettings(std::string_view key, std::vector<StoredValue>& values);

    // Sets these values of key, creating the key when missing; its other values stay. False when anything
    // could not be written; the values it touched are then as they were. Thread: main.
    static bool writeSystemSettings(std::string_view key, const std::vector<StoredValue>& values);

    // std::fopen for a UTF-8 file name (on Windows through the UTF-16 name, long paths included). Thread: any.
    static std::FILE* openFile(const std::string& path, const char* mode);

    // A block of size bytes that every library of the maker loaded in this process shares, named name + "."
    // + the process id ("MorvekProcess2.1234"); zero-filled when first created, mapped until the process
    // ends. Null where the system offers none or it cannot be created (callers then keep a private block).
    // Thread: any.
    static void* processSharedBlock(std::string_view name, std::size_t size);

    // The per-user folder for settings files, UTF-8, without a trailing separator ($XDG_CONFIG_HOME, else
    // ~/.config on Linux); empty when the system has none. Thread: any.
    static std::string settingsFolder();

    // Changes a file so that readers see the old or the new contents, never a part: under an exclusive
    // lock that every process honours, reads the file (empty when missing), lets edit change the
    // contents, writes them to a temporary file beside it, flushes that to the disk and renames it over
    // the file; missing folders are created. False when edit declines (returns false) or anything fails;
    // the file is then as it was. Thread: main.
    static bool updateFile(const std::string& path, const std::function<bool(std::string& contents)>& edit);
};
