/*
 * Loads shared libraries through dlopen, looks up symbols and closes libraries, with lookup and
 * close accepting a null handle, and drops the program name from the command line.
 */
#include "tools/host/HostSystem.h"

#include <dlfcn.h>

void* HostSystem::openLibrary(const std::string& path, std::string& error) {
    // As a DAW does: resolve everything now, keep the module's symbols to itself.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        // dlerror can return null, so a fixed message keeps the error text from being empty.
        error = why ? why : "unknown error";
    }
    return library;
}

void* HostSystem::findSymbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void HostSystem::closeLibrary(void* library) {
    if (library) dlclose(library);
}

std::vector<std::string> HostSystem::arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}
