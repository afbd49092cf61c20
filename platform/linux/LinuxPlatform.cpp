// The Linux implementation of the Platform factory.

#include "base/Platform.h"

#include "platform/linux/LinuxAsyncEventQueue.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "platform/linux/LinuxIntervalTimer.h"
#include "platform/linux/LinuxStandardFolders.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// An address inside this library, for dladdr.
void libraryAnchor() {}

} // namespace

std::unique_ptr<AsyncEventQueue> Platform::createQueue() {
    return std::make_unique<LinuxAsyncEventQueue>();
}

std::size_t Platform::deliverQueuedEvents() {
    return LinuxAsyncEventQueue::deliverAllOwnedByThisThread();
}

void Platform::setDefaultWakeUp(AsyncEventQueue::WakeUpHook* hook) {
    LinuxAsyncEventQueue::setDefaultWakeUp(hook);
}

std::unique_ptr<IntervalTimer> Platform::createStopwatch() {
    return std::make_unique<LinuxIntervalTimer>();
}

std::unique_ptr<FileEnumerator> Platform::createEnumerator(const std::string& pattern, int kind) {
    return std::make_unique<LinuxFileEnumerator>(pattern, kind);
}

std::string Platform::applicationDataFolder() {
    return LinuxStandardFolders::applicationData();
}
std::string Platform::documentsFolder() {
    return LinuxStandardFolders::documents();
}
std::string Platform::programFilesFolder() {
    return LinuxStandardFolders::programFiles();
}

std::string Platform::libraryPath() {
    Dl_info info{};
    char resolved[PATH_MAX];
    if (dladdr(reinterpret_cast<void*>(&libraryAnchor), &info) != 0 && info.dli_fname && *info.dli_fname) {
        if (realpath(info.dli_fname, resolved)) return resolved;
        return info.dli_fname;
    }
    // Linked into the program itself, the loader may give no name: ask for the executable.
    const ssize_t length = readlink("/proc/self/exe", resolved, sizeof(resolved) - 1);
    if (length <= 0) return {};
    return std::string(resolved, static_cast<std::size_t>(length));
}

std::string Platform::versionText() {
    return "2.30";
}

void* Platform::processSharedBlock(std::string_view, std::size_t) {
    // Every processor of this library lives in this process: a private block serves.
    return nullptr;
}

bool Platform::hasSystemSettings() {
    return false; // settings live in a file (Platform::settingsFolder)
}

bool Platform::readSystemSettings(std::string_view, std::vector<StoredValue>& values) {
    values.clear();
    return false;
}

bool Platform::writeSystemSettings(std::string_view, const std::vector<StoredValue>&) {
    return false;
}

std::FILE* Platform::openFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode); // file names are UTF-8 bytes already
}
