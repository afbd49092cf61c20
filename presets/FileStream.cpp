#include "presets/FileStream.h"

#include "base/Platform.h"
#include "base/Utf8.h"

#include <filesystem>

namespace {

bool seekFile(std::FILE* f, std::uint64_t pos) {
#if defined(_WIN32)
    return _fseeki64(f, static_cast<__int64>(pos), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

} // namespace

FileStream::FileStream(const std::string& path, Mode mode) {
    const char* how = mode == Mode::Read ? "rb" : mode == Mode::Write ? "wb" : "r+b";
    if (mode != Mode::Write && !exists(path))
        return; // a directory opens for reading on some systems; only regular files are streams here
    // File names are UTF-8; the platform hands them to the system in its own form.
    file_ = Platform::openFile(path, how);
    if (!file_) return;
    if (mode != Mode::Write) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(pathFromUtf8(path), error);
        if (!error && size > 0) size_ = static_cast<std::uint64_t>(size);
    }
}

FileStream::~FileStream() {
    close();
}

bool FileStream::close() {
    if (!file_) return !writeFailed_;
    const bool ok = std::fclose(file_) == 0 && !writeFailed_;
    file_ = nullptr;
    writeFailed_ = !ok;
    return ok;
}

bool FileStream::switchTo(LastOp op) {
    // C streams need a positioning call between reading and writing on one handle.
    if (last_ != LastOp::None && last_ != op && !seekFile(file_, pos_)) return false;
    last_ = op;
    return true;
}

std::size_t FileStream::read(void* dst, std::size_t n) {
    if (!file_ || n == 0 || !switchTo(LastOp::Read)) return 0;
    const std::size_t got = std::fread(dst, 1, n, file_);
    pos_ += got;
    return got;
}

bool FileStream::write(const void* src, std::size_t n) {
    if (!file_ || writeFailed_) return false;
    if (n == 0) return true;
    if (!switchTo(LastOp::Write)) {
        writeFailed_ = true;
        return false;
    }
    const std::size_t put = std::fwrite(src, 1, n, file_);
    pos_ += put;
    if (pos_ > size_) size_ = pos_;
    if (put != n) writeFailed_ = true;
    return put == n;
}

bool FileStream::seek(std::uint64_t pos) {
    if (!file_ || pos > size_ || !seekFile(file_, pos)) return false;
    pos_ = pos;
    last_ = LastOp::None;
    return true;
}

bool FileStream::exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(pathFromUtf8(path), error); // follows links, as stat does
}
