#pragma once
// The standard folders from the shell's known folders, with fallbacks when the system cannot tell.

#include <string>

class WindowsStandardFolders final {
public:
    WindowsStandardFolders() = delete;

    // The roaming application-data folder; the program-files folder when the system cannot tell.
    // Thread: any.
    static std::string applicationData();

    // The user's documents folder; "C:\My Documents" when the system cannot tell. Thread: any.
    static std::string documents();

    // "ProgramFilesDir" of HKLM\Software\Microsoft\Windows\CurrentVersion when it is a text, otherwise
    // "C:\Program Files". Thread: any.
    static std::string programFiles();

    // Removes trailing separators, keeping a root ("C:\", "\"). Thread: any.
    static std::string withoutTrailingSeparator(std::string path);
};
