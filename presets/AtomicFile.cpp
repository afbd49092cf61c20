/*
 * Writes bytes to a uniquely named temporary file beside the target, then renames it over the
 * target. On any failure the temporary is removed and false is returned. The name combines a hash
 * of the thread id, a process-wide counter and the clock.
 */
#include "presets/AtomicFile.h"

#include "base/Utf8.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace AtomicFile {

bool write(const std::string& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    // Shared by all threads; it separates two writes from one thread within the same clock tick.
    static std::atomic<unsigned> counter{0};
    const fs::path target = pathFromUtf8(path);
    // Unique among the threads and processes that might write the same file at once.
    fs::path temporary = target;
    // Appended to the full target path, for example "preset.bin.tmp123-0-456".
    temporary += ".tmp" +
                 std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 1000003u) + "-" +
                 std::to_string(counter.fetch_add(1)) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Checking after close also catches errors while flushing buffered data.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    // rename replaces an existing target; both files are in the same folder.
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return !ec;
}

} // namespace AtomicFile
