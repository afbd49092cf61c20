#pragma once
// Reading the chunked little-endian binary formats: 32-bit signed integers, IEEE-754 32-bit floats,
// 4-byte tags, strings as a 32-bit length plus bytes, chunk headers as tag plus 32-bit version.
//
// A reader that failed stays failed: every later read does nothing and yields 0, 0.0f or the empty
// text, and callers check good() at the end. A stored length larger than what is left in the stream
// fails the reader instead of being allocated, so hostile lengths and counts cost nothing.

#include "presets/ByteStream.h"
#include "presets/FileStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BinaryDataReader {
public:
    // Reads from a stream it does not own. Thread: the stream's user (main).
    explicit BinaryDataReader(ByteInputStream& stream) : stream_(&stream) {}
    virtual ~BinaryDataReader() = default;
    BinaryDataReader(const BinaryDataReader&) = delete;
    BinaryDataReader& operator=(const BinaryDataReader&) = delete;

    bool good() const { return !failed_; }
    bool failed() const { return failed_; }
    // Marks the reader failed (a caller found the data inconsistent).
    void fail() { failed_ = true; }

    // Reads exactly n bytes; on failure dst is zero-filled and the reader is failed.
    bool readBytes(void* dst, std::size_t n);
    // Skips n bytes; fails when fewer are left.
    bool skip(std::uint64_t n);
    std::int32_t readInt();
    float readFloat();
    // A 32-bit length then that many bytes; a length of 0 or less is the empty text.
    std::string readString();
    // 4 raw bytes; the empty text when they could not be read.
    std::string readTag();
    // Reads a tag and a version, remembers the version and tells whether the tag equals tag.
    bool expectChunk(std::string_view tag);
    // Reads a tag and a version, remembers the version and returns the tag (empty on failure).
    std::string readChunkHeader();
    // Version of the last chunk header read; -1 before any.
    std::int32_t chunkVersion() const { return chunkVersion_; }

    std::uint64_t position() const { return stream_->position(); }
    std::uint64_t remaining() const { return failed_ ? 0 : stream_->remaining(); }
    // Moves to pos (a position remembered earlier); does nothing on a failed reader.
    bool seek(std::uint64_t pos);
    ByteInputStream& stream() { return *stream_; }

protected:
    BinaryDataReader() = default;
    void attach(ByteInputStream& stream) { stream_ = &stream; }

private:
    ByteInputStream* stream_ = nullptr;
    std::int32_t chunkVersion_ = -1;
    bool failed_ = false;
};

// A reader over a file it opens (binary) and closes on destruction; failed when it cannot be opened.
class BinaryFileReader : public BinaryDataReader {
public:
    explicit BinaryFileReader(const std::string& path);
    bool isOpen() const { return file_.isOpen(); }

private:
    FileStream file_;
};

// A reader over an embedded resource of the library, found by name (case-insensitive); failed when
// there is no such resource.
class BinaryResourceReader : public BinaryDataReader {
public:
    explicit BinaryResourceReader(std::string_view name);
    // A reader over bytes already at hand (a resource looked up elsewhere, or test data).
    explicit BinaryResourceReader(std::vector<std::uint8_t> bytes);
    bool found() const { return found_; }

private:
    std::unique_ptr<OwningMemoryInputStream> memory_;
    bool found_ = false;
};
