#pragma once
// The process-wide state of the loaded library behind the exported entry record: how often the host has
// initialised it, the handle of the library file, and the descriptors built on the first init.
//
// init and deinit may come from any thread and are serialised by the module lock. The factories and the
// descriptors are read without a lock: they only exist between the first init and the last deinit, and do
// not change in between.

#include "host/ClapApi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ClapDescriptors;

class ClapModule {
public:
    // The one module record of this library. Thread: any.
    static ClapModule& instance();

    ClapModule() = default;
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    // The first successful call looks up the already-loaded library of `pluginPath` and builds the
    // descriptors; later calls only count. False (and nothing counted) when no loaded library has that
    // path. Thread: any.
    bool init(const char* pluginPath);
    // Matches one successful init; the last one frees the descriptors. A deinit without init is ignored.
    // Thread: any.
    void deinit();
    // "clap.plugin-factory", "clap.preset-discovery-factory/2" or its draft id; null for anything else
    // and while the library is not initialised. Thread: any.
    const void* factory(const char* factoryId) const;

    // The descriptors while initialised, else null. Thread: any.
    const ClapDescriptors* descriptors() const noexcept { return published_.load(std::memory_order_acquire); }
    // Successful inits not yet matched by deinit. Thread: any.
    int32_t initCount() const;

private:
    mutable std::mutex lock_;
    int32_t initCount_ = 0;
    void* handle_ = nullptr;
    std::unique_ptr<ClapDescriptors> descriptors_;
    std::atomic<const ClapDescriptors*> published_{nullptr};
};

// The entry record's three operations, bound to ClapModule::instance(); host/ClapExport.cpp puts them
// into the exported `clap_entry`.
bool CLAP_ABI clapModuleInit(const char* pluginPath);
void CLAP_ABI clapModuleDeinit();
const void* CLAP_ABI clapModuleGetFactory(const char* factoryId);
