#pragma once
// File names between the program's UTF-8 texts and the system's UTF-16 calls (CreateFileW, FindFirstFileW
// ...). Either separator is accepted; absolute paths too long for the classic MAX_PATH limit get the
// "\\?\" prefix, under which the system takes them whole.

#include <string>
#include <string_view>

class WindowsPath final {
public:
    WindowsPath() = delete;

    // The wide path for a system call: "/" becomes "\", and an absolute path of MAX_PATH characters or
    // more is given the long-path prefix ("\\?\C:\..." or "\\?\UNC\server\..."). Thread: any.
    static std::wstring forSystem(std::string_view utf8);

    // A wide path from the system as UTF-8, without a long-path prefix. Thread: any.
    static std::string fromSystem(std::wstring_view wide);
};
