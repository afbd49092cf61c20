/*
 * Converts paths between UTF-8 and UTF-16, giving long absolute paths the "\\?\" prefix and
 * removing it again on the way back.
 */
#include "platform/windows/WindowsPath.h"

#include "base/Utf8.h"

#include <windows.h>

std::wstring WindowsPath::forSystem(std::string_view utf8) {
    std::wstring wide = utf8ToWide(utf8);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // Short paths and paths that already carry the prefix pass through unchanged.
    if (wide.size() < MAX_PATH || wide.starts_with(L"\\\\?\\")) return wide;
    // The prefix turns off the system's own normalisation, so "." and ".." must be resolved first.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // length of needed or more means the resolved path grew between the two calls.
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    // A network path "\\server\share\..." becomes "\\?\UNC\server\share\...".
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 2 && full[1] == L':') return L"\\\\?\\" + full;
    return wide;
}

std::string WindowsPath::fromSystem(std::wstring_view wide) {
    // Undoes the UNC form: the eight characters "\\?\UNC\" become "\\".
    if (wide.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + wideToUtf8(wide.substr(8));
    if (wide.starts_with(L"\\\\?\\")) return wideToUtf8(wide.substr(4));
    return wideToUtf8(wide);
}
