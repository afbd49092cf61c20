/*
 * Packs a tree of named folders and files into the container format and reads it back. build
 * writes the fixed header, then buildList recursively emits 76-byte heads and bodies; each
 * folder's size and the header count are patched in once their bytes are known. walk checks the
 * tag and hands the data to Walker, which descends recursively and bounds each nested list by its
 * folder's size. Walker passes folders and inflated files to a Visitor, and unpack plugs in
 * TreeBuilder to collect Nodes. Nesting deeper than 32 is refused both when packing and when
 * reading, and the error string keeps the first message.
 */
#include "presets/FactoryContainer.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace FactoryContainer {

namespace {

constexpr std::size_t kCountOffset = 8;
constexpr std::size_t kCountedFrom = 28;
constexpr int kMaxNesting = 32;
// The reserved header words after the count: values the loader never reads, kept for files made by
// other tools of the same family.
constexpr int32_t kReserved[] = {0x0ED54909, 0x55555555, 0x40E68601, 27, -100, 1, 1};

void putInt(std::vector<uint8_t>& out, int32_t v) {
    // Little-endian: the lowest byte goes first, and negative values are written through their
    // unsigned bit pattern.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void putIntAt(std::vector<uint8_t>& out, std::size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = static_cast<uint8_t>(u >> (8 * i));
}

// Reads four little-endian bytes; the caller must make sure all four lie inside the data.
int32_t getInt(const uint8_t* p) noexcept {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

bool fail(std::string* error, std::string message) {
    // A message is stored only into an empty string, so the first failure is the one reported. The
    // function returns false so that callers can return its result directly.
    if (error && error->empty()) *error = std::move(message);
    return false;
}

// Appends a head; returns the offset of its size field.
std::size_t putHead(std::vector<uint8_t>& out, const std::string& name, int32_t size, int32_t kind) {
    // The length byte, 67 zero-padded name bytes, size and kind make 1 + 67 + 4 + 4 = 76 bytes,
    // the head size. Callers check the name length first, because the length byte and the copy
    // assume at most 67 bytes.
    out.push_back(static_cast<uint8_t>(name.size()));
    const std::size_t at = out.size();
    out.resize(at + kMaxNameLength, 0);
    std::memcpy(out.data() + at, name.data(), name.size());
    const std::size_t sizeAt = out.size();
    putInt(out, size);
    putInt(out, kind);
    return sizeAt;
}

bool buildList(const std::vector<Node>& nodes, std::vector<uint8_t>& out, std::string* error, int depth) {
    if (depth > kMaxNesting) return fail(error, "folders nested too deeply");
    for (const Node& node : nodes) {
        if (node.name.empty() || node.name.size() > kMaxNameLength)
            return fail(error, "name empty or longer than 67 bytes: '" + node.name + "'");
        if (node.folder) {
            // The size is written as 0 now and patched once the body is known. Example: an empty
            // folder's body is only its end head, so its size becomes 76.
            const std::size_t sizeAt = putHead(out, node.name, 0, kFolderKind);
            const std::size_t bodyStart = out.size();
            if (!buildList(node.children, out, error, depth + 1)) return false;
            // The end head closes the nested list and is counted in the folder's size.
            putHead(out, {}, 0, kFolderKind);
            const std::size_t bodySize = out.size() - bodyStart;
            if (bodySize > std::size_t(std::numeric_limits<int32_t>::max()))
                return fail(error, "folder too large: '" + node.name + "'");
            putIntAt(out, sizeAt, static_cast<int32_t>(bodySize));
        } else {
            // The size limit also keeps the uncompressed size, which is stored as kind, within
            // int32.
            if (node.contents.size() > std::size_t(kMaxFileSize))
                return fail(error, "file too large: '" + node.name + "'");
            // compressBound gives a buffer large enough for any input. compress2 then lowers
            // packedSize to the bytes actually used, and only those bytes are appended.
            uLongf packedSize = compressBound(static_cast<uLong>(node.contents.size()));
            std::vector<uint8_t> packed(packedSize);
            if (compress2(packed.data(), &packedSize, node.contents.data(),
                          static_cast<uLong>(node.contents.size()), Z_BEST_COMPRESSION) != Z_OK)
                return fail(error, "cannot compress '" + node.name + "'");
            putHead(out, node.name, static_cast<int32_t>(packedSize),
                    static_cast<int32_t>(node.contents.size()));
            out.insert(out.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedSize));
        }
    }
    return true;
}

bool inflateExactly(const uint8_t* data, std::size_t size, std::size_t expected, std::vector<uint8_t>& out) {
    // The whole output buffer is supplied at once, so one inflate call with Z_FINISH must both end
    // the stream and fill exactly the expected bytes. A stream that is too short, too long or
    // damaged fails.
    out.assign(expected, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(expected);
    const int status = inflate(&z, Z_FINISH);
    const bool exact = status == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    return exact;
}

class Walker {
public:
    Walker(std::span<const uint8_t> data, Visitor& visitor, std::string* error)
        : data_(data), visitor_(visitor), error_(error) {}

    // Walks the list in [pos, end); a nested list must end with its end head inside that range.
    bool list(std::size_t pos, std::size_t end, int depth, bool nested) {
        if (depth > kMaxNesting) return fail(error_, "folders nested too deeply");
        for (;;) {
            // Running out of data ends the top-level list, but a nested list must reach an end
            // head before its folder's bytes run out.
            if (end - pos < 1) return !nested ? true : fail(error_, "folder ends without its end head");
            const std::size_t n = data_[pos];
            // Only the length byte is read here, so an end head needs just one byte inside the
            // range.
            if (n == 0) return true; // end head (its other fields are not needed)
            if (end - pos < kHeadSize) return fail(error_, "record head cut short");
            if (n > kMaxNameLength) return fail(error_, "record name longer than its head");
            const uint8_t* head = data_.data() + pos;
            const std::string name(reinterpret_cast<const char*>(head + 1), n);
            // Size and kind sit after the length byte and the 67 name bytes.
            const int32_t size = getInt(head + 68);
            const int32_t kind = getInt(head + 72);
            pos += kHeadSize;
            // The body must fit in what is left of the enclosing range, which for a nested list is
            // its folder's body. As a result no record can reach past its parent.
            if (size < 0 || std::size_t(size) > end - pos)
                return fail(error_, "record '" + name + "' runs past its data");
            const std::size_t bodyEnd = pos + std::size_t(size);
            if (kind == kFolderKind) {
                // A folder the visitor declines is skipped whole, and endFolder is not called for
                // it.
                if (visitor_.beginFolder(name, depth)) {
                    // The nested list stops at its end head. The outer loop then resumes at
                    // bodyEnd, as set by the folder's size, not at the end head's position.
                    if (!list(pos, bodyEnd, depth + 1, true)) return false;
                    visitor_.endFolder(name, depth);
                }
            } else {
                if (kind < 0 || kind > kMaxFileSize)
                    return fail(error_, "file '" + name + "' has a bad size");
                std::vector<uint8_t> contents;
                // A zero-size file is passed on empty, without inflating its body.
                if (kind > 0 &&
                    !inflateExactly(data_.data() + pos, std::size_t(size), std::size_t(kind), contents))
                    return fail(error_, "file '" + name + "' is corrupt");
                // A visitor that stops the walk turns it into a failure with this message.
                if (!visitor_.file(name, std::move(contents), depth))
                    return fail(error_, "stopped at '" + name + "'");
            }
            pos = bodyEnd;
        }
    }

private:
    std::span<const uint8_t> data_;
    Visitor& visitor_;
    std::string* error_;
};

class TreeBuilder : public Visitor {
public:
    // stack_ holds the list that new nodes go into, starting with the top list. A pointer to a
    // node's children stays valid because that node's parent list is appended to again only after
    // the folder closes.
    explicit TreeBuilder(std::vector<Node>& top) { stack_.push_back(&top); }
    bool beginFolder(const std::string& name, int) override {
        stack_.back()->push_back(Node::directory(name));
        stack_.push_back(&stack_.back()->back().children);
        return true;
    }
    void endFolder(const std::string&, int) override { stack_.pop_back(); }
    bool file(const std::string& name, std::vector<uint8_t>&& contents, int) override {
        stack_.back()->push_back(Node::file(name, std::move(contents)));
        return true;
    }

private:
    std::vector<std::vector<Node>*> stack_;
};

} // namespace

Node Node::file(std::string name, std::vector<uint8_t> contents) {
    Node n;
    n.name = std::move(name);
    n.contents = std::move(contents);
    return n;
}

Node Node::directory(std::string name, std::vector<Node> children) {
    Node n;
    n.name = std::move(name);
    n.folder = true;
    n.children = std::move(children);
    return n;
}

bool build(const std::vector<Node>& top, std::vector<uint8_t>& out, std::string* error) {
    // The header is zero-filled up to 53 bytes. The tag fills the first 8 bytes, the seven
    // reserved words fill offsets 12 to 39, and the rest stays zero.
    out.assign(kHeaderSize, 0);
    std::memcpy(out.data(), kTag, 8); // the count at offset 8 is known at the end
    std::size_t at = 12;
    for (int32_t v : kReserved) {
        putIntAt(out, at, v);
        at += 4;
    }
    if (!buildList(top, out, error, 0)) return false;
    // The top-level list is closed by an end head too, though a reader also accepts the data
    // simply ending.
    putHead(out, {}, 0, kFolderKind);
    if (out.size() - kCountedFrom > std::size_t(std::numeric_limits<int32_t>::max()))
        return fail(error, "container too large");
    // Example: an empty tree gives 53 header bytes plus one 76-byte end head, 129 bytes in all, so
    // the count is 129 - 28 = 101.
    putIntAt(out, kCountOffset, static_cast<int32_t>(out.size() - kCountedFrom));
    return true;
}

bool walk(std::span<const uint8_t> container, Visitor& visitor, std::string* error) {
    if (container.size() < kHeaderSize || std::memcmp(container.data(), kTag, 8) != 0)
        return fail(error, "not a factory content container");
    Walker walker(container, visitor, error);
    // The walk starts right after the header at depth 0, and the top level is allowed to end
    // without an end head.
    return walker.list(kHeaderSize, container.size(), 0, false);
}

bool unpack(std::span<const uint8_t> container, std::vector<Node>& top, std::string* error) {
    // Nodes from a failed walk stay in top and match what was visited.
    top.clear();
    TreeBuilder builder(top);
    return walk(container, builder, error);
}

uint32_t adler32(std::span<const uint8_t> bytes) noexcept {
    uLong a = ::adler32(0L, Z_NULL, 0);
    const uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // zlib takes lengths as uInt, so large inputs are fed in pieces of at most 1 GiB. Each
        // piece continues the running checksum, which starts from zlib's initial value.
        const uInt chunk = left > 1u << 30 ? 1u << 30 : static_cast<uInt>(left);
        a = ::adler32(a, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return static_cast<uint32_t>(a);
}

} // namespace FactoryContainer
