// Named resources, the same on every system: the run-time map first, then the blocks compiled into the
// library as generated C++ tables (cmake/EmbedResources.cmake), which serve on Windows as well as on Linux.

#include "base/Platform.h"

#include <span>
#include <sstream>

namespace {

// The compiled-in block under name (ignoring ASCII case); found = false when absent.
std::span<const std::uint8_t> embeddedBlock(std::string_view name, bool& found) noexcept {
    std::size_t count = 0;
    const EmbeddedResource* table = embeddedResources(count);
    for (std::size_t i = 0; table && i < count; ++i) {
        if (ResourceNames::equal(table[i].name, name)) {
            found = true;
            return {table[i].data, table[i].size};
        }
    }
    found = false;
    return {};
}

} // namespace

bool Platform::findResource(std::string_view name, std::vector<std::uint8_t>& out) {
    if (ResourceRegistry::find(name, out)) return true;
    bool found = false;
    const std::span<const std::uint8_t> bytes = embeddedBlock(name, found);
    if (!found) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

std::unique_ptr<std::istream> Platform::openResource(std::string_view name) {
    std::vector<std::uint8_t> bytes;
    if (!findResource(name, bytes)) throw EResource();
    auto stream = std::make_unique<std::istringstream>(std::ios::in | std::ios::binary);
    stream->str(std::string(bytes.begin(), bytes.end()));
    return stream;
}

void Platform::registerResource(std::string name, std::vector<std::uint8_t> bytes) {
    ResourceRegistry::add(std::move(name), std::move(bytes));
}
