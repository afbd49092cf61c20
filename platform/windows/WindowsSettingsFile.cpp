/*
 * Updates a per-user file under an exclusive lock on a sibling ".lock" file. The current contents
 * are read, passed to the caller's edit callback, written to a temporary file, flushed and moved
 * over the target. Handle closes Windows handles at scope end, and readAll and writeAll do the
 * whole-file reads and writes. The lock is released by a scope guard only after the move, so the
 * next updater reads the replaced contents. The folder lookup forwards to the standard-folder
 * helper.
 */
#include "platform/windows/WindowsSettingsFile.h"

#include "base/Platform.h"
#include "base/Utf8.h"
#include "platform/windows/WindowsPath.h"
#include "platform/windows/WindowsStandardFolders.h"

#include <filesystem>

#include <windows.h>

namespace {

// Closes a handle when the scope ends.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) noexcept : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const noexcept { return h_; }
    // Both sentinel values count as no handle.
    bool valid() const noexcept { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Reports whether CloseHandle succeeded and marks the handle gone, so the destructor does not
    // close it a second time.
    bool close() noexcept {
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// Reads the whole file; a missing file is empty. False on any other failure.
bool readAll(const std::wstring& path, std::string& contents) {
    contents.clear();
    // Sharing read, write and delete lets other processes keep the file open, or replace it, while
    // it is read here.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        // Only a missing file counts as empty; any other open error, such as access denied, is a
        // failure.
        return error == ERROR_FILE_NOT_FOUND;
    }
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return false;
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) return true;
        contents.append(buffer, got);
    }
}

bool writeAll(HANDLE file, const std::string& contents) noexcept {
    std::size_t done = 0;
    while (done < contents.size()) {
        // Chunks of at most 1 MiB keep the count within a DWORD. A write that reports zero bytes
        // counts as failure, so the loop cannot spin forever.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, contents.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

} // namespace

std::string WindowsSettingsFile::folder() {
    return WindowsStandardFolders::applicationData();
}

bool WindowsSettingsFile::update(const std::string& path,
                                 const std::function<bool(std::string& contents)>& edit) {
    // A path ending in a separator names a folder and is refused.
    if (path.empty() || path.back() == '/' || path.back() == '\\') return false;
    const std::filesystem::path file(WindowsPath::forSystem(path));
    std::error_code error;
    if (file.has_parent_path()) {
        // The parent folders are created first so that the lock file and the temporary file can be
        // made beside the target.
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return false;
    }
    const std::wstring target = file.wstring();

    // The lock lives in a file of its own: the file itself is replaced by every change.
    Handle lock(CreateFileW((target + L".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    // OPEN_ALWAYS creates the lock file on first use, and it stays in place afterwards.
    if (!lock.valid()) return false;
    OVERLAPPED whole{};
    // Locks the full 64-bit range and blocks until any other holder releases it.
    if (!LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return false;
    // The guard unlocks on every return from here on, including when edit declines.
    struct Unlock {
        HANDLE h;
        ~Unlock() {
            OVERLAPPED whole{};
            UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
        }
    } unlock{lock.get()};

    std::string contents;
    // An existing file that cannot be read ends the update before edit runs, so it is never
    // overwritten.
    if (!readAll(target, contents)) return false;
    // When edit returns false, nothing is written.
    if (!edit(contents)) return false;

    // The process and thread ids make the name distinct per writer, for example
    // "x.ini.1234.56.tmp".
    const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                                   std::to_wstring(GetCurrentThreadId()) + L".tmp";
    Handle out(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (!out.valid()) return false;
    // Flushing before the move puts the new bytes on disk before the name points at them.
    const bool written = writeAll(out.get(), contents) && FlushFileBuffers(out.get());
    // Closed before the move, and a failed close also counts as failure.
    const bool closed = out.close();
    if (!written || !closed ||
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // On any failure the temporary is removed and the target keeps its old contents.
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Platform

std::string Platform::settingsFolder() {
    return WindowsSettingsFile::folder();
}

bool Platform::updateFile(const std::string& path, const std::function<bool(std::string& contents)>& edit) {
    return WindowsSettingsFile::update(path, edit);
}
