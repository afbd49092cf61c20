#pragma once
// Test helpers for code that reads and writes per-user files: a fresh folder under the system's temporary
// folder (removed afterwards) and environment overrides restored when the scope ends, so that a test can
// point $XDG_CONFIG_HOME and $XDG_DATA_HOME at the folder instead of the real home.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vireo_test {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vireo-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

class EnvironmentOverride {
public:
    EnvironmentOverride() = default;
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    // value null unsets the variable.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A scratch home: $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_DOCUMENTS_DIR inside a fresh folder.
class ScratchHome {
public:
    ScratchHome() {
        config_ = folder_ / "config";
        data_ = folder_ / "data";
        documents_ = folder_ / "documents";
        env_.set("XDG_CONFIG_HOME", config_.c_str());
        env_.set("XDG_DATA_HOME", data_.c_str());
        env_.set("XDG_DOCUMENTS_DIR", documents_.c_str());
    }
    const std::string& config() const { return config_; }
    const std::string& data() const { return data_; }
    const std::string& documents() const { return documents_; }
    const ScratchFolder& folder() const { return folder_; }

private:
    ScratchFolder folder_;
    EnvironmentOverride env_;
    std::string config_, data_, documents_;
};

} // namespace vireo_test
