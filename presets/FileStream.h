#pragma once
// A binary file as a byte stream: read, write (truncating) or update in place (read and write
// without truncation, for the partial preset update). Opened for one read or write and closed on
// destruction.

#include "presets/ByteStream.h"

#include <cstdio>
#include <string>

class FileStream : public ByteInputStream, public ByteOutputStream {
public:
    enum class Mode { Read, Write, Update };

    // path is UTF-8. isOpen() tells whether the file could be opened in that mode. Thread: main.
    FileStream(const std::string& path, Mode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Flushes written bytes; false when they could not all be written. Called by the destructor too.
    bool close();

    std::size_t read(void* dst, std::size_t n) override;
    bool write(const void* src, std::size_t n) override;
    std::uint64_t position() const override { return pos_; }
    bool seek(std::uint64_t pos) override;
    std::uint64_t size() const override { return size_; }

    // True when a regular file (not a directory) exists at path.
    static bool exists(const std::string& path);

private:
    enum class LastOp { None, Read, Write };
    bool switchTo(LastOp op);

    std::FILE* file_ = nullptr;
    std::uint64_t pos_ = 0;
    std::uint64_t size_ = 0;
    LastOp last_ = LastOp::None;
    bool writeFailed_ = false;
};
