// The wide cascade kernel for AVX-512. Everything after the target pragma is compiled for that unit and
// lives in an unnamed namespace, except the entry point, which BiquadCascade calls only on processors (and
// operating systems) that support it.

// GCC 12's AVX-512 intrinsics that take an undefined pass-through value warn falsely about it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "dsp/BiquadCascadeWide.h"

// (clang ignores GCC's target pragma; its own attribute region does the same.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx2,fma")
#endif

namespace {

struct Avx512 {
    using V = __m512d;
    static constexpr int kMaxGroup = 3; // registers per group: the fastest in measurements
    static constexpr int kWidth = 8;
    static V load(const double* p) noexcept { return _mm512_load_pd(p); }
    static void store(double* p, V v) noexcept { _mm512_store_pd(p, v); }
    static V set1(double v) noexcept { return _mm512_set1_pd(v); }
    static V sub(V a, V b) noexcept { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) noexcept { return _mm512_mul_pd(a, b); }
    static V fmadd(V a, V b, V c) noexcept { return _mm512_fmadd_pd(a, b, c); }   // a·b + c
    static V fnmadd(V a, V b, V c) noexcept { return _mm512_fnmadd_pd(a, b, c); } // c − a·b
    // Lanes from .. to − 1 set.
    static __mmask8 lanes(int from, int to) noexcept {
        return static_cast<__mmask8>(((1u << to) - 1u) & ~((1u << from) - 1u));
    }
    static V select(__mmask8 m, V a, V b) noexcept { return _mm512_mask_blend_pd(m, b, a); } // m ? a : b
    // The block input (C doubles at in) in slot 0, slots 0 .. K − 2 of last in slots 1 .. K − 1.
    template <int C> static V shiftIn(V last, const double* in) noexcept {
        // Lanes 8, 9 select from the second source.
        if constexpr (C == 2) {
            return _mm512_permutex2var_pd(last, _mm512_set_epi64(5, 4, 3, 2, 1, 0, 9, 8),
                                          _mm512_castpd128_pd512(_mm_load_pd(in)));
        } else {
            return _mm512_permutex2var_pd(last, _mm512_set_epi64(6, 5, 4, 3, 2, 1, 0, 8),
                                          _mm512_set1_pd(*in));
        }
    }
    // The last slot (C doubles) to out.
    template <int C> static void storeLast(double* out, V y) noexcept {
        const __m128d top = _mm_castps_pd(_mm512_extractf32x4_ps(_mm512_castpd_ps(y), 3));
        if constexpr (C == 2) {
            _mm_store_pd(out, top);
        } else {
            _mm_storeh_pd(out, top);
        }
    }
};

#include "dsp/BiquadCascadeWideKernel.h"

} // namespace

void BiquadCascadeWide::directAvx512(const BiquadCascade::Stage* stages, int count, const float* in0,
                                     const float* in1, float* out0, float* out1, int n) noexcept {
    if (in1 && out1) {
        wideRun<Avx512, 2>(stages, count, in0, in1, out0, out1, n);
    } else {
        wideRun<Avx512, 1>(stages, count, in0, nullptr, out0, nullptr, n);
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
