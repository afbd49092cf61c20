#pragma once
// Writing the chunked little-endian binary formats (see BinaryDataReader.h for the encodings).
// A writer that failed stays failed; callers check good() at the end.

#include "presets/ByteStream.h"
#include "presets/FileStream.h"

#include <cstdint>
#include <string>
#include <string_view>

class BinaryDataWriter {
public:
    // Writes to a stream it does not own. Thread: the stream's user (main).
    explicit BinaryDataWriter(ByteOutputStream& stream) : stream_(&stream) {}
    virtual ~BinaryDataWriter() = default;
    BinaryDataWriter(const BinaryDataWriter&) = delete;
    BinaryDataWriter& operator=(const BinaryDataWriter&) = delete;

    bool good() const { return !failed_; }
    void fail() { failed_ = true; }

    bool writeBytes(const void* src, std::size_t n);
    bool writeInt(std::int32_t v);
    bool writeFloat(float v);
    // A 32-bit length then the bytes, no terminator.
    bool writeString(std::string_view text);
    // Exactly 4 raw bytes (a shorter tag is padded with spaces, a longer one cut).
    bool writeTag(std::string_view tag);
    bool writeChunkHeader(std::string_view tag, std::int32_t version);

    std::uint64_t position() const { return stream_->position(); }
    bool seek(std::uint64_t pos);
    ByteOutputStream& stream() { return *stream_; }

protected:
    BinaryDataWriter() = default;
    void attach(ByteOutputStream& stream) { stream_ = &stream; }

private:
    ByteOutputStream* stream_ = nullptr;
    bool failed_ = false;
};

// A writer over a new file (created or truncated, binary) that it closes on destruction.
class BinaryFileWriter : public BinaryDataWriter {
public:
    explicit BinaryFileWriter(const std::string& path);
    bool isOpen() const { return file_.isOpen(); }
    // Flushes and closes; false when anything failed on the way.
    bool close();

private:
    FileStream file_;
};
