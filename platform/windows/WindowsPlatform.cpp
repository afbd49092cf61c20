// The Windows implementation of the Platform factory.

#include "base/Platform.h"

#include "base/Utf8.h"
#include "platform/windows/WindowsAsyncEventQueue.h"
#include "platform/windows/WindowsFileEnumerator.h"
#include "platform/windows/WindowsIntervalTimer.h"
#include "platform/windows/WindowsModule.h"
#include "platform/windows/WindowsPath.h"
#include "platform/windows/WindowsStandardFolders.h"

#include <cstring>

#include <windows.h>

std::unique_ptr<AsyncEventQueue> Platform::createQueue() {
    return std::make_unique<WindowsAsyncEventQueue>();
}

std::size_t Platform::deliverQueuedEvents() {
    return WindowsAsyncEventQueue::deliverAllOwnedByThisThread();
}

void Platform::setDefaultWakeUp(AsyncEventQueue::WakeUpHook* hook) {
    WindowsAsyncEventQueue::setDefaultWakeUp(hook);
}

std::unique_ptr<IntervalTimer> Platform::createStopwatch() {
    return std::make_unique<WindowsIntervalTimer>();
}

std::unique_ptr<FileEnumerator> Platform::createEnumerator(const std::string& pattern, int kind) {
    return std::make_unique<WindowsFileEnumerator>(pattern, kind);
}

std::string Platform::applicationDataFolder() {
    return WindowsStandardFolders::applicationData();
}
std::string Platform::documentsFolder() {
    return WindowsStandardFolders::documents();
}
std::string Platform::programFilesFolder() {
    return WindowsStandardFolders::programFiles();
}

std::string Platform::libraryPath() {
    return WindowsModule::path();
}

std::string Platform::versionText() {
    const std::string version = WindowsModule::productVersion(WindowsModule::handle());
    // Programs that link the libraries without the plug-in's version resource (tools, tests) run the
    // same release.
    return version.empty() ? std::string("2.30") : version;
}

void* Platform::processSharedBlock(std::string_view name, std::size_t size) {
    if (size == 0) return nullptr;
    const std::wstring mappingName = utf8ToWide(name) + L"." + std::to_wstring(GetCurrentProcessId());
    // Created zero-filled by the first library of the process; later ones open the same block. The
    // mapping is never closed: the block lives as long as the process.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(size), mappingName.c_str());
    if (!mapping) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!view) {
        CloseHandle(mapping);
        return nullptr;
    }
    return view;
}

std::FILE* Platform::openFile(const std::string& path, const char* mode) {
    if (path.empty() || !mode) return nullptr;
    return _wfopen(WindowsPath::forSystem(path).c_str(), utf8ToWide(mode).c_str());
}
