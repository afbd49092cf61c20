#pragma once
// The factory content container: a tree of folders and zlib-compressed files in one block of bytes
// (little-endian integers).
//
//   0   8   tag "FS/ISB/3"
//   8   4   count of the bytes that follow offset 28
//   12  41  reserved (a reader skips them)
//   53      the top-level record list
//
// A record list is a sequence of 76-byte heads, each followed by its body:
//   0   1   name length n (0 ends the list)
//   1   67  the name in its first n bytes (the rest is padding)
//   68  4   size: byte count of the body
//   72  4   kind: -1 for a folder, otherwise the uncompressed size of a file
// A file's body is a zlib stream that inflates to exactly `kind` bytes. A folder's body is a nested
// record list closed by its own end head (n 0, size 0, kind -1); its size counts the nested heads,
// bodies and end head.
//
// This file depends on the standard library and zlib only, so the build-time packer
// (tools/vireo-factorypack) compiles it too.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace FactoryContainer {

inline constexpr const char* kTag = "FS/ISB/3";
inline constexpr std::size_t kHeaderSize = 53;
inline constexpr std::size_t kHeadSize = 76;
inline constexpr std::size_t kMaxNameLength = 67;
inline constexpr int32_t kFolderKind = -1;
// A file larger than this is refused when reading (the factory presets are a few kilobytes).
inline constexpr int32_t kMaxFileSize = 64 * 1024 * 1024;

// One node of the tree to pack: a folder (with children) or a file (with contents).
struct Node {
    std::string name;
    bool folder = false;
    std::vector<uint8_t> contents;
    std::vector<Node> children;

    static Node file(std::string name, std::vector<uint8_t> contents);
    static Node directory(std::string name, std::vector<Node> children = {});
};

// Packs the top-level nodes into a container (files compressed at the best level). False with a
// message when a name is empty, longer than 67 bytes, or a file is too large. Thread: any.
bool build(const std::vector<Node>& top, std::vector<uint8_t>& out, std::string* error = nullptr);

// What a reader meets while walking a container, depth first, in container order.
class Visitor {
public:
    virtual ~Visitor() = default;
    // A folder starts; false skips its body.
    virtual bool beginFolder(const std::string& name, int depth) = 0;
    virtual void endFolder(const std::string& name, int depth) = 0;
    // A file with its inflated contents; false stops the walk.
    virtual bool file(const std::string& name, std::vector<uint8_t>&& contents, int depth) = 0;
};

// Walks a container. False with a message when the tag is wrong, a head or body runs past the data or
// past its folder, a stream does not inflate to exactly its size, the nesting is deeper than 32, or
// the visitor stopped. What was visited before a failure stays visited. Thread: any.
bool walk(std::span<const uint8_t> container, Visitor& visitor, std::string* error = nullptr);

// Reads the whole tree into nodes (for tests and tools). Thread: any.
bool unpack(std::span<const uint8_t> container, std::vector<Node>& top, std::string* error = nullptr);

// The Adler-32 checksum of bytes (the obsolete-preset list keys files by it).
uint32_t adler32(std::span<const uint8_t> bytes) noexcept;

} // namespace FactoryContainer
