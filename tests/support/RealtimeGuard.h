#pragma once
// Counts heap calls and lock acquisitions made by the current thread while a guard is armed, so tests can
// prove that an audio path neither allocates nor locks.
//
// The test executables replace the global operator new/delete and interpose malloc, calloc, realloc, free,
// posix_memalign, aligned_alloc, memalign, pthread_mutex_lock/trylock/timedlock, the pthread_rwlock lock
// calls, sem_wait/timedwait and pthread_cond_wait/timedwait, forwarding to the C library found with
// dlsym(RTLD_NEXT). The test executables export these symbols, so calls made from inside a dlopen'ed plug-in
// module (which links its C++ runtime statically but takes malloc and pthread from libc) are seen too.
//
// Under the sanitizers the interposers are left out (they clash with the sanitizer runtimes): supported()
// is false and tests skip.
//
//     RealtimeGuard guard;
//     session.processBlock(...);
//     guard.disarm();
//     EXPECT_EQ(guard.allocations(), 0u);

#include <cstdint>

class RealtimeGuard {
public:
    // Arms counting on the calling thread. Guards nest. Thread: any.
    RealtimeGuard() noexcept;
    // Disarms. Thread: the thread that created the guard.
    ~RealtimeGuard();
    RealtimeGuard(const RealtimeGuard&) = delete;
    RealtimeGuard& operator=(const RealtimeGuard&) = delete;

    // Stops counting; the counts stay frozen afterwards. Thread: the creating thread.
    void disarm() noexcept;

    // Heap calls since arming: every allocation, reallocation and release (free(nullptr) excluded).
    // Thread: the creating thread.
    uint64_t allocations() const noexcept;
    // Lock, semaphore and condition-wait calls since arming. Thread: the creating thread.
    uint64_t locks() const noexcept;

    // False when the interposers are not built in (sanitizer builds). Thread: any.
    static bool supported() noexcept;

private:
    uint64_t allocStart_ = 0, lockStart_ = 0;
    uint64_t allocEnd_ = 0, lockEnd_ = 0;
    bool armed_ = false;
};
