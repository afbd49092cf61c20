/*
 * Stores settings values as registry values below a root key handle. read opens the key, walks its
 * values by index, fetches each one with queryRaw and keeps those that decode accepts. write
 * creates the key when needed and, for each value, records its current state with queryRaw before
 * setting the encoded form with setRaw. When any step fails, write puts the recorded states back
 * in reverse order. Key carries an open handle and Raw carries a value's type and bytes between
 * these helpers. Platform's system-settings calls each build a store on the default root.
 */
#include "platform/windows/WindowsRegistry.h"

#include "base/Utf8.h"

#include <cstring>
#include <optional>

namespace {

// Closes a key when the scope ends.
class Key {
public:
    Key() = default;
    // Only a handle that was actually opened is closed; copying is deleted so each handle is
    // closed exactly once.
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Gives the open and create calls the address to fill in.
    HKEY* out() noexcept { return &key_; }
    HKEY get() const noexcept { return key_; }

private:
    HKEY key_ = nullptr;
};

// Converts to UTF-16 and turns every '/' into '\', so "a/b" becomes "a\b"; existing backslashes
// pass through unchanged.
std::wstring keyPath(std::string_view key) {
    std::wstring wide = utf8ToWide(key);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

// The raw state of one value: its type and bytes, or nothing when absent.
struct Raw {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The first call passes no buffer and only learns the type and size. A missing value gives nullopt
// with failed false, which means absent. Any other error gives nullopt with failed true. The loop
// makes at most six sized queries (attempt 0 to 5) before giving up.
std::optional<Raw> queryRaw(HKEY key, const std::wstring& name, bool& failed) {
    failed = false;
    Raw raw;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    // The value may grow between the two calls: try again with the new size.
    for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
        raw.data.resize(size);
        status = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, raw.data.data(), &size);
        if (status == ERROR_SUCCESS) {
            // The second call may report fewer bytes than the first, so the buffer is trimmed to
            // what was actually returned.
            raw.data.resize(size);
            return raw;
        }
        if (attempt > 4) break;
    }
    failed = true;
    return std::nullopt;
}

// The value as one of the three kinds; false for any other type.
bool decode(const Raw& raw, std::string name, Platform::StoredValue& out) {
    // Starts from a fresh value so that no field of an earlier value survives in out.
    out = Platform::StoredValue();
    out.name = std::move(name);
    switch (raw.type) {
    case REG_DWORD:
        // A REG_DWORD whose byte count is not exactly 4 is rejected rather than read partly.
        if (raw.data.size() != sizeof(DWORD)) return false;
        out.kind = Platform::StoredValue::Kind::Integer;
        std::memcpy(&out.integer, raw.data.data(), sizeof(DWORD));
        return true;
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // Not always terminated, and an odd byte count leaves half a character: both are tolerated.
        std::wstring text(raw.data.size() / sizeof(wchar_t), L'\0');
        if (!text.empty()) std::memcpy(text.data(), raw.data.data(), text.size() * sizeof(wchar_t));
        // Cuts at the first NUL, which drops the terminator and anything after it; 7 bytes give 3
        // characters, and the odd byte is lost.
        const std::size_t end = text.find(L'\0');
        if (end != std::wstring::npos) text.resize(end);
        out.kind = Platform::StoredValue::Kind::Text;
        out.text = wideToUtf8(text);
        return true;
    }
    case REG_BINARY:
        out.kind = Platform::StoredValue::Kind::Bytes;
        // REG_BINARY is taken byte for byte, and an empty value is kept as empty bytes.
        out.bytes.assign(raw.data.begin(), raw.data.end());
        return true;
    default:
        // Any other type (for example REG_QWORD or REG_MULTI_SZ) is not decoded, so read leaves it
        // out.
        return false;
    }
}

// The inverse of decode: text is always written as REG_SZ with a terminator, so "ab" becomes 3
// wide characters, or 6 bytes.
Raw encode(const Platform::StoredValue& value) {
    Raw raw;
    switch (value.kind) {
    case Platform::StoredValue::Kind::Integer:
        raw.type = REG_DWORD;
        raw.data.resize(sizeof(DWORD));
        std::memcpy(raw.data.data(), &value.integer, sizeof(DWORD));
        break;
    case Platform::StoredValue::Kind::Text: {
        raw.type = REG_SZ;
        const std::wstring text = utf8ToWide(value.text);
        raw.data.resize((text.size() + 1) * sizeof(wchar_t)); // with the terminator
        std::memcpy(raw.data.data(), text.c_str(), raw.data.size());
        break;
    }
    case Platform::StoredValue::Kind::Bytes:
        raw.type = REG_BINARY;
        raw.data.assign(value.bytes.begin(), value.bytes.end());
        break;
    }
    return raw;
}

bool setRaw(HKEY key, const std::wstring& name, const Raw& raw) {
    // A size beyond a DWORD cannot be passed, and empty data is passed as a null pointer with size
    // 0.
    if (raw.data.size() > MAXDWORD) return false;
    return RegSetValueExW(key, name.c_str(), 0, raw.type, raw.data.empty() ? nullptr : raw.data.data(),
                          static_cast<DWORD>(raw.data.size())) == ERROR_SUCCESS;
}

} // namespace

// values is cleared first. If enumeration fails partway, false is returned with the values already
// collected still in it.
bool WindowsRegistry::read(std::string_view key, std::vector<Value>& values) const {
    values.clear();
    Key handle;
    if (RegOpenKeyExW(root_, keyPath(key).c_str(), 0, KEY_READ, handle.out()) != ERROR_SUCCESS) return false;
    DWORD count = 0, longestName = 0;
    if (RegQueryInfoKeyW(handle.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    // The reported longest name excludes the terminator, hence the extra room.
    std::vector<wchar_t> name(longestName + 2);
    for (DWORD index = 0;; ++index) {
        // In and out: the buffer capacity goes in, and the number of characters copied (without
        // the terminator) comes back.
        DWORD nameLength = static_cast<DWORD>(name.size());
        const LONG status =
            RegEnumValueW(handle.get(), index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_MORE_DATA) { // a longer name was added meanwhile
            // Growth goes 2 to 260, 776 and so on. Together with the loop's ++index, the --index
            // retries the same index; an unsigned wrap at 0 returns to 0.
            name.resize(name.size() * 2 + 256);
            --index;
            if (name.size() > 65536) return false;
            continue;
        }
        if (status != ERROR_SUCCESS) return false;
        const std::wstring valueName(name.data(), nameLength);
        bool failed = false;
        const std::optional<Raw> raw = queryRaw(handle.get(), valueName, failed);
        if (!raw) continue; // removed meanwhile, or unreadable: absent
        Value value;
        // Values of an undecodable type are dropped silently, so the caller's default applies.
        if (decode(*raw, wideToUtf8(valueName), value)) values.push_back(std::move(value));
    }
    return true;
}

// The key is created when missing, so even an empty list returns true and leaves the key in place.
bool WindowsRegistry::write(std::string_view key, const std::vector<Value>& values) const {
    Key handle;
    if (RegCreateKeyExW(root_, keyPath(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, handle.out(), nullptr) != ERROR_SUCCESS)
        return false;
    // What each value was before this write, to put back when a later value fails.
    std::vector<std::pair<std::wstring, std::optional<Raw>>> previous;
    previous.reserve(values.size());
    for (const Value& value : values) {
        const std::wstring name = utf8ToWide(value.name);
        bool failed = false;
        // before is nullopt when the value does not exist yet, and rollback then deletes it.
        std::optional<Raw> before = queryRaw(handle.get(), name, failed);
        // A failed query stops before this value is touched, so only earlier values are undone. If
        // a name appears twice, the reverse walk restores its first recorded state last, so the
        // original value wins. The results of the rollback calls are ignored.
        if (failed || !setRaw(handle.get(), name, encode(value))) {
            for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
                if (it->second)
                    setRaw(handle.get(), it->first, *it->second);
                else
                    RegDeleteValueW(handle.get(), it->first.c_str());
            }
            return false;
        }
        previous.emplace_back(name, std::move(before));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Platform

bool Platform::hasSystemSettings() {
    return true;
}

bool Platform::readSystemSettings(std::string_view key, std::vector<StoredValue>& values) {
    // Each call builds a fresh store on the default root.
    return WindowsRegistry().read(key, values);
}

bool Platform::writeSystemSettings(std::string_view key, const std::vector<StoredValue>& values) {
    return WindowsRegistry().write(key, values);
}
