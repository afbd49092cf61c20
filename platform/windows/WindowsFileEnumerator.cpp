/*
 * Walks one folder with a "*" search and keeps the entries of the wanted kind whose names match
 * the mask, one per next() call. The constructor splits the pattern into folder and mask; the
 * first next() opens the search, later calls continue it, and accept() fills in name and time for
 * each entry it takes.
 */
#include "platform/windows/WindowsFileEnumerator.h"

#include "platform/windows/WindowsPath.h"

// Splits at the last separator of either kind: "C:\x\*.mvp" gives folder "C:\x\" and mask "*.mvp".
WindowsFileEnumerator::WindowsFileEnumerator(std::string pattern, int kind) : kind_(kind) {
    const std::size_t separator = pattern.find_last_of("\\/");
    if (separator == std::string::npos) {
        folder_.assign(1, '.'); // not = ".", which trips GCC 12's false -Wrestrict warning
        mask_ = pattern;
    } else {
        folder_ = pattern.substr(0, separator + 1); // keeps "C:\" a root
        mask_ = pattern.substr(separator + 1);
    }
}

WindowsFileEnumerator::~WindowsFileEnumerator() {
    if (search_ != INVALID_HANDLE_VALUE) FindClose(search_);
}

std::int64_t WindowsFileEnumerator::unixSeconds(std::uint64_t fileTime) noexcept {
    // 11644473600 is the number of seconds from 1601 to 1970: a fileTime of 116444736000000000
    // gives 11644473600 - 11644473600 = 0.
    return static_cast<std::int64_t>(fileTime / 10000000u) - 11644473600LL;
}

bool WindowsFileEnumerator::accept(const WIN32_FIND_DATAW& found) {
    const bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Directories are taken only for kDirectories and files only for every other kind.
    if ((kind_ == kDirectories) != isDirectory) return false;
    std::string name = WindowsPath::fromSystem(found.cFileName);
    if (!matches(mask_, name)) return false;
    // name_ changes only on a match, so name() keeps the last entry taken.
    name_ = std::move(name);
    const std::uint64_t time = (static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                               found.ftLastWriteTime.dwLowDateTime;
    modificationTime_ = unixSeconds(time);
    return true;
}

bool WindowsFileEnumerator::next() {
    WIN32_FIND_DATAW found{};
    if (!started_) {
        started_ = true;
        // A pattern ending in a separator leaves the mask empty, and an empty mask matches
        // nothing.
        if (mask_.empty()) return false;
        std::string folder = folder_;
        // Only the "." folder lacks a trailing separator, giving ".\*".
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        search_ = FindFirstFileExW(WindowsPath::forSystem(folder + "*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
        if (search_ == INVALID_HANDLE_VALUE) return false;
        if (accept(found)) return true;
    }
    if (search_ == INVALID_HANDLE_VALUE) return false;
    while (FindNextFileW(search_, &found))
        if (accept(found)) return true;
    // Closed and marked invalid, so further next() calls return false and the destructor does not
    // close it twice.
    FindClose(search_);
    search_ = INVALID_HANDLE_VALUE;
    return false;
}
