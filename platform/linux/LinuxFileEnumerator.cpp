/*
 * Lists the entries of one folder whose names fit a mask, one entry per next() call. The
 * constructor splits the pattern into folder and mask, and the first next() opens the directory
 * stream. Each call then reads on until an entry of the wanted kind matches, and fills name() and
 * modificationTime(). When the stream runs out it is closed and later calls return false; the
 * destructor closes a stream left open.
 */
#include "platform/linux/LinuxFileEnumerator.h"

#include <sys/stat.h>


LinuxFileEnumerator::LinuxFileEnumerator(std::string pattern, int kind)
    : pattern_(std::move(pattern)), kind_(kind) {
    const std::size_t slash = pattern_.rfind('/');
    if (slash == std::string::npos) {
        folder_ = ".";
        mask_ = pattern_;
    } else {
        folder_ = slash == 0 ? std::string("/") : pattern_.substr(0, slash);
        mask_ = pattern_.substr(slash + 1);
    }
}

LinuxFileEnumerator::~LinuxFileEnumerator() {
    if (search_) closedir(search_);
}

bool LinuxFileEnumerator::next() {
    if (!started_) {
        started_ = true;
        // A pattern ending in "/" leaves an empty mask, so nothing is listed and opendir is never
        // tried. started_ stays set, so every later call also returns false.
        if (mask_.empty()) return false;
        search_ = opendir(folder_.c_str());
    }
    if (!search_) return false;
    const bool wantDirectories = kind_ == kDirectories;
    while (const dirent* entry = readdir(search_)) {
        const std::string_view entryName(entry->d_name);
        if (!matches(mask_, entryName)) continue;
        // stat follows symbolic links, so a link counts as what it points to; a dangling link is skipped.
        const std::string full = (folder_ == "/" ? folder_ : folder_ + "/") + std::string(entryName);
        struct stat info {};
        if (stat(full.c_str(), &info) != 0) continue;
        const bool isDirectory = S_ISDIR(info.st_mode);
        // kDirectories wants directories; any other kind wants regular files, so devices, pipes
        // and sockets are skipped.
        if (wantDirectories ? !isDirectory : !S_ISREG(info.st_mode)) continue;
        name_ = entryName;
        modificationTime_ = static_cast<std::int64_t>(info.st_mtime);
        return true;
    }
    // Closing at the end lets the next call fail at the null check instead of reading a finished
    // stream.
    closedir(search_);
    search_ = nullptr;
    return false;
}
