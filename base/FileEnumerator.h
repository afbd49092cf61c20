#pragma once
// Walks the entries of one folder that match a pattern "folder/*" or "folder/*.ext" (the part after the
// last separator is a wildcard mask; "*" matches any run of characters, "?" one character, matched
// ignoring ASCII case as the Windows build does).

#include <cstdint>
#include <string>
#include <string_view>

class FileEnumerator {
public:
    // kind: return directories only (the system's "." and ".." included; callers skip them), any other
    // value: regular files only.
    static constexpr int kDirectories = 1;
    static constexpr int kFiles = 0;

    virtual ~FileEnumerator() = default;

    // Advances to the next matching entry; false when the folder cannot be read or has no more entries.
    // Thread: any one at a time.
    virtual bool next() = 0;

    // The current entry's name (UTF-8, no folder). Valid after next() returned true.
    virtual const std::string& name() const = 0;

    // The current entry's modification time in seconds since 1970-01-01 UTC.
    virtual std::int64_t modificationTime() const = 0;

    // True when name matches mask: "*" any run, "?" one byte, other bytes equal ignoring ASCII case.
    // Thread: any.
    static bool matches(std::string_view mask, std::string_view name) noexcept;
};
