#pragma once
// Per-user files that are changed in place (the MIDI controller map, a settings file): a read-modify-write
// under an exclusive LockFileEx lock on "<file>.lock", written to a temporary file beside it, flushed, and
// moved over the file with MoveFileExW (replace, write through), so readers see the old or the new
// contents, never a part. All names go through the wide-character calls (non-ASCII and long paths).

#include <functional>
#include <string>

class WindowsSettingsFile final {
public:
    WindowsSettingsFile() = delete;

    // The roaming application-data folder (the registry holds the settings themselves). Thread: any.
    static std::string folder();

    // See Platform::updateFile. A file that exists but cannot be read is never replaced. Thread: any.
    static bool update(const std::string& path, const std::function<bool(std::string& contents)>& edit);
};
