// The wide cascade kernel for AVX2 with FMA. Everything after the target pragma is compiled for that unit
// and lives in an unnamed namespace, except the entry point, which BiquadCascade calls only on processors
// (and operating systems) that support it.

#include <immintrin.h>

#include "dsp/BiquadCascadeWide.h"

// (clang ignores GCC's target pragma; its own attribute region does the same.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

namespace {

struct Avx2 {
    using V = __m256d;
    static constexpr int kMaxGroup = 3; // registers per group: the fastest in measurements
    static constexpr int kWidth = 4;
    static V load(const double* p) noexcept { return _mm256_load_pd(p); }
    static void store(double* p, V v) noexcept { _mm256_store_pd(p, v); }
    static V set1(double v) noexcept { return _mm256_set1_pd(v); }
    static V sub(V a, V b) noexcept { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) noexcept { return _mm256_mul_pd(a, b); }
    static V fmadd(V a, V b, V c) noexcept { return _mm256_fmadd_pd(a, b, c); }   // a·b + c
    static V fnmadd(V a, V b, V c) noexcept { return _mm256_fnmadd_pd(a, b, c); } // c − a·b
    // Lanes from .. to − 1 set.
    static V lanes(int from, int to) noexcept {
        const V index = _mm256_set_pd(3, 2, 1, 0);
        return _mm256_and_pd(_mm256_cmp_pd(index, _mm256_set1_pd(from), _CMP_GE_OQ),
                             _mm256_cmp_pd(index, _mm256_set1_pd(to), _CMP_LT_OQ));
    }
    static V select(V m, V a, V b) noexcept { return _mm256_blendv_pd(b, a, m); } // m ? a : b
    // The block input (C doubles at in) in slot 0, slots 0 .. K − 2 of last in slots 1 .. K − 1.
    template <int C> static V shiftIn(V last, const double* in) noexcept {
        if constexpr (C == 2) {
            return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(in)), _mm256_castpd256_pd128(last),
                                        1);
        } else {
            return _mm256_blend_pd(_mm256_permute4x64_pd(last, _MM_SHUFFLE(2, 1, 0, 0)),
                                   _mm256_broadcast_sd(in), 1);
        }
    }
    // The last slot (C doubles) to out.
    template <int C> static void storeLast(double* out, V y) noexcept {
        if constexpr (C == 2) {
            _mm_store_pd(out, _mm256_extractf128_pd(y, 1));
        } else {
            _mm_storeh_pd(out, _mm256_extractf128_pd(y, 1));
        }
    }
};

#include "dsp/BiquadCascadeWideKernel.h"

} // namespace

void BiquadCascadeWide::directAvx2(const BiquadCascade::Stage* stages, int count, const float* in0,
                                   const float* in1, float* out0, float* out1, int n) noexcept {
    if (in1 && out1) {
        wideRun<Avx2, 2>(stages, count, in0, in1, out0, out1, n);
    } else {
        wideRun<Avx2, 1>(stages, count, in0, nullptr, out0, nullptr, n);
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
