// The wide direct-form cascade kernel, as a template over a vector unit. Private to the kernel translation
// units (BiquadCascadeAvx2.cpp, BiquadCascadeAvx512.cpp): each includes it once, inside its own
// target("...") region and after all other headers, so that everything here is compiled for that unit only
// and nothing of it can be shared with code that runs before the processor check. Hence no include guard,
// no includes and everything in an unnamed namespace.
//
// Layout. A register holds W doubles: K = W / C slots of C channels (C = 2 for a stereo pass, 1 for mono).
// A group of G registers carries S = G·K consecutive sections: section s = p + G·k sits in register p,
// slot k. The group advances as a wavefront, one frame per step: at step t section s processes frame t − s.
// Register p (p ≥ 1) then takes as its input exactly what register p − 1 produced in the previous step,
// lane for lane; register 0 takes the block input in slot 0 and, in slot k, what slot k − 1 of register
// G − 1 produced (a shift by one slot). So one register operation advances K sections of C channels.
//
// Each section computes y = b0·x + b1·x₁ + b2·x₂ − a1·y₁ − a2·y₂ with fused multiply-adds, ordered so that
// the values of the previous step enter last: ((b2·x₂ − a2·y₂) + b1·x₁ − a1·y₁) + b0·x. The rounding
// therefore differs from the baseline kernel's by a few units in the last place of a double.
//
// Steady steps keep three output histories per register and read a section's input history from its
// predecessor's; the first S + 1 steps and the last S − 1 steps of a chunk (where some sections have no
// frame, and where stored states need not follow from the predecessor's outputs) keep explicit states and
// update only the lanes whose section has a frame.

namespace {

constexpr int kWideChunk = 256; // frames per pass through the double-precision work buffer

template <class W, int G> struct alignas(64) WidePacked {
    double c[G][5][W::kWidth]; // b0 b1 b2 a1 a2 per lane
    double s[G][4][W::kWidth]; // x1 x2 y1 y2 per lane
};

// The coefficient sets of a stage in effect at frame f of the pass.
inline void wideCoefficientsAt(const BiquadCascade::Stage& st, int f, const double*& c0,
                               const double*& c1) noexcept {
    c0 = st.coefficients0;
    c1 = st.coefficients1;
    for (int i = 0; i < st.switchCount && st.switches[i].frame <= f; ++i) {
        c0 = st.switches[i].coefficients0;
        c1 = st.switches[i].coefficients1;
    }
}

// Sections of a group whose coefficients switch within the chunk, filed by the wavefront step of their
// next switch (one list per step), so that a step costs one look-up and a switch a few stores.
struct WideMovers {
    struct Mover {
        int p, lane, s; // register, first lane, section in the group
        const BiquadCascade::Switch* switches;
        int count, cursor;
        int nextInStep;
    };
    static constexpr int kSteps = kWideChunk + 64; // a chunk's steps: frames plus the group's sections
    Mover movers[64];
    int count = 0;
    int offset = 0, end = 0; // the chunk's frames in the pass
    short atStep[kSteps];    // first mover due at a step, −1 for none
    void clear(int steps) noexcept {
        for (int t = 0; t < steps && t < kSteps; ++t)
            atStep[t] = -1;
    }
    // Files mover i under the step of its next switch within the chunk.
    void file(int i) noexcept {
        Mover& m = movers[i];
        if (m.cursor >= m.count || m.switches[m.cursor].frame >= end) return;
        const int step = m.switches[m.cursor].frame - offset + m.s;
        m.nextInStep = atStep[step];
        atStep[step] = static_cast<short>(i);
    }
};

template <class W, int C, int G>
inline void widePack(const BiquadCascade::Stage* stages, int first, int count, WidePacked<W, G>& pk,
                     int offset, WideMovers& movers) noexcept {
    constexpr int K = W::kWidth / C;
    for (int p = 0; p < G; ++p) {
        for (int lane = 0; lane < W::kWidth; ++lane) {
            const int k = lane / C, ch = lane % C;
            const int s = p + G * k;
            const int stage = first + s;
            if (s < G * K && stage < count) {
                const BiquadCascade::Stage& st = stages[stage];
                const double *c0, *c1;
                wideCoefficientsAt(st, offset, c0, c1);
                const double* c = ch == 0 ? c0 : c1;
                if (ch == 0 && st.switchCount > 0) {
                    int cursor = 0;
                    while (cursor < st.switchCount && st.switches[cursor].frame <= offset)
                        ++cursor;
                    movers.movers[movers.count++] = {p, lane, s, st.switches, st.switchCount, cursor, -1};
                }
                const BiquadCascade::SectionState* state = ch == 0 ? st.state0 : st.state1;
                for (int i = 0; i < 5; ++i)
                    pk.c[p][i][lane] = c[i];
                pk.s[p][0][lane] = state->x1;
                pk.s[p][1][lane] = state->x2;
                pk.s[p][2][lane] = state->y1;
                pk.s[p][3][lane] = state->y2;
            } else {
                // Padding: a section that passes its input unchanged.
                pk.c[p][0][lane] = 1.0;
                for (int i = 1; i < 5; ++i)
                    pk.c[p][i][lane] = 0.0;
                for (int i = 0; i < 4; ++i)
                    pk.s[p][i][lane] = 0.0;
            }
        }
    }
}

template <class W, int C, int G>
inline void wideUnpack(const WidePacked<W, G>& pk, const BiquadCascade::Stage* stages, int first,
                       int count) noexcept {
    for (int p = 0; p < G; ++p) {
        for (int lane = 0; lane < W::kWidth; ++lane) {
            const int k = lane / C, ch = lane % C;
            const int stage = first + p + G * k;
            if (stage >= count) continue;
            const BiquadCascade::Stage& st = stages[stage];
            BiquadCascade::SectionState* state = ch == 0 ? st.state0 : st.state1;
            state->x1 = pk.s[p][0][lane];
            state->x2 = pk.s[p][1][lane];
            state->y1 = pk.s[p][2][lane];
            state->y2 = pk.s[p][3][lane];
        }
    }
}

template <class W, int C, int G>
__attribute__((always_inline)) inline void wideGroup(WidePacked<W, G>& pk, const double* in, double* out,
                                                     int n, WideMovers& movers) noexcept {
    using V = typename W::V;
    constexpr int K = W::kWidth / C;
    constexpr int S = G * K;
    alignas(16) const double zeros[2] = {};

    V x1[G], x2[G], y1[G], y2[G], y3[G];
#pragma GCC unroll 8
    for (int p = 0; p < G; ++p) {
        x1[p] = W::load(pk.s[p][0]);
        x2[p] = W::load(pk.s[p][1]);
        y1[p] = W::load(pk.s[p][2]);
        y2[p] = W::load(pk.s[p][3]);
        y3[p] = y2[p];
    }
    auto section = [&](int p, V x, V xa, V xb, V ya, V yb) __attribute__((always_inline)) {
        V u = W::fnmadd(W::load(pk.c[p][4]), yb, W::mul(W::load(pk.c[p][2]), xb));
        u = W::fmadd(W::load(pk.c[p][1]), xa, u);
        u = W::fnmadd(W::load(pk.c[p][3]), ya, u);
        return W::fmadd(W::load(pk.c[p][0]), x, u);
    };

    // Switches due at step t: the section's lanes take their new coefficients before the step.
    auto switchAt = [&](int t) __attribute__((noinline)) {
        int i = movers.atStep[t];
        movers.atStep[t] = -1;
        while (i >= 0) {
            WideMovers::Mover& m = movers.movers[i];
            const int next = m.nextInStep;
            while (m.cursor < m.count && m.switches[m.cursor].frame < movers.end &&
                   m.switches[m.cursor].frame - movers.offset + m.s == t) {
                const double* c[2] = {m.switches[m.cursor].coefficients0, m.switches[m.cursor].coefficients1};
                for (int ch = 0; ch < C; ++ch)
                    for (int k = 0; k < 5; ++k)
                        pk.c[m.p][k][m.lane + ch] = c[ch][k];
                ++m.cursor;
            }
            movers.file(i);
            i = next;
        }
    };

    // A step with explicit states, updating only the lanes whose section has a frame (0 ≤ t − s < n): in
    // register p the slots from b to a − 1.
    auto general = [&](int t) __attribute__((always_inline)) {
        if (movers.atStep[t] >= 0) switchAt(t);
        const V x0 = W::template shiftIn<C>(y1[G - 1], t < n ? in + t * C : zeros);
#pragma GCC unroll 8
        for (int p = G - 1; p >= 0; --p) {
            const int a = t < p ? 0 : (t - p) / G + 1 < K ? (t - p) / G + 1 : K;
            const int b = t - n < p ? 0 : (t - n - p) / G + 1 < K ? (t - n - p) / G + 1 : K;
            if (a == b) continue;
            const V x = p == 0 ? x0 : y1[p - 1];
            const V y = section(p, x, x1[p], x2[p], y1[p], y2[p]);
            if (b == 0 && a == K) {
                x2[p] = x1[p];
                x1[p] = x;
                y2[p] = y1[p];
                y1[p] = y;
            } else {
                const auto m = W::lanes(b * C, a * C);
                x2[p] = W::select(m, x1[p], x2[p]);
                x1[p] = W::select(m, x, x1[p]);
                y2[p] = W::select(m, y1[p], y2[p]);
                y1[p] = W::select(m, y, y1[p]);
            }
        }
        if (t >= S - 1) W::template storeLast<C>(out + (t - (S - 1)) * C, y1[G - 1]);
    };
    // A step in which every section has a frame and has seen two frames of its predecessor.
    auto steady = [&](int t) __attribute__((always_inline)) {
        if (movers.atStep[t] >= 0) [[unlikely]]
            switchAt(t);
        const V x0 = W::template shiftIn<C>(y1[G - 1], in + t * C);
#pragma GCC unroll 8
        for (int p = G - 1; p >= 1; --p) {
            const V y = section(p, y1[p - 1], y2[p - 1], y3[p - 1], y1[p], y2[p]);
            y3[p] = y2[p];
            y2[p] = y1[p];
            y1[p] = y;
        }
        const V y = section(0, x0, x1[0], x2[0], y1[0], y2[0]);
        x2[0] = x1[0];
        x1[0] = x0;
        y3[0] = y2[0];
        y2[0] = y1[0];
        y1[0] = y;
        W::template storeLast<C>(out + (t - (S - 1)) * C, y1[G - 1]);
    };

    const int steps = n + S - 1;
    const int steadyBegin = S + 1;
    if (n <= steadyBegin) {
        for (int t = 0; t < steps; ++t)
            general(t);
    } else {
        for (int t = 0; t < steadyBegin; ++t)
            general(t);
#pragma GCC unroll 8
        for (int p = 0; p + 1 < G; ++p)
            y3[p] = x2[p + 1];
        int t = steadyBegin;
        for (; t + 3 <= n; t += 3) {
            steady(t);
            steady(t + 1);
            steady(t + 2);
        }
        for (; t < n; ++t)
            steady(t);
#pragma GCC unroll 8
        for (int p = 1; p < G; ++p) {
            x1[p] = y2[p - 1];
            x2[p] = y3[p - 1];
        }
        for (int t = n; t < steps; ++t)
            general(t);
    }
#pragma GCC unroll 8
    for (int p = 0; p < G; ++p) {
        W::store(pk.s[p][0], x1[p]);
        W::store(pk.s[p][1], x2[p]);
        W::store(pk.s[p][2], y1[p]);
        W::store(pk.s[p][3], y2[p]);
    }
}

template <class W, int C, int G>
inline void wideRunGroup(const BiquadCascade::Stage* stages, int first, int count, const double* in,
                         double* out, int n, int offset) noexcept {
    WidePacked<W, G> pk;
    WideMovers movers;
    movers.offset = offset;
    movers.end = offset + n;
    widePack<W, C, G>(stages, first, count, pk, offset, movers);
    movers.clear(n + G * (W::kWidth / C));
    for (int i = 0; i < movers.count; ++i)
        movers.file(i);
    wideGroup<W, C, G>(pk, in, out, n, movers);
    wideUnpack<W, C, G>(pk, stages, first, count);
}

// Float input to the double work buffer (channels interleaved), four frames per turn.
template <int C> inline void wideLoad(const float* in0, const float* in1, double* work, int m) noexcept {
    int t = 0;
    if constexpr (C == 1) {
        for (; t + 4 <= m; t += 4)
            _mm256_store_pd(work + t, _mm256_cvtps_pd(_mm_loadu_ps(in0 + t)));
        for (; t < m; ++t)
            work[t] = static_cast<double>(in0[t]);
    } else {
        for (; t + 4 <= m; t += 4) {
            const __m256d l = _mm256_cvtps_pd(_mm_loadu_ps(in0 + t)),
                          r = _mm256_cvtps_pd(_mm_loadu_ps(in1 + t));
            const __m256d even = _mm256_unpacklo_pd(l, r),
                          odd = _mm256_unpackhi_pd(l, r); // l0 r0 l2 r2, l1 r1 l3 r3
            _mm256_store_pd(work + 2 * t, _mm256_permute2f128_pd(even, odd, 0x20));
            _mm256_store_pd(work + 2 * t + 4, _mm256_permute2f128_pd(even, odd, 0x31));
        }
        for (; t < m; ++t) {
            work[2 * t] = static_cast<double>(in0[t]);
            work[2 * t + 1] = static_cast<double>(in1[t]);
        }
    }
}

// The work buffer back to float output.
template <int C> inline void wideStore(const double* work, float* out0, float* out1, int m) noexcept {
    int t = 0;
    if constexpr (C == 1) {
        for (; t + 4 <= m; t += 4)
            _mm_storeu_ps(out0 + t, _mm256_cvtpd_ps(_mm256_load_pd(work + t)));
        for (; t < m; ++t)
            out0[t] = static_cast<float>(work[t]);
    } else {
        for (; t + 4 <= m; t += 4) {
            const __m256d a = _mm256_load_pd(work + 2 * t), b = _mm256_load_pd(work + 2 * t + 4);
            const __m256d even = _mm256_permute2f128_pd(a, b, 0x20), odd = _mm256_permute2f128_pd(a, b, 0x31);
            _mm_storeu_ps(out0 + t, _mm256_cvtpd_ps(_mm256_unpacklo_pd(even, odd)));
            _mm_storeu_ps(out1 + t, _mm256_cvtpd_ps(_mm256_unpackhi_pd(even, odd)));
        }
        for (; t < m; ++t) {
            out0[t] = static_cast<float>(work[2 * t]);
            out1[t] = static_cast<float>(work[2 * t + 1]);
        }
    }
}

template <class W, int C>
inline void wideRun(const BiquadCascade::Stage* stages, int count, const float* in0, const float* in1,
                    float* out0, float* out1, int n) noexcept {
    constexpr int K = W::kWidth / C;
    alignas(64) double work[2][kWideChunk * C];
    for (int offset = 0; offset < n; offset += kWideChunk) {
        const int m = n - offset < kWideChunk ? n - offset : kWideChunk;
        wideLoad<C>(in0 + offset, C == 2 ? in1 + offset : nullptr, work[0], m);
        int current = 0;
        for (int first = 0; first < count; first += W::kMaxGroup * K) {
            const int left = count - first;
            const int g = left >= W::kMaxGroup * K ? W::kMaxGroup : (left + K - 1) / K;
            const double* src = work[current];
            double* dst = work[1 - current];
            switch (g) {
            case 1:
                wideRunGroup<W, C, 1>(stages, first, count, src, dst, m, offset);
                break;
            case 2:
                wideRunGroup<W, C, 2>(stages, first, count, src, dst, m, offset);
                break;
            case 3:
                wideRunGroup<W, C, 3>(stages, first, count, src, dst, m, offset);
                break;
            case 4:
                if constexpr (W::kMaxGroup >= 4)
                    wideRunGroup<W, C, 4>(stages, first, count, src, dst, m, offset);
                break;
            case 5:
                if constexpr (W::kMaxGroup >= 5)
                    wideRunGroup<W, C, 5>(stages, first, count, src, dst, m, offset);
                break;
            default:
                if constexpr (W::kMaxGroup >= 6)
                    wideRunGroup<W, C, 6>(stages, first, count, src, dst, m, offset);
                break;
            }
            current = 1 - current;
        }
        wideStore<C>(work[current], out0 + offset, C == 2 ? out1 + offset : nullptr, m);
    }
}

} // namespace
