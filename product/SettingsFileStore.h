#pragma once
// The settings store as a per-user text file, where there is no registry: the same keys, value names,
// kinds and defaults, one section per key ("[Software/Morvek/Vireo/2.0]", levels separated by "/"), in
// the sectioned text form of the text presets (presets/SectionTextReader). A value carries its kind as
// a prefix, so that a value of another kind than asked for counts as absent, as it does in a registry:
//
//     [Software/Morvek/Vireo/2.0]
//     InterfaceLayout=int:1
//     PresetFolder="text:/home/me/Documents/Morvek/Presets/Vireo 2/"
//     SomeBlob=bytes:00ff10
//
// Every change is a read-modify-write of the whole file through Platform::updateFile (exclusive lock,
// temporary file, rename), so a crash never leaves it half-written and values of other keys, other
// products and other processes stay as they are. Entries this program cannot decode are kept verbatim.
//
// Failure handling: a missing, unreadable, oversized or malformed file reads as empty (every setting keeps
// its default). A malformed or oversized file is moved aside to "<file>.corrupt" by the next write, which
// then starts a new file, so its contents are never lost. A file that cannot be written leaves everything
// as it was and the write reports failure.

#include "framework/SettingsStore.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsFileStore : public SettingsStore {
public:
    // Larger files are not read (a settings file is a few kilobytes).
    static constexpr std::size_t kMaxFileBytes = 1u << 20;

    // path: the settings file, UTF-8. Thread: main.
    explicit SettingsFileStore(std::string path);

    // Platform::settingsFolder() + "/Morvek/Settings.ini"; empty when the system has no settings folder.
    static std::string defaultPath();
    // The section of a key: its levels separated by "/" ("Software/Morvek/Vireo/2.0").
    static std::string sectionName(std::string_view key);

    const std::string& path() const noexcept { return path_; }

    bool readKey(std::string_view key, Values& values) override;
    bool writeKey(std::string_view key, const Values& values) override;

    // The text form of one value ("int:1", "text:...", "bytes:00ff") and back; false for text that is
    // none of the three kinds.
    static std::string encode(const Value& value);
    static bool decode(std::string_view text, Value& value);

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries; // name, encoded value
    };
    using Document = std::vector<Section>;

    // False when the text is not in the sectioned form.
    static bool parse(const std::string& text, Document& document);
    static std::string format(const Document& document);

    std::string path_;
};
