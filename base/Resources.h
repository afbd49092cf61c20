#pragma once
// Named resources: byte blocks found by name, ignoring ASCII case. Two sources are searched, in order:
// the run-time map (filled by registerResource, for instance by tests or by code that generates data
// at start-up) and the table of blocks compiled into the library (see cmake/EmbedResources.cmake).

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A missing resource. Raised only by Platform::openResource, which image and preset loaders catch and
// report as a load failure; the non-throwing lookups below return empty results instead.
class EResource : public std::runtime_error {
public:
    EResource() : std::runtime_error("Resource not found") {}
};

// One entry of the compiled-in table. The table is generated at build time; every entry has a
// null-terminated name and size bytes of data (data is never null, even for an empty block).
struct EmbeddedResource {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// The compiled-in table, defined by the generated resource library that the platform library links
// (vireo_embed_resources); only the platform layer calls it (Platform::findResource). Sets count to the
// number of entries. Thread: any.
const EmbeddedResource* embeddedResources(std::size_t& count) noexcept;

namespace ResourceNames {
// True when a and b are equal ignoring ASCII case. Thread: any.
bool equal(std::string_view a, std::string_view b) noexcept;
} // namespace ResourceNames

// The library-wide run-time resource map. Filled before it is read (registration is not meant to race
// with lookups), but guarded anyway so misuse cannot corrupt it.
class ResourceRegistry {
public:
    // Adds or replaces the block under name (compared ignoring case). Thread: main.
    static void add(std::string name, std::vector<std::uint8_t> bytes);

    // Removes the block registered under name; true when there was one. Thread: main.
    static bool remove(std::string_view name);

    // A copy of the block registered under name, or false. Thread: any.
    static bool find(std::string_view name, std::vector<std::uint8_t>& out);
};
