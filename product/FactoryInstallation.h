#pragma once
// When the factory presets go into the preset folder: on the first start of a release (the "CurrentVersion"
// setting differs from the running version, or is absent) and whenever the preset folder is empty. The
// same rules serve the first instance of the library and a host's preset indexer that crawls the folder
// before any instance exists, so whichever comes first installs and the other finds the files in place.
// A release never writes over a file that exists (only beta builds refresh them); each file is written
// whole (AtomicFile).

#include <string>

class PresetLibrary;
class SettingsStore;

class FactoryInstallation {
public:
    static constexpr const char* kCurrentVersionKey = "CurrentVersion";

    // The first-start rule on a library whose root is scanned: when the version recorded under productKey
    // differs from runningVersion, removes the unchanged obsolete factory presets and installs the
    // factory content, then records runningVersion (an unwritable store installs again next time,
    // never over a file); otherwise installs only when the root holds nothing. store may be null (no
    // record: every start counts as a first one). Returns whether an installation ran. Thread: main.
    static bool atStart(PresetLibrary& library, SettingsStore* store, const std::string& productKey,
                        const std::string& runningVersion, bool overwrite);

    // The same for a preset indexer, outside any instance: a library on presetFolder and the product's
    // application-data folder (from its display name), this module's version and beta state. A folder
    // that cannot be created or written installs nothing and changes nothing else; an empty or relative
    // folder is refused. Returns whether an
    // installation ran. Thread: main.
    static bool beforeIndexing(const std::string& presetFolder, SettingsStore* store,
                               const std::string& productKey, const std::string& displayName);
};
