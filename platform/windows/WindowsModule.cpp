/*
 * Finds the module that holds this code from an address inside it, then reads that module's file
 * path and the product version text from its version resource.
 */
#include "platform/windows/WindowsModule.h"

#include "base/Utf8.h"

#include <vector>

namespace {
// An address inside this module.
void moduleAnchor() {}
} // namespace

HMODULE WindowsModule::handle() noexcept {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&moduleAnchor), &module))
        return GetModuleHandleW(nullptr);
    return module;
}

std::string WindowsModule::path() {
    // GetModuleFileNameW truncates silently when the buffer is too small: grow until it fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // A return of length equal to the buffer size means the path was truncated; it never
        // counts the terminator.
        const DWORD length = GetModuleFileNameW(handle(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return wideToUtf8(std::wstring_view(buffer.data(), length));
        // Sizes double 260, 520, ... 33280; once the buffer reaches 32768 characters, a path that
        // still does not fit gives an empty result.
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string WindowsModule::productVersion(HMODULE module) {
    // Read the resource in place (no file access): VerQueryValueW works on a copy of the block.
    HRSRC found =
        FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16 /*RT_VERSION*/));
    if (!found) return {};
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data || size == 0) return {};
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                    static_cast<const unsigned char*>(data) + size);
    struct Translation {
        WORD language, codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation))
        return {};
    wchar_t query[64];
    // Each value is printed as four hex digits: language 0x1234 with code page 0x00ab gives the
    // key "123400ab".
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[0].language,
             translations[0].codePage);
    wchar_t* text = nullptr;
    if (!VerQueryValueW(copy.data(), query, reinterpret_cast<void**>(&text), &length) || !text || length == 0)
        return {};
    std::wstring_view value(text, length);
    // The length reported may include the terminating null, which is removed before conversion.
    while (!value.empty() && value.back() == L'\0')
        value.remove_suffix(1);
    return wideToUtf8(value);
}
