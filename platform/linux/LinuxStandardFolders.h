#pragma once
// The standard folders by the XDG base-directory and user-dirs conventions.

#include <string>

class LinuxStandardFolders final {
public:
    LinuxStandardFolders() = delete;

    // The user's home: $HOME when absolute, else the password database's entry, else empty. Thread: any.
    static std::string home();

    // $XDG_DATA_HOME when absolute, else home + "/.local/share"; without a home the program-files folder.
    // Thread: any.
    static std::string applicationData();

    // XDG_DOCUMENTS_DIR from the user-dirs file ($XDG_CONFIG_HOME or ~/.config, "user-dirs.dirs"), else
    // the same variable from the environment, else home + "/Documents"; without a home "/tmp".
    // Thread: any.
    static std::string documents();

    // Where programs are installed system-wide. Thread: any.
    static std::string programFiles();

    // Removes trailing separators, keeping a lone "/". Thread: any.
    static std::string withoutTrailingSeparator(std::string path);
};
