/*
 * Replaces the C heap functions, the C++ allocation operators and a set of pthread and semaphore
 * lock calls with forwarders. Each forwarder bumps a per-thread counter and then calls the next
 * definition found with dlsym(RTLD_NEXT). Counting happens only while tDepth is above zero:
 * RealtimeGuard's constructor raises it, and disarm lowers it and freezes the guard's end
 * snapshot. Heap functions are resolved together by resolveHeap, from a load-time constructor or
 * from the first heap call, and until malloc's slot is filled, requests are served from a static
 * bootstrap buffer. The C++ operators go through the interposed malloc, posix_memalign and free,
 * so each new or delete is counted exactly once.
 */
#include "tests/support/RealtimeGuard.h"

// Counting interposes malloc/new and the pthread lock calls. Sanitizers interpose them too, and on Windows a
// statically linked module cannot be interposed from the test program: there the guard reports that it is
// unsupported and the tests that need it skip.
#if !defined(VIREO_SANITIZED) && !defined(_WIN32)

#include <atomic>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>
#include <time.h>

namespace {

// Per-thread counters. Initial-exec TLS: reading them never allocates, even from inside malloc.
#define VIREO_TLS __attribute__((tls_model("initial-exec"))) thread_local
// Nesting depth of armed guards on this thread. Nested guards share one set of counters and each
// reads its own difference.
VIREO_TLS int tDepth = 0;
// Running totals that are never reset: a guard records the value when it is armed and subtracts
// it.
VIREO_TLS uint64_t tAllocations = 0;
VIREO_TLS uint64_t tLocks = 0;

// Called before forwarding, so a call counts even when the forwarded call then fails.
inline void countAllocation() noexcept {
    if (tDepth > 0) ++tAllocations;
}
inline void countLock() noexcept {
    if (tDepth > 0) ++tLocks;
}

// dlsym may itself allocate (its error buffer); those early requests are served from this buffer, whose
// blocks are never released. Each block carries its size in front for realloc.
constexpr size_t kBootstrapSize = 64 * 1024;
// Offsets are aligned relative to the buffer start. The buffer's own 64-byte alignment is what
// makes the returned addresses aligned for requests of up to 64.
alignas(64) unsigned char gBootstrap[kBootstrapSize];
// Bytes handed out so far. It only grows, so a bootstrap block is never reused.
std::atomic<size_t> gBootstrapUsed{0};

// Lets free skip bootstrap pointers and lets realloc move them onto the real heap.
bool inBootstrap(const void* p) noexcept {
    const auto* b = static_cast<const unsigned char*>(p);
    return b >= gBootstrap && b < gBootstrap + kBootstrapSize;
}

// Lock-free bump allocation. start leaves room for a size header in front and is rounded up to the
// alignment, which must be a power of two for the mask to work. With an 8-byte size_t, used 0 and
// alignment 16: start = (0 + 8 + 15) & ~15 = 16, the size goes into bytes 8..15, and used becomes
// 16 + size. When the exchange loses to another thread, used holds the new value and the offsets
// are recomputed.
void* bootstrapAlloc(size_t size, size_t alignment = 16) noexcept {
    if (alignment < 16) alignment = 16;
    size_t used = gBootstrapUsed.load(std::memory_order_relaxed);
    for (;;) {
        size_t start = (used + sizeof(size_t) + alignment - 1) & ~(alignment - 1);
        size_t end = start + size;
        // A full buffer yields null, which each caller passes on as an allocation failure.
        if (end > kBootstrapSize) return nullptr;
        if (gBootstrapUsed.compare_exchange_weak(used, end, std::memory_order_relaxed)) {
            std::memcpy(gBootstrap + start - sizeof(size_t), &size, sizeof(size_t));
            return gBootstrap + start;
        }
    }
}

// Reads the header that bootstrapAlloc wrote, so p must be a pointer for which inBootstrap is
// true.
size_t bootstrapSize(const void* p) noexcept {
    size_t size;
    std::memcpy(&size, static_cast<const unsigned char*>(p) - sizeof(size_t), sizeof(size_t));
    return size;
}

using MallocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using PosixMemalignFn = int (*)(void**, size_t, size_t);
using AlignedAllocFn = void* (*)(size_t, size_t);

std::atomic<MallocFn> gMalloc{nullptr};
std::atomic<FreeFn> gFree{nullptr};
std::atomic<CallocFn> gCalloc{nullptr};
std::atomic<ReallocFn> gRealloc{nullptr};
std::atomic<PosixMemalignFn> gPosixMemalign{nullptr};
std::atomic<AlignedAllocFn> gAlignedAlloc{nullptr};
std::atomic<AlignedAllocFn> gMemalign{nullptr};
std::atomic<int> gResolveState{0}; // 0 not yet, 1 in progress, 2 done

// RTLD_NEXT skips this executable's own definitions and finds the next one in load order, so the
// forwarders never call themselves.
template <class Fn> void resolveOne(std::atomic<Fn>& slot, const char* name) noexcept {
    slot.store(reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name)), std::memory_order_release);
}

// Heap functions are resolved together, once; calls that arrive meanwhile (dlsym's own) use the bootstrap.
void resolveHeap() noexcept {
    // Only the caller that moves the state from 0 to 1 resolves. A call arriving during
    // resolution, such as dlsym allocating, returns here with a null slot and falls back to the
    // bootstrap buffer.
    int expected = 0;
    if (!gResolveState.compare_exchange_strong(expected, 1)) return;
    resolveOne(gFree, "free");
    resolveOne(gCalloc, "calloc");
    resolveOne(gRealloc, "realloc");
    resolveOne(gPosixMemalign, "posix_memalign");
    resolveOne(gAlignedAlloc, "aligned_alloc");
    resolveOne(gMemalign, "memalign");
    resolveOne(gMalloc, "malloc"); // last: its presence marks the set as usable
    // Once the state is 2, heapFn never retries, so a slot that dlsym left null stays null.
    gResolveState.store(2, std::memory_order_release);
}

// The fast path is a single acquire load. Resolution is tried only while the state is still 0.
template <class Fn> Fn heapFn(std::atomic<Fn>& slot) noexcept {
    Fn fn = slot.load(std::memory_order_acquire);
    if (!fn && gResolveState.load(std::memory_order_acquire) == 0) {
        resolveHeap();
        fn = slot.load(std::memory_order_acquire);
    }
    return fn;
}

// Lock functions are resolved one by one on first use; dlsym takes no interposable lock.
template <class Fn> Fn lockFn(std::atomic<Fn>& slot, const char* name) noexcept {
    Fn fn = slot.load(std::memory_order_acquire);
    if (!fn) {
        resolveOne(slot, name);
        fn = slot.load(std::memory_order_acquire);
    }
    return fn;
}

// Resolves at load time so the heap set is usually ready before the program's own code runs.
// Earlier calls still reach resolveHeap through heapFn.
__attribute__((constructor)) void resolveEarly() {
    resolveHeap();
}

} // namespace

// ---- C heap
// ------------------------------------------------------------------------------------------------

extern "C" {

// A null fn means resolution is under way, or malloc was not found. Such requests come from the
// bootstrap buffer and are not counted.
void* malloc(size_t size) noexcept {
    MallocFn fn = heapFn(gMalloc);
    if (!fn) return bootstrapAlloc(size);
    countAllocation();
    return fn(size);
}

// free(nullptr) returns before counting. Bootstrap blocks are never released.
void free(void* p) noexcept {
    if (!p || inBootstrap(p)) return;
    countAllocation();
    heapFn(gFree)(p);
}

void* calloc(size_t count, size_t size) noexcept {
    CallocFn fn = heapFn(gCalloc);
    if (!fn) {
        // Rejects count * size when the product would wrap. For example, with size 8, any count
        // above SIZE_MAX / 8 fails here.
        if (size && count > SIZE_MAX / size) return nullptr;
        return bootstrapAlloc(count * size); // the bootstrap buffer is zeroed and never reused
    }
    countAllocation();
    return fn(count, size);
}

// A bootstrap block moves to a fresh malloc block, which malloc counts, and the old bytes stay in
// the buffer. The copy takes the smaller of the recorded size and the new size.
void* realloc(void* p, size_t size) noexcept {
    if (p && inBootstrap(p)) {
        void* fresh = malloc(size);
        if (fresh) {
            const size_t old = bootstrapSize(p);
            std::memcpy(fresh, p, old < size ? old : size);
        }
        return fresh;
    }
    ReallocFn fn = heapFn(gRealloc);
    // With no resolved realloc, the call yields null and p stays valid.
    if (!fn) return nullptr;
    countAllocation();
    return fn(p, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    PosixMemalignFn fn = heapFn(gPosixMemalign);
    if (!fn) {
        *out = bootstrapAlloc(size, alignment);
        return *out ? 0 : 12; // ENOMEM
    }
    countAllocation();
    return fn(out, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    AlignedAllocFn fn = heapFn(gAlignedAlloc);
    if (!fn) return bootstrapAlloc(size, alignment);
    countAllocation();
    return fn(alignment, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    AlignedAllocFn fn = heapFn(gMemalign);
    if (!fn) return bootstrapAlloc(size, alignment);
    countAllocation();
    return fn(alignment, size);
}

// ---- Locks
// -------------------------------------------------------------------------------------------------

#define VIREO_FORWARD_LOCK(ret, name, params, args)                                                          \
    ret name params noexcept {                                                                               \
        static std::atomic<ret(*) params> slot{nullptr};                                                     \
        countLock();                                                                                         \
        return lockFn(slot, #name) args;                                                                     \
    }

// Each forwarder has its own static slot, resolved on its first call by lockFn. The call is
// counted before forwarding, so a trylock that fails still counts.
VIREO_FORWARD_LOCK(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
VIREO_FORWARD_LOCK(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
VIREO_FORWARD_LOCK(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))
VIREO_FORWARD_LOCK(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
VIREO_FORWARD_LOCK(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
VIREO_FORWARD_LOCK(int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
VIREO_FORWARD_LOCK(int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
VIREO_FORWARD_LOCK(int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
VIREO_FORWARD_LOCK(int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))

// Cancellation points: declared without noexcept by the C library.
#define VIREO_FORWARD_WAIT(ret, name, params, args)                                                          \
    ret name params {                                                                                        \
        static std::atomic<ret(*) params> slot{nullptr};                                                     \
        countLock();                                                                                         \
        return lockFn(slot, #name) args;                                                                     \
    }

VIREO_FORWARD_WAIT(int, sem_wait, (sem_t * s), (s))
VIREO_FORWARD_WAIT(int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t))
VIREO_FORWARD_WAIT(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
VIREO_FORWARD_WAIT(int, pthread_cond_timedwait,
                   (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))

} // extern "C"

// ---- C++ heap
// ---------------------------------------------------------------------------------------------- Routed
// through malloc/free above, which do the counting.

namespace {
// Keeps the throwing operator new contract. A zero-size request gets one byte. On failure, the
// installed new_handler runs and the allocation is retried, until a block arrives or no handler is
// set, at which point bad_alloc is thrown.
void* allocateOrThrow(size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocateAlignedOrThrow(size_t size, std::align_val_t alignment) {
    size_t a = static_cast<size_t>(alignment);
    // posix_memalign needs an alignment of at least sizeof(void*), so smaller requested alignments
    // are raised to it.
    if (a < sizeof(void*)) a = sizeof(void*);
    if (size == 0) size = 1;
    for (;;) {
        void* p = nullptr;
        if (posix_memalign(&p, a, size) == 0) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
} // namespace

void* operator new(size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](size_t size) {
    return allocateOrThrow(size);
}
// The nothrow forms skip the new_handler loop and return malloc's result directly, which is null
// on failure.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t a) {
    return allocateAlignedOrThrow(size, a);
}
void* operator new[](size_t size, std::align_val_t a) {
    return allocateAlignedOrThrow(size, a);
}
// Turns the bad_alloc of the throwing path, or anything a new_handler throws, into a null result.
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocateAlignedOrThrow(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocateAlignedOrThrow(size, a);
    } catch (...) {
        return nullptr;
    }
}
// Every delete form ends in free, which also takes blocks from posix_memalign. The size and
// alignment arguments are not needed.
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    free(p);
}

// The snapshots are taken before tDepth rises. Arming while another guard is armed on this thread
// only deepens the nesting.
RealtimeGuard::RealtimeGuard() noexcept : allocStart_(tAllocations), lockStart_(tLocks), armed_(true) {
    ++tDepth;
}

// Does nothing more after an explicit disarm, because disarm checks armed_.
RealtimeGuard::~RealtimeGuard() {
    disarm();
}

// Freezes the end values before lowering the depth. A second call returns early, so the depth is
// lowered only once per guard.
void RealtimeGuard::disarm() noexcept {
    if (!armed_) return;
    allocEnd_ = tAllocations;
    lockEnd_ = tLocks;
    armed_ = false;
    --tDepth;
}

// While armed, reads the live counter, so the value grows until disarm and is fixed afterwards.
uint64_t RealtimeGuard::allocations() const noexcept {
    return (armed_ ? tAllocations : allocEnd_) - allocStart_;
}

uint64_t RealtimeGuard::locks() const noexcept {
    return (armed_ ? tLocks : lockEnd_) - lockStart_;
}

bool RealtimeGuard::supported() noexcept {
    return true;
}

#else // VIREO_SANITIZED or _WIN32

// The guard counts nothing here, and supported() returning false tells tests to skip.
RealtimeGuard::RealtimeGuard() noexcept = default;
RealtimeGuard::~RealtimeGuard() = default;
void RealtimeGuard::disarm() noexcept {}
uint64_t RealtimeGuard::allocations() const noexcept {
    return 0;
}
uint64_t RealtimeGuard::locks() const noexcept {
    return 0;
}
bool RealtimeGuard::supported() noexcept {
    return false;
}

#endif
