#pragma once
// FileEnumerator over FindFirstFileExW / FindNextFileW. The folder is searched with "*" and the mask is
// matched here (FileEnumerator::matches), so "*.mvp" never also matches "x.mvpx" through a short 8.3 name
// and both platforms select the same entries.

#include "base/FileEnumerator.h"

#include <windows.h>

class WindowsFileEnumerator final : public FileEnumerator {
public:
    // pattern: "folder\mask" or "folder/mask" (UTF-8); a pattern without a separator searches the current
    // folder. The search starts at the first next(). Thread: any one at a time.
    WindowsFileEnumerator(std::string pattern, int kind);
    ~WindowsFileEnumerator() override;
    WindowsFileEnumerator(const WindowsFileEnumerator&) = delete;
    WindowsFileEnumerator& operator=(const WindowsFileEnumerator&) = delete;

    bool next() override;
    const std::string& name() const override { return name_; }
    std::int64_t modificationTime() const override { return modificationTime_; }

    // 100-nanosecond units since 1601-01-01 to whole seconds since 1970-01-01 UTC. Thread: any.
    static std::int64_t unixSeconds(std::uint64_t fileTime) noexcept;

private:
    // Takes the entry in found when it is of the wanted kind and matches the mask.
    bool accept(const WIN32_FIND_DATAW& found);

    int kind_;
    std::string folder_;
    std::string mask_;
    std::string name_;
    std::int64_t modificationTime_ = 0;
    HANDLE search_ = INVALID_HANDLE_VALUE;
    bool started_ = false;
};
