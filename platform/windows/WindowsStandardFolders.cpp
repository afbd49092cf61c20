/*
 * Looks up shell known folders and the program-files folder, converts them to UTF-8 with trailing
 * separators trimmed, and falls back to fixed paths when the system gives nothing. applicationData
 * falls back to programFiles, which in turn falls back to a literal path.
 */
#include "platform/windows/WindowsStandardFolders.h"

#include "platform/windows/WindowsPath.h"

#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

namespace {

// Returns the empty text on failure, which the callers treat as unknown.
std::string knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        result = WindowsPath::fromSystem(path);
    CoTaskMemFree(path); // also when the call failed: it may still have allocated
    return WindowsStandardFolders::withoutTrailingSeparator(std::move(result));
}

} // namespace

std::string WindowsStandardFolders::withoutTrailingSeparator(std::string path) {
    // "C:\Data\\" becomes "C:\Data" and "C:\\" becomes "C:\". A drive root of three characters
    // stops the loop, and so does a single character such as "\".
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
           !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

std::string WindowsStandardFolders::applicationData() {
    std::string folder = knownFolder(FOLDERID_RoamingAppData);
    return folder.empty() ? programFiles() : folder;
}

std::string WindowsStandardFolders::documents() {
    std::string folder = knownFolder(FOLDERID_Documents);
    return folder.empty() ? std::string("C:\\My Documents") : folder;
}

std::string WindowsStandardFolders::programFiles() {
    wchar_t value[MAX_PATH * 2] = {};
    // The size is in bytes. One character is held back, and the zero-filled array supplies the
    // terminator.
    DWORD size = sizeof(value) - sizeof(wchar_t); // keeps a terminator even for an unterminated value
    DWORD type = 0;
    HKEY key = nullptr;
    std::string result;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        if (RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(value),
                             &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            result = withoutTrailingSeparator(WindowsPath::fromSystem(value));
        RegCloseKey(key);
    }
    return result.empty() ? std::string("C:\\Program Files") : result;
}
