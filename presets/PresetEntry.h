#pragma once
// One preset file of the library: where it is, what it is called, its place in the program list and
// the descriptive information (author, description, tags) that the file itself carries.

#include <cstdint>
#include <string>
#include <vector>

class PresetEntry {
public:
    PresetEntry() = default;
    // An entry for a file that is about to be loaded or saved: name from the path, modification time 0.
    static PresetEntry fromPath(const std::string& path);

    // Reads author, description and tags from the file: a text preset's "Preset" section (keys
    // "Author", "Description", "Tags"), or a binary preset's custom settings block ("AUTHOR",
    // "DESCRIPTION", "TAGS"). A binary preset without that block gives empty fields and true. False
    // (fields left empty) when the file cannot be opened or read, or a text preset does not start with
    // a "Preset" section. Thread: any (touches nothing but this entry).
    bool readInformation();

    // A tag text split at every ","; pieces are not trimmed, empty pieces count; "" gives no tags.
    static std::vector<std::string> splitTags(const std::string& text);
    // The file name without folder and extension ("/" and the platform separator both end a folder).
    static std::string nameFromPath(const std::string& path);

    std::string author;
    std::string description;
    std::string path;             // full path of the file (UTF-8)
    int64_t modificationTime = 0; // last write, seconds since 1970-01-01 UTC; 0 when built from a path
    std::string name;
    std::string programLabel; // "(" bank "/" program ") " name, once numbered
    int32_t bank = -1;
    int32_t program = -1;
    std::vector<std::string> tags;
};
