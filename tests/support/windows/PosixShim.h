#pragma once
// POSIX calls that the tests use for scratch folders and environment overrides, on the Windows C runtime
// (which has _mkdir and _putenv_s instead), and the math constants of <cmath>. Included ahead of every test source of the Windows
// build; the names are those of POSIX so the tests read the same on both systems.

// M_PI and friends, which the Windows headers only define on request.
#define _USE_MATH_DEFINES 1

#ifdef __cplusplus
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <process.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

// Replaces the trailing "XXXXXX" of pattern and creates that folder; pattern on success, null otherwise.
inline char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long long seed =
        GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull + static_cast<unsigned>(attempt);
        unsigned long long bits = seed >> 16;
        for (std::size_t i = length - 6; i < length; ++i, bits /= 36)
            pattern[i] = digits[bits % 36];
        if (_mkdir(pattern) == 0) return pattern;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
    return _putenv_s(name, "") == 0 ? 0 : -1;
}
#endif
