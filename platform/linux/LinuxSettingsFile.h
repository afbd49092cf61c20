#pragma once
// Where per-user settings files live on Linux and how they are changed safely.
//
// Folder: $XDG_CONFIG_HOME when absolute, else home + "/.config" (the XDG base-directory rule).
// Change: a read-modify-write under flock() on "<file>.lock" (so two processes, or two threads, never
// interleave their changes), written to a temporary file in the same folder, fsync'ed, and renamed over
// the file (atomic on POSIX file systems), then the folder is fsync'ed so the rename survives a crash.

#include <functional>
#include <string>

class LinuxSettingsFile final {
public:
    LinuxSettingsFile() = delete;

    // The per-user configuration folder without a trailing separator; empty without a home. Thread: any.
    static std::string folder();

    // See Platform::updateFile. A file that exists but cannot be read is never replaced (the change is
    // refused), so values this program does not know are not lost. Thread: any.
    static bool update(const std::string& path, const std::function<bool(std::string& contents)>& edit);
};
