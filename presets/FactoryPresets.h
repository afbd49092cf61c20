#pragma once
// Installing the factory content: the embedded container (resource "WindowsSetupDocs") holds the
// folders "ApplicationData" and "FactoryPresets"; installation writes them into the application-data
// folder and the preset root. Names that would leave the target folder ("." or "..", separators, drive
// letters, control characters) are refused and make the installation fail; everything else that could
// be written stays written.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace FactoryPresets {

inline constexpr const char* kResourceName = "WindowsSetupDocs";
inline constexpr const char* kApplicationDataFolder = "ApplicationData";
inline constexpr const char* kPresetsFolder = "FactoryPresets";
inline constexpr const char* kRestoreFailedMessage =
    "Error: Unable to restore all factory presets.\n\nPlease make sure that your current preset folder "
    "path is valid and that your preset folder is not read-only.";

// A factory preset of an earlier release that a new release removes when the user left it unchanged:
// its path relative to the preset root ("/" separators) and the Adler-32 checksum of its content.
struct ObsoletePreset {
    const char* relativePath;
    uint32_t adler32;
};
// This release's list (empty).
std::span<const ObsoletePreset> obsoletePresets() noexcept;

// Extracts the top-level folder `name` (ignoring ASCII case) of container into target (created with
// its parents). Without overwrite an existing file stays untouched and counts as written. False when
// the container is broken, has no such folder, a name is refused, or anything could not be written;
// error (when given) gets the first reason. Thread: main.
bool extractFolder(std::span<const uint8_t> container, const std::string& name, const std::string& target,
                   bool overwrite, std::string* error = nullptr);

// Deletes every file of list below root whose content still has its checksum; returns how many.
// Thread: main.
int removeObsolete(const std::string& root, std::span<const ObsoletePreset> list);

// The embedded container; false when the library carries none. Thread: any.
bool embeddedContainer(std::vector<uint8_t>& out);

// Whether name may be created inside a folder: not empty, not "." or "..", no "/", "\" or ":", no
// control characters. Thread: any.
bool safeName(const std::string& name) noexcept;

} // namespace FactoryPresets
