#pragma once
// Flushes denormal results and inputs to zero for the lifetime of the scope and restores the previous
// floating-point mode afterwards. Denormals in decaying filter states and reverb-like tails are
// thousands of times slower on most processors and carry no audible signal.
//   SSE: MXCSR flush-to-zero (0x8000) and denormals-are-zero (0x0040).
//   AArch64: FPCR flush-to-zero (bit 24).
// Other targets: no effect.

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define VIREO_DENORMALS_SSE 1
#endif

class ScopedFlushDenormals {
public:
    // Thread: audio (the mode belongs to the calling thread).
    ScopedFlushDenormals() noexcept {
#if defined(VIREO_DENORMALS_SSE)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFlushBits);
#elif defined(__aarch64__)
        uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        saved_ = fpcr;
        fpcr |= (uint64_t{1} << 24);
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
    }
    ~ScopedFlushDenormals() {
#if defined(VIREO_DENORMALS_SSE)
        _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_));
#endif
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

    // Flush-to-zero | denormals-are-zero in MXCSR.
    static constexpr unsigned kFlushBits = 0x8040;

private:
    uint64_t saved_ = 0;
};
