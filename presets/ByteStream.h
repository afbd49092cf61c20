#pragma once
// Byte streams under the binary and text preset formats: abstract seekable input and output, and
// the in-memory variants (state blocks are built in memory before they go to the host; embedded
// resources are read from memory). File streams are in presets/FileStream.h.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A seekable source of bytes whose size is known, so that readers can refuse a stored length larger
// than what is left instead of allocating it.
class ByteInputStream {
public:
    virtual ~ByteInputStream() = default;
    // Copies up to n bytes to dst and advances; returns how many were copied (fewer only at the end or
    // on an error). Thread: the stream's user.
    virtual std::size_t read(void* dst, std::size_t n) = 0;
    // Read position in bytes from the start.
    virtual std::uint64_t position() const = 0;
    // Moves the read position; false (position unchanged) when pos lies beyond the end.
    virtual bool seek(std::uint64_t pos) = 0;
    // Total size in bytes.
    virtual std::uint64_t size() const = 0;

    std::uint64_t remaining() const {
        const auto p = position(), s = size();
        return p < s ? s - p : 0;
    }
};

// A seekable sink of bytes. Seeking lets a partial update skip the values it keeps.
class ByteOutputStream {
public:
    virtual ~ByteOutputStream() = default;
    // Writes n bytes at the write position (overwriting or appending); false on an error.
    virtual bool write(const void* src, std::size_t n) = 0;
    // Write position in bytes from the start.
    virtual std::uint64_t position() const = 0;
    // Moves the write position; false when the stream cannot seek there.
    virtual bool seek(std::uint64_t pos) = 0;
};

// Reads from bytes it does not own (an embedded resource, a host buffer, a fuzzer input).
class MemoryInputStream : public ByteInputStream {
public:
    MemoryInputStream() = default;
    explicit MemoryInputStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    MemoryInputStream(const void* data, std::size_t size)
        : bytes_(static_cast<const std::uint8_t*>(data), size) {}
    // The bytes must outlive the stream: a temporary buffer is refused at compile time.
    explicit MemoryInputStream(std::vector<std::uint8_t>&&) = delete;

    std::size_t read(void* dst, std::size_t n) override;
    std::uint64_t position() const override { return pos_; }
    bool seek(std::uint64_t pos) override;
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Reads from a copy of bytes it owns.
class OwningMemoryInputStream : public ByteInputStream {
public:
    explicit OwningMemoryInputStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::size_t read(void* dst, std::size_t n) override;
    std::uint64_t position() const override { return pos_; }
    bool seek(std::uint64_t pos) override;
    std::uint64_t size() const override { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Collects written bytes in a growing buffer; it can be read back through MemoryInputStream(bytes()).
// Allocates: main thread only.
class MemoryOutputStream : public ByteOutputStream {
public:
    bool write(const void* src, std::size_t n) override;
    std::uint64_t position() const override { return pos_; }
    // Seeking is limited to the bytes written so far.
    bool seek(std::uint64_t pos) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> release() {
        pos_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};
