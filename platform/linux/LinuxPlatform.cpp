// The Linux implementation of the Platform factory.

#include "base/Platform.h"

#include "platform/linux/LinuxAsyncEventQueue.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "platform/linux/LinuxIntervalTimer.h"
#include "platform/linux/LinuxStandardFolders.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <span>
#include <sstream>
#include <unistd.h>

namespace {

// An address inside this library, for dladdr.
void libraryAnchor() {}

// The compiled-in block under name (ignoring ASCII case); found = false when absent.
std::span<const std::uint8_t> embeddedBlock(std::string_view name, bool& found) noexcept {
    std::size_t count = 0;
    const EmbeddedResource* table = embeddedResources(count);
    for (std::size_t i = 0; table && i < count; ++i) {
        if (ResourceNames::equal(table[i].name, name)) {
            found = true;
            return {table[i].data, table[i].size};
        }
    }
    found = false;
    return {};
}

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

bool Platform::findResource(std::string_view name, std::vector<std::uint8_t>& out) {
    if (ResourceRegistry::find(name, out)) return true;
    bool found = false;
    const std::span<const std::uint8_t> bytes = embeddedBlock(name, found);
    if (!found) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

std::unique_ptr<std::istream> Platform::openResource(std::string_view name) {
    std::vector<std::uint8_t> bytes;
    if (!findResource(name, bytes)) throw EResource();
    auto stream = std::make_unique<std::istringstream>(std::ios::in | std::ios::binary);
    stream->str(std::string(bytes.begin(), bytes.end()));
    return stream;
}

void Platform::registerResource(std::string name, std::vector<std::uint8_t> bytes) {
    ResourceRegistry::add(std::move(name), std::move(bytes));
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
