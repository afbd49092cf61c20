/*
 * Encodes the fields as little-endian bytes into a ByteOutputStream, with a sticky failed flag
 * like the reader's; after a failure no further bytes are written. BinaryFileWriter owns its file
 * stream and counts a failed open or close into the flag.
 */
#include "presets/BinaryDataWriter.h"

#include <bit>
#include <limits>

namespace {

// 0x12345678 becomes 78 56 34 12.
void toLittleEndian(std::uint32_t v, std::uint8_t b[4]) {
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
    b[2] = static_cast<std::uint8_t>(v >> 16);
    b[3] = static_cast<std::uint8_t>(v >> 24);
}

} // namespace

bool BinaryDataWriter::writeBytes(const void* src, std::size_t n) {
    // Once failed, no write is attempted at all.
    if (failed_ || !stream_ || !stream_->write(src, n)) failed_ = true;
    return !failed_;
}

bool BinaryDataWriter::writeInt(std::int32_t v) {
    std::uint8_t b[4];
    // Negative values go out in two's complement: -1 becomes FF FF FF FF.
    toLittleEndian(static_cast<std::uint32_t>(v), b);
    return writeBytes(b, 4);
}

bool BinaryDataWriter::writeFloat(float v) {
    std::uint8_t b[4];
    toLittleEndian(std::bit_cast<std::uint32_t>(v), b);
    return writeBytes(b, 4);
}

bool BinaryDataWriter::writeString(std::string_view text) {
    // The length must fit the signed 32-bit field that readString reads. A longer text fails the
    // writer with nothing written.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        failed_ = true;
        return false;
    }
    writeInt(static_cast<std::int32_t>(text.size()));
    return writeBytes(text.data(), text.size());
}

bool BinaryDataWriter::writeTag(std::string_view tag) {
    // A shorter tag is padded with spaces, so "ab" becomes "ab  ".
    char b[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < 4 && i < tag.size(); ++i)
        b[i] = tag[i];
    return writeBytes(b, 4);
}

bool BinaryDataWriter::writeChunkHeader(std::string_view tag, std::int32_t version) {
    // If the tag failed, the version write does nothing.
    writeTag(tag);
    return writeInt(version);
}

bool BinaryDataWriter::seek(std::uint64_t pos) {
    if (failed_ || !stream_ || !stream_->seek(pos)) failed_ = true;
    return !failed_;
}

BinaryFileWriter::BinaryFileWriter(const std::string& path) : file_(path, FileStream::Mode::Write) {
    attach(file_);
    if (!file_.isOpen()) fail();
}

bool BinaryFileWriter::close() {
    const bool closed = file_.close();
    // A failed close fails the writer; returning good() means earlier failures count too.
    if (!closed) fail();
    return good();
}
