/*
 * In-memory byte streams: two readers, over borrowed or owned bytes, share one copy routine, and a
 * writer grows its buffer on demand. Every seek is limited to the current size.
 */
#include "presets/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace {

std::size_t copyOut(std::span<const std::uint8_t> bytes, std::size_t& pos, void* dst, std::size_t n) {
    // A position at or past the end copies nothing without wrapping. With size 10, pos 8 and n 5,
    // it copies 2 bytes and pos becomes 10.
    const std::size_t count = pos < bytes.size() ? std::min(n, bytes.size() - pos) : 0;
    if (count > 0) std::memcpy(dst, bytes.data() + pos, count);
    pos += count;
    return count;
}

} // namespace

std::size_t MemoryInputStream::read(void* dst, std::size_t n) {
    return copyOut(bytes_, pos_, dst, n);
}

bool MemoryInputStream::seek(std::uint64_t pos) {
    // Seeking exactly to the end is allowed; beyond it is refused and the position stays
    // unchanged.
    if (pos > bytes_.size()) return false;
    pos_ = static_cast<std::size_t>(pos);
    return true;
}

std::size_t OwningMemoryInputStream::read(void* dst, std::size_t n) {
    return copyOut(bytes_, pos_, dst, n);
}

bool OwningMemoryInputStream::seek(std::uint64_t pos) {
    if (pos > bytes_.size()) return false;
    pos_ = static_cast<std::size_t>(pos);
    return true;
}

bool MemoryOutputStream::write(const void* src, std::size_t n) {
    if (n == 0) return true;
    // Writing after a seek back overwrites bytes, and running past the end grows the buffer: with
    // size 4, pos 2 and n 5, it grows to 7.
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    std::memcpy(bytes_.data() + pos_, src, n);
    pos_ += n;
    return true;
}

bool MemoryOutputStream::seek(std::uint64_t pos) {
    // The writer cannot seek beyond the data written so far, so the buffer never has gaps.
    if (pos > bytes_.size()) return false;
    pos_ = static_cast<std::size_t>(pos);
    return true;
}
