#pragma once
// The few dynamic-loading calls the tests use, for the Windows build: dlopen takes a UTF-8 name and loads
// it with LoadLibraryExW, dlsym is GetProcAddress, dlclose FreeLibrary. The flags are accepted and ignored
// (Windows resolves everything at load and keeps a library's symbols to itself).

#include "tools/host/HostSystem.h"

#include <string>

#define RTLD_LAZY 0x1
#define RTLD_NOW 0x2
#define RTLD_LOCAL 0x0
#define RTLD_GLOBAL 0x100

namespace posix_shim {
inline std::string& lastLoadError() {
    static thread_local std::string error;
    return error;
}
} // namespace posix_shim

inline void* dlopen(const char* path, int) {
    std::string error;
    void* library = path ? HostSystem::openLibrary(path, error) : nullptr;
    posix_shim::lastLoadError() = library ? std::string() : (path ? error : std::string("no file name"));
    return library;
}

inline void* dlsym(void* library, const char* name) {
    return HostSystem::findSymbol(library, name);
}

inline int dlclose(void* library) {
    HostSystem::closeLibrary(library);
    return 0;
}

// The reason of the last failed dlopen on this thread, once; null when there is none.
inline const char* dlerror() {
    static thread_local std::string reported;
    reported = posix_shim::lastLoadError();
    posix_shim::lastLoadError().clear();
    return reported.empty() ? nullptr : reported.c_str();
}
