#pragma once
// The library that holds this code (the plug-in DLL, or the program when linked into it): its module
// handle, its file path and the product version of its version resource.

#include <string>

#include <windows.h>

class WindowsModule final {
public:
    WindowsModule() = delete;

    // The handle of the module holding this code (GetModuleHandleExW from an address inside it, without
    // taking a reference). Thread: any.
    static HMODULE handle() noexcept;

    // The module's file path, UTF-8; paths longer than MAX_PATH are returned whole. Empty on failure.
    // Thread: any.
    static std::string path();

    // The "ProductVersion" text of the module's version resource (the first language listed), UTF-8;
    // empty when the module has none. Thread: any.
    static std::string productVersion(HMODULE module);
};
