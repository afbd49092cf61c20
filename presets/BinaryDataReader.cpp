/*
 * Decodes little-endian fields from a ByteInputStream and keeps a sticky failed flag. The first
 * short read, bad seek or impossible length fails the reader, and later reads yield zeros. File
 * and resource readers own their stream, attach it to the base in the constructor and fail when
 * the source is missing.
 */
#include "presets/BinaryDataReader.h"

#include "base/Platform.h"

#include <bit>
#include <cstring>

namespace {

// b[0] is least significant: 01 00 00 00 gives 1, and FF FF FF FF gives 0xFFFFFFFF, which is -1
// after the signed cast.
std::uint32_t fromLittleEndian(const std::uint8_t b[4]) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

} // namespace

bool BinaryDataReader::readBytes(void* dst, std::size_t n) {
    // A zero-byte read touches nothing and succeeds only on a healthy reader.
    if (n == 0) return !failed_;
    if (!failed_ && stream_ && stream_->read(dst, n) == n) return true;
    failed_ = true;
    // Zeroing also overwrites any bytes a short read did copy, so callers see only zeros.
    std::memset(dst, 0, n);
    return false;
}

bool BinaryDataReader::skip(std::uint64_t n) {
    if (failed_ || !stream_) return failed_ = true, false;
    // n is checked against remaining() first, so position() + n stays within the size and cannot
    // wrap.
    if (n > stream_->remaining() || !stream_->seek(stream_->position() + n)) return failed_ = true, false;
    return true;
}

std::int32_t BinaryDataReader::readInt() {
    std::uint8_t b[4];
    readBytes(b, 4);
    return static_cast<std::int32_t>(fromLittleEndian(b));
}

float BinaryDataReader::readFloat() {
    std::uint8_t b[4];
    readBytes(b, 4);
    return std::bit_cast<float>(fromLittleEndian(b));
}

std::string BinaryDataReader::readString() {
    const std::int32_t length = readInt();
    // A zero or negative length is the empty text and does not fail the reader.
    if (failed_ || length <= 0) return {};
    // stream_ is non-null here, because readInt fails the reader without one. A stored 2147483647
    // with 10 bytes left fails here.
    if (static_cast<std::uint64_t>(length) > stream_->remaining()) {
        failed_ = true; // a length beyond the data is corruption, never an allocation
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    if (!readBytes(text.data(), text.size())) return {};
    return text;
}

std::string BinaryDataReader::readTag() {
    char b[4];
    if (!readBytes(b, 4)) return {};
    return std::string(b, 4);
}

std::string BinaryDataReader::readChunkHeader() {
    std::string tag = readTag();
    // The version is still read after a failed tag, but that read does nothing.
    const std::int32_t version = readInt();
    if (failed_) return {};
    // The version is stored only when both reads worked, so after a failure chunkVersion keeps the
    // earlier value.
    chunkVersion_ = version;
    return tag;
}

bool BinaryDataReader::expectChunk(std::string_view tag) {
    const std::string read = readChunkHeader();
    // A different tag returns false without failing the reader, so the caller can seek back and
    // try again.
    return !failed_ && read == tag;
}

bool BinaryDataReader::seek(std::uint64_t pos) {
    if (failed_ || !stream_) return false;
    // Unlike skip, there is no bounds check here beyond the stream's own; a refused seek fails the
    // reader.
    if (!stream_->seek(pos)) return failed_ = true, false;
    return true;
}

BinaryFileReader::BinaryFileReader(const std::string& path) : file_(path, FileStream::Mode::Read) {
    // Attaching comes before the check, so stream_ is set even when the file did not open.
    attach(file_);
    if (!file_.isOpen()) fail();
}

BinaryResourceReader::BinaryResourceReader(std::vector<std::uint8_t> bytes)
    : memory_(std::make_unique<OwningMemoryInputStream>(std::move(bytes))), found_(true) {
    attach(*memory_);
}

BinaryResourceReader::BinaryResourceReader(std::string_view name) {
    std::vector<std::uint8_t> bytes;
    found_ = Platform::findResource(name, bytes);
    // The stream is made even when nothing was found, so stream_ always points at a stream, empty
    // in that case.
    memory_ = std::make_unique<OwningMemoryInputStream>(std::move(bytes));
    attach(*memory_);
    if (!found_) fail();
}
