/*
 * Holds the run-time resource map: one process-wide map, created on first use and reached only
 * under its mutex. Its keys compare ignoring ASCII case, so add, remove and find match names as
 * ResourceNames::equal does, and they search with a string_view directly.
 */
#include "base/Resources.h"

#include <map>
#include <mutex>

namespace {

char lowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Orders by lowered bytes compared as unsigned, so bytes above 0x7F sort after ASCII; when one
// name is a prefix of the other the shorter sorts first, as "icon" before "ICON.png".
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char x = lowerAscii(a[i]);
            const char y = lowerAscii(b[i]);
            if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        return a.size() < b.size();
    }
};

struct RuntimeMap {
    std::mutex mutex;
    std::map<std::string, std::vector<std::uint8_t>, CaseInsensitiveLess> blocks;
};

RuntimeMap& runtimeMap() {
    static RuntimeMap map;
    return map;
}

} // namespace

bool ResourceNames::equal(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

void ResourceRegistry::add(std::string name, std::vector<std::uint8_t> bytes) {
    RuntimeMap& map = runtimeMap();
    std::lock_guard<std::mutex> guard(map.mutex);
    // Replacing in place keeps the key's first spelling: adding "LOGO" after "logo" changes the
    // bytes, not the key.
    auto it = map.blocks.find(std::string_view(name));
    if (it != map.blocks.end())
        it->second = std::move(bytes);
    else
        map.blocks.emplace(std::move(name), std::move(bytes));
}

bool ResourceRegistry::remove(std::string_view name) {
    RuntimeMap& map = runtimeMap();
    std::lock_guard<std::mutex> guard(map.mutex);
    auto it = map.blocks.find(name);
    if (it == map.blocks.end()) return false;
    map.blocks.erase(it);
    return true;
}

bool ResourceRegistry::find(std::string_view name, std::vector<std::uint8_t>& out) {
    RuntimeMap& map = runtimeMap();
    std::lock_guard<std::mutex> guard(map.mutex);
    auto it = map.blocks.find(name);
    if (it == map.blocks.end()) return false;
    // Copied under the lock, so a later add or remove cannot change what the caller holds.
    out = it->second;
    return true;
}
