#pragma once
// Helpers of the Windows platform tests: a scratch folder with a non-ASCII name under the temporary
// folder, and wide-path file helpers.

#include "base/Utf8.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

namespace wintest {

// A fresh folder "<temp>\<name>-<pid>-<n>" (UTF-8 name), removed afterwards.
class Folder {
public:
    explicit Folder(const std::string& name = "J\xC3\xB6rg") {
        static int count = 0;
        path_ =
            std::filesystem::temp_directory_path() /
            pathFromUtf8(name + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as UTF-8 with "\" separators, plus "\" + name when given.
    std::string utf8(const std::string& name = {}) const {
        return utf8FromPath(path_) + (name.empty() ? "" : "\\" + name);
    }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace wintest
