#pragma once
// The few services of the headless host that differ between systems: loading a plug-in library and
// finding its entry symbol (dlopen on Linux, LoadLibraryW on Windows), and the command line as UTF-8
// texts. Implemented once per system in tools/host/linux and tools/host/windows.

#include <string>
#include <vector>

class HostSystem final {
public:
    HostSystem() = delete;

    // Loads the library at path (UTF-8), resolving its dependencies now and keeping its symbols to itself;
    // null with a reason in error on failure. Thread: main.
    static void* openLibrary(const std::string& path, std::string& error);

    // The address of the exported symbol name, or null. Thread: any.
    static void* findSymbol(void* library, const char* name);

    // Releases a library from openLibrary (null is ignored). Thread: main.
    static void closeLibrary(void* library);

    // The program's arguments without the program name, as UTF-8 texts (on Windows from the wide command
    // line, so names outside the system's code page survive). Thread: main.
    static std::vector<std::string> arguments(int argc, char** argv);
};
