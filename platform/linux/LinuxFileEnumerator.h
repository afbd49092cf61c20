#pragma once
// FileEnumerator over a POSIX directory stream.

#include "base/FileEnumerator.h"

#include <dirent.h>

class LinuxFileEnumerator final : public FileEnumerator {
public:
    // pattern: "folder/mask" (UTF-8); a pattern without "/" searches the current folder. The folder is
    // opened at the first next(). Thread: any one at a time.
    LinuxFileEnumerator(std::string pattern, int kind);
    ~LinuxFileEnumerator() override;
    LinuxFileEnumerator(const LinuxFileEnumerator&) = delete;
    LinuxFileEnumerator& operator=(const LinuxFileEnumerator&) = delete;

    bool next() override;
    const std::string& name() const override { return name_; }
    std::int64_t modificationTime() const override { return modificationTime_; }

private:
    std::string pattern_;
    int kind_;
    std::string folder_;
    std::string mask_;
    std::string name_;
    std::int64_t modificationTime_ = 0;
    DIR* search_ = nullptr;
    bool started_ = false;
};
