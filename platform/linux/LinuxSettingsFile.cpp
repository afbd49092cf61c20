/*
 * Finds the per-user configuration folder and applies a caller's edit to a file as one serialized
 * step. update() creates the folder and takes an exclusive lock on a sibling lock file. It then
 * reads the current contents, lets the callback change them, writes the result to a unique
 * temporary file beside the target and renames it over the target. The helpers retry system calls
 * interrupted by signals and close descriptors when their scope ends. The Platform functions at
 * the end forward here.
 */
#include "platform/linux/LinuxSettingsFile.h"

#include "base/Platform.h"
#include "platform/linux/LinuxStandardFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Closes a descriptor when the scope ends.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Gives up ownership without closing, so the caller can check close()'s own result (see the
    // write step in update).
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// O_CLOEXEC is added to every open so the descriptors are not inherited by programs this process
// later execs.
int openRetrying(const char* path, int flags, mode_t mode = 0) noexcept {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool lockExclusive(int fd) noexcept {
    int result;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Reads the whole file; a missing file is empty. False on any other failure.
bool readAll(const std::string& path, std::string& contents) {
    contents.clear();
    Descriptor fd(openRetrying(path.c_str(), O_RDONLY));
    // errno still holds open's error here. A missing file counts as success with empty contents,
    // while any other failure, such as a permission error, makes the caller refuse the change.
    if (!fd.valid()) return errno == ENOENT;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A read of 0 bytes is end of file.
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.append(buffer, size_t(n));
    }
}

bool writeAll(int fd, const std::string& contents) noexcept {
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write is not an error; the loop continues from the first byte not yet written.
        done += size_t(n);
    }
    return true;
}

void syncFolder(const std::string& folder) noexcept {
    Descriptor fd(openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.valid()) ::fsync(fd.get()); // best effort: some file systems refuse it on folders
}

} // namespace

std::string LinuxSettingsFile::folder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and the home-based default is used instead.
    if (configHome && configHome[0] == '/') return LinuxStandardFolders::withoutTrailingSeparator(configHome);
    const std::string home = LinuxStandardFolders::home();
    if (home.empty()) return {};
    // A home of "/" gives "/.config" rather than "//.config".
    return (home == "/" ? std::string() : home) + "/.config";
}

bool LinuxSettingsFile::update(const std::string& path,
                               const std::function<bool(std::string& contents)>& edit) {
    // A path ending in "/" names a folder, so there is no file to update.
    if (path.empty() || path.back() == '/') return false;
    const std::filesystem::path file(path);
    // A bare name such as "settings.ini" has no parent and is placed in the current folder.
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;

    // The lock lives in a file of its own: the settings file itself is replaced by every change.
    Descriptor lock(openRetrying((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600));
    // flock blocks until any other holder releases the lock. The lock is only released when this
    // descriptor closes at the return, after the rename, so the whole read-edit-replace runs under
    // it. The lock file is never removed.
    if (!lock.valid() || !lockExclusive(lock.get())) return false;

    std::string contents;
    if (!readAll(path, contents)) return false;
    // A callback that returns false cancels the change, and nothing is written.
    if (!edit(contents)) return false;

    // The temporary name is "path.XXXXXX" in the same folder, so the rename never crosses file
    // systems. mkostemp needs a writable, NUL-terminated buffer, hence the vector.
    std::vector<char> temporary(path.begin(), path.end());
    for (char c : std::string_view(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.valid()) return false;
    struct stat existing {};
    // Copies the permission bits of an existing file. A new file keeps the 0600 mode that mkostemp
    // gives it.
    if (::stat(path.c_str(), &existing) == 0) ::fchmod(out.get(), existing.st_mode & 07777);
    const bool written = writeAll(out.get(), contents) && ::fsync(out.get()) == 0;
    // Some file systems report write errors only at close, so its result counts. release() keeps
    // the Descriptor from closing the same descriptor a second time.
    const bool closed = ::close(out.release()) == 0;
    // On any failure the temporary file is removed and the target is left as it was.
    if (!written || !closed || ::rename(temporary.data(), path.c_str()) != 0) {
        ::unlink(temporary.data());
        return false;
    }
    // The rename is recorded in the folder entry, so the folder is synced after it.
    syncFolder(folder);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Platform

std::string Platform::settingsFolder() {
    return LinuxSettingsFile::folder();
}

bool Platform::updateFile(const std::string& path, const std::function<bool(std::string& contents)>& edit) {
    return LinuxSettingsFile::update(path, edit);
}
