#pragma once
// The MIDI controller map on disk: "MidiControllerMap.mvm" in the user's application-data folder,
// below "Morvek" and the product's display name ("Vireo 2"), in ControllerMapping's 520-byte layout.
//
// Loading reads at most the 520 bytes of the layout, so a file of any size costs the same; a missing
// file, one shorter than 520 bytes or one whose magic is not "MVCM" changes nothing and reports failure.
// Saving writes the whole file atomically (Platform::updateFile), creating the folders.
//
// Threads: main.

#include <string>

class ControllerMapping;

class MidiControllerMapFile final {
public:
    MidiControllerMapFile() = delete;

    static constexpr const char* kFileName = "MidiControllerMap.mvm";

    // The user map of a product: application data, "Morvek", display name, file name. Without an
    // application-data folder the program-files folder is the base.
    static std::string userMapPath(const std::string& displayName);

    // Reads the file over the mapping; false (mapping unchanged) when it cannot be opened or is not a
    // complete map. A successful load leaves the mapping unmodified.
    static bool load(ControllerMapping& mapping, const std::string& path);
    // Writes magic, version 1 and the 128 entries; false when the file could not be written (the old file
    // then stays). A successful save leaves the mapping unmodified.
    static bool save(ControllerMapping& mapping, const std::string& path);
    // Clears every entry, then reads the embedded map named "MidiControllerMap.mvm" when the library
    // carries one (this product carries none, so its default mapping is empty). Returns true.
    static bool loadDefault(ControllerMapping& mapping);
};
