#pragma once
// Debug-time invariant and thread checks. Compiled in when VIREO_CHECKS is set (every non-Release
// build, so the test suites run with them); the shipped Release build has none.
//
// Thread rules are stated in each header ("main", "audio", "any"). The audio thread is whatever
// thread is inside an AudioThreadScope (the host adapter opens one around process and active flush);
// main-thread operations must never run inside one.

#include <cstdio>
#include <cstdlib>

namespace vireo {

// Marks the calling thread as the audio thread for the lifetime of the scope. Nestable. Thread: any.
class AudioThreadScope {
public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

    // True while the calling thread is inside a scope. Thread: any.
    static bool active() noexcept;
};

[[noreturn]] void checkFailed(const char* what, const char* file, int line) noexcept;

} // namespace vireo

#if defined(VIREO_CHECKS) && VIREO_CHECKS
#define VIREO_CHECK(cond) ((cond) ? (void)0 : ::vireo::checkFailed(#cond, __FILE__, __LINE__))
#else
#define VIREO_CHECK(cond) ((void)0)
#endif

// A main-thread operation called from the audio thread is a real-time fault.
#define VIREO_MAIN_THREAD() VIREO_CHECK(!::vireo::AudioThreadScope::active())
