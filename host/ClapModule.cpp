#include "host/ClapModule.h"

#include "host/ClapDescriptors.h"
#include "host/ClapFactories.h"

#include <cstring>

#ifdef _WIN32
#include "base/Utf8.h"
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The handle of the library at `path` if the process has already loaded it; null otherwise. The handle
// only proves that the path names this loaded library; the version text and the embedded resources are
// found through the platform services.
void* findLoadedLibrary(const char* path) {
#ifdef _WIN32
    return GetModuleHandleW(utf8ToWide(path).c_str());
#else
    return dlopen(path, RTLD_LAZY | RTLD_NOLOAD); // takes a reference, released in releaseLibrary
#endif
}

void releaseLibrary(void* handle) {
#ifndef _WIN32
    if (handle != nullptr) dlclose(handle);
#else
    (void)handle;
#endif
}

} // namespace

ClapModule& ClapModule::instance() {
    static ClapModule module;
    return module;
}

ClapModule::~ClapModule() {
    releaseLibrary(handle_);
}

bool ClapModule::init(const char* pluginPath) {
    std::lock_guard<std::mutex> guard(lock_);
    if (++initCount_ > 1) return true;
    void* handle = (pluginPath != nullptr && *pluginPath != '\0') ? findLoadedLibrary(pluginPath) : nullptr;
    if (handle == nullptr) {
        initCount_ = 0;
        return false;
    }
    handle_ = handle;
    descriptors_ = ClapDescriptors::forThisProduct();
    published_.store(descriptors_.get(), std::memory_order_release);
    return true;
}

void ClapModule::deinit() {
    std::lock_guard<std::mutex> guard(lock_);
    if (initCount_ <= 0) return; // unmatched deinit: nothing to undo
    if (--initCount_ > 0) return;
    published_.store(nullptr, std::memory_order_release);
    descriptors_.reset();
    releaseLibrary(handle_);
    handle_ = nullptr;
}

int32_t ClapModule::initCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return initCount_;
}

const void* ClapModule::factory(const char* factoryId) const {
    if (factoryId == nullptr || descriptors() == nullptr) return nullptr;
    if (std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return ClapFactories::presetDiscoveryFactory();
    if (std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0) return ClapFactories::pluginFactory();
    return nullptr;
}

bool CLAP_ABI clapModuleInit(const char* pluginPath) {
    return ClapModule::instance().init(pluginPath);
}
void CLAP_ABI clapModuleDeinit() {
    ClapModule::instance().deinit();
}
const void* CLAP_ABI clapModuleGetFactory(const char* factoryId) {
    return ClapModule::instance().factory(factoryId);
}
