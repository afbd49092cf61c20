#pragma once
// Settings in the registry: one key per settings object below a root (the current user's hive), named
// by a UTF-8 path with "\" between levels. Integers are REG_DWORD values, texts REG_SZ (UTF-16),
// byte arrays REG_BINARY. A value of any other type, or a DWORD of the wrong size, is left out on reading,
// so callers see it as absent and keep their default.
//
// Writing is all or nothing for the values given: the previous state of every value is taken before it
// is set, and when a later value cannot be written the earlier ones are put back.

#include "base/Platform.h"

#include <string_view>
#include <vector>

#include <windows.h>

class WindowsRegistry {
public:
    using Value = Platform::StoredValue;

    // A store below root (HKEY_CURRENT_USER for the program; tests pass a key of their own). The root
    // handle must stay open while the store is used. Thread: main.
    explicit WindowsRegistry(HKEY root = HKEY_CURRENT_USER) noexcept : root_(root) {}

    // See Platform::readSystemSettings. Thread: main.
    bool read(std::string_view key, std::vector<Value>& values) const;
    // See Platform::writeSystemSettings. Thread: main.
    bool write(std::string_view key, const std::vector<Value>& values) const;

private:
    HKEY root_;
};
