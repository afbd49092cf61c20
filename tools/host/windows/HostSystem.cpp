/*
 * Loads plug-in libraries and reads the command line on Windows, converting between UTF-8 strings
 * and the wide strings the system calls take. openLibrary, findSymbol and closeLibrary pass the
 * module handle around as an opaque pointer, and the last two accept the null that a failed load
 * returns. arguments rebuilds the argument list from the wide command line, so arguments outside
 * ASCII reach the caller as UTF-8.
 */
#include "tools/host/HostSystem.h"

#include "base/Utf8.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

void* HostSystem::openLibrary(const std::string& path, std::string& error) {
    // Slashes become backslashes so the altered search order below can take the library's folder
    // from the path.
    std::wstring wide = utf8ToWide(path);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // The library's own folder is searched for its dependencies (as hosts load plug-ins); no error boxes.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The code is read before SetErrorMode runs, so restoring the old mode cannot replace it.
    const DWORD code = library ? 0 : GetLastError();
    SetErrorMode(oldMode);
    if (!library) {
        wchar_t* message = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
        error = message ? wideToUtf8(message) : std::string();
        if (message) LocalFree(message);
        // The system text ends in a line break. Trimming it lets a message with code 126 read as
        // the text, a space, then "(error 126)", and just "(error 126)" when no text is found.
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' '))
            error.pop_back();
        error += (error.empty() ? "" : " ") + std::string("(error ") + std::to_string(code) + ")";
    }
    return library;
}

void* HostSystem::findSymbol(void* library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

void HostSystem::closeLibrary(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::vector<std::string> HostSystem::arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the wide command line cannot be parsed, the narrow argv is used instead, still without
    // the program name.
    if (!wide) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    std::vector<std::string> args;
    // Starting at 1 skips the program name, the same as the fallback.
    for (int i = 1; i < count; ++i)
        args.push_back(wideToUtf8(wide[i]));
    LocalFree(wide);
    return args;
}
