#include "dsp/BiquadCascade.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dsp/BiquadCascadeWide.h"

namespace {

constexpr int kChunk = 256; // frames per pass through the double-precision work buffer
constexpr int kGroup = 4;   // sections advanced together sample by sample

// Arithmetic on one channel (scalar double) or two channels (one SSE2 register). Both use the same
// IEEE double operations, so a channel computes identical values in either.
struct Mono {
    using V = double;
    static constexpr int kLanes = 1;
    static V load(const double* p) noexcept { return *p; }
    static void store(double* p, V v) noexcept { *p = v; }
    static V add(V a, V b) noexcept { return a + b; }
    static V sub(V a, V b) noexcept { return a - b; }
    static V mul(V a, V b) noexcept { return a * b; }
};

struct Stereo {
    using V = __m128d;
    static constexpr int kLanes = 2;
    static V load(const double* p) noexcept { return _mm_load_pd(p); }
    static void store(double* p, V v) noexcept { _mm_store_pd(p, v); }
    static V add(V a, V b) noexcept { return _mm_add_pd(a, b); }
    static V sub(V a, V b) noexcept { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) noexcept { return _mm_mul_pd(a, b); }
};

// Coefficients and states of a group, lane-interleaved: value k of lane l at [k * lanes + l].
template <class L> struct alignas(16) PackedSection {
    double c[BiquadCascade::kCoefficients * L::kLanes];
    double s[4 * L::kLanes];
};

template <class L> void pack(const BiquadCascade::Stage& stage, PackedSection<L>& p) noexcept {
    for (int k = 0; k < BiquadCascade::kCoefficients; ++k) {
        p.c[k * L::kLanes] = stage.coefficients0[k];
        if constexpr (L::kLanes == 2) p.c[k * 2 + 1] = stage.coefficients1[k];
    }
    const BiquadCascade::SectionState* st[2] = {stage.state0, stage.state1};
    for (int l = 0; l < L::kLanes; ++l) {
        p.s[0 * L::kLanes + l] = st[l]->x1;
        p.s[1 * L::kLanes + l] = st[l]->x2;
        p.s[2 * L::kLanes + l] = st[l]->y1;
        p.s[3 * L::kLanes + l] = st[l]->y2;
    }
}

template <class L> void unpack(const PackedSection<L>& p, const BiquadCascade::Stage& stage) noexcept {
    BiquadCascade::SectionState* st[2] = {stage.state0, stage.state1};
    for (int l = 0; l < L::kLanes; ++l) {
        st[l]->x1 = p.s[0 * L::kLanes + l];
        st[l]->x2 = p.s[1 * L::kLanes + l];
        st[l]->y1 = p.s[2 * L::kLanes + l];
        st[l]->y2 = p.s[3 * L::kLanes + l];
    }
}

// G direct-form sections over n frames from `in` to `out` (distinct buffers), as a wavefront: at step t
// section j processes frame t − j, reading what section j − 1 produced at step t − 1. Sections are visited
// from the last to the first within a step, so each value is read before its producer replaces it.
//
// In the steady part every section's input history is its predecessor's output history (h1, h2, h3 =
// its last three outputs), so a section needs only three registers instead of four states and a hand-over.
// The first two frames of every section use the section's own stored input states instead (after a
// change of section count or layout the stored states need not match the predecessor's outputs), which
// the general step below does.
template <class L, int G>
__attribute__((always_inline)) inline void directGroup(PackedSection<L>* sec, const double* in, double* out,
                                                       int n) noexcept {
    using V = typename L::V;
    constexpr int S = L::kLanes;

    // General form: explicit states per section and a hand-over value between neighbours.
    V x1[G], x2[G], y1[G], y2[G], carry[G];
    for (int j = 0; j < G; ++j) {
        x1[j] = L::load(sec[j].s + 0 * S);
        x2[j] = L::load(sec[j].s + 1 * S);
        y1[j] = L::load(sec[j].s + 2 * S);
        y2[j] = L::load(sec[j].s + 3 * S);
        carry[j] = y1[j];
    }
    // Section J at step t in the general form; sections lo..hi take part in the step.
    auto visitGeneral = [&]<int J>(int t) __attribute__((always_inline)) {
        const double* c = sec[J].c;
        V x;
        if constexpr (J == 0) {
            x = L::load(in + t * S);
        } else {
            x = carry[J - 1];
        }
        const V y = L::sub(L::sub(L::add(L::add(L::mul(L::load(c), x), L::mul(L::load(c + S), x1[J])),
                                         L::mul(L::load(c + 2 * S), x2[J])),
                                  L::mul(L::load(c + 3 * S), y1[J])),
                           L::mul(L::load(c + 4 * S), y2[J]));
        x2[J] = x1[J];
        x1[J] = x;
        y2[J] = y1[J];
        y1[J] = y;
        if constexpr (J == G - 1) {
            L::store(out + (t - (G - 1)) * S, y);
        } else {
            carry[J] = y;
        }
    };
    auto generalSteps = [&]<int... I>(std::integer_sequence<int, I...>, int t, int lo, int hi)
        __attribute__((always_inline)) {
        ((G - 1 - I >= lo && G - 1 - I <= hi ? visitGeneral.template operator()<G - 1 - I>(t) : void()), ...);
    };
    auto general = [&](int t, int lo, int hi) __attribute__((always_inline)) {
        generalSteps(std::make_integer_sequence<int, G>{}, t, lo, hi);
    };

    const int steps = n + G - 1;
    const int steadyBegin = G + 1; // every section has produced two frames of this chunk
    const int steadyEnd = n;       // section 0 has no frame left after this
    if (steadyEnd <= steadyBegin) {
        for (int t = 0; t < steps; ++t)
            general(t, std::max(0, t - n + 1), std::min(t, G - 1));
    } else {
        for (int t = 0; t < steadyBegin; ++t)
            general(t, 0, std::min(t, G - 1));

        // Shared histories: h1, h2, h3 are the last three outputs of a section.
        V h1[G], h2[G], h3[G];
        for (int j = 0; j < G; ++j) {
            h1[j] = y1[j];
            h2[j] = y2[j];
            h3[j] = j + 1 < G ? x2[j + 1] : y2[j];
        }
        auto visit = [&]<int J>(int t) __attribute__((always_inline)) {
            const double* c = sec[J].c;
            V x, xa, xb;
            if constexpr (J == 0) {
                x = L::load(in + t * S);
                xa = L::load(in + (t - 1) * S);
                xb = L::load(in + (t - 2) * S);
            } else {
                x = h1[J - 1];
                xa = h2[J - 1];
                xb = h3[J - 1];
            }
            const V y = L::sub(L::sub(L::add(L::add(L::mul(L::load(c), x), L::mul(L::load(c + S), xa)),
                                             L::mul(L::load(c + 2 * S), xb)),
                                      L::mul(L::load(c + 3 * S), h1[J])),
                               L::mul(L::load(c + 4 * S), h2[J]));
            if constexpr (J + 1 < G) h3[J] = h2[J];
            h2[J] = h1[J];
            h1[J] = y;
            if constexpr (J == G - 1) L::store(out + (t - (G - 1)) * S, y);
        };
        auto stepAll = [&]<int... I>(std::integer_sequence<int, I...>, int t) __attribute__((always_inline)) {
            (visit.template operator()<G - 1 - I>(t), ...);
        };
        // Three steps per turn: the histories rotate through their registers without copies.
        int t = steadyBegin;
        for (; t + 3 <= steadyEnd; t += 3) {
            stepAll(std::make_integer_sequence<int, G>{}, t);
            stepAll(std::make_integer_sequence<int, G>{}, t + 1);
            stepAll(std::make_integer_sequence<int, G>{}, t + 2);
        }
        for (; t < steadyEnd; ++t)
            stepAll(std::make_integer_sequence<int, G>{}, t);

        // Back to explicit states for the drain.
        for (int j = 0; j < G; ++j) {
            y1[j] = h1[j];
            y2[j] = h2[j];
            if (j > 0) {
                carry[j - 1] = h1[j - 1];
                x1[j] = h2[j - 1];
                x2[j] = h3[j - 1];
            }
        }
        x1[0] = L::load(in + (n - 1) * S);
        x2[0] = L::load(in + (n - 2) * S);
        for (int t = steadyEnd; t < steps; ++t)
            general(t, t - n + 1, G - 1);
    }

    for (int j = 0; j < G; ++j) {
        L::store(sec[j].s + 0 * S, x1[j]);
        L::store(sec[j].s + 1 * S, x2[j]);
        L::store(sec[j].s + 2 * S, y1[j]);
        L::store(sec[j].s + 3 * S, y2[j]);
    }
}

template <class L>
__attribute__((always_inline)) inline void dispatchGroup(int g, PackedSection<L>* sec, const double* in,
                                                         double* out, int n) noexcept {
    switch (g) {
    case 1:
        directGroup<L, 1>(sec, in, out, n);
        break;
    case 2:
        directGroup<L, 2>(sec, in, out, n);
        break;
    case 3:
        directGroup<L, 3>(sec, in, out, n);
        break;
    default:
        directGroup<L, kGroup>(sec, in, out, n);
        break;
    }
}

template <class L> void loadChunk(const float* in0, const float* in1, double* work, int n) noexcept {
    if constexpr (L::kLanes == 1) {
        for (int t = 0; t < n; ++t)
            work[t] = static_cast<double>(in0[t]);
    } else {
        for (int t = 0; t < n; ++t) {
            work[2 * t] = static_cast<double>(in0[t]);
            work[2 * t + 1] = static_cast<double>(in1[t]);
        }
    }
}

template <class L> void storeChunk(const double* work, float* out0, float* out1, int n) noexcept {
    if constexpr (L::kLanes == 1) {
        for (int t = 0; t < n; ++t)
            out0[t] = static_cast<float>(work[t]);
    } else {
        for (int t = 0; t < n; ++t) {
            out0[t] = static_cast<float>(work[2 * t]);
            out1[t] = static_cast<float>(work[2 * t + 1]);
        }
    }
}

template <class L>
__attribute__((always_inline)) inline void runDirect(const BiquadCascade::Stage* stages, int count,
                                                     const float* in0, const float* in1, float* out0,
                                                     float* out1, int n) noexcept {
    // Two work buffers in turn: each group of sections reads one and writes the other.
    alignas(16) double work[2][kChunk * 2];
    PackedSection<L> packed[kGroup];
    for (int offset = 0; offset < n; offset += kChunk) {
        const int m = std::min(kChunk, n - offset);
        loadChunk<L>(in0 + offset, L::kLanes == 2 ? in1 + offset : nullptr, work[0], m);
        int current = 0;
        for (int first = 0; first < count; first += kGroup) {
            const int g = std::min(kGroup, count - first);
            for (int j = 0; j < g; ++j)
                pack<L>(stages[first + j], packed[j]);
            dispatchGroup<L>(g, packed, work[current], work[1 - current], m);
            for (int j = 0; j < g; ++j)
                unpack<L>(packed[j], stages[first + j]);
            current = 1 - current;
        }
        storeChunk<L>(work[current], out0 + offset, L::kLanes == 2 ? out1 + offset : nullptr, m);
    }
}

// Trapezoidal state-variable sections, one section over the chunk at a time.
template <class L> void stateVariableSection(PackedSection<L>& p, double* work, int n) noexcept {
    using V = typename L::V;
    constexpr int S = L::kLanes;
    const V g = L::load(p.c), k = L::load(p.c + S), mlp = L::load(p.c + 2 * S), mbp = L::load(p.c + 3 * S),
            mhp = L::load(p.c + 4 * S);
    alignas(16) double dv[S];
    for (int l = 0; l < S; ++l)
        dv[l] = 1.0 / (1.0 + p.c[S + l] * p.c[l]);
    const V d = L::load(dv);
    V s1 = L::load(p.s + 2 * S), s2 = L::load(p.s + 3 * S);
    V x1 = L::load(p.s), x2 = L::load(p.s + S);
    for (int t = 0; t < n; ++t) {
        const V x = L::load(work + t * S);
        const V hp = L::mul(L::sub(L::sub(x, L::mul(k, s1)), s2), d);
        const V bp = L::add(L::mul(g, hp), s1);
        const V lp = L::add(L::mul(g, bp), s2);
        const V y = L::add(L::add(L::mul(mhp, hp), L::mul(mbp, bp)), L::mul(mlp, lp));
        s1 = L::add(bp, L::mul(g, hp));
        s2 = L::add(lp, L::mul(g, bp));
        x2 = x1;
        x1 = x;
        L::store(work + t * S, y);
    }
    L::store(p.s, x1);
    L::store(p.s + S, x2);
    L::store(p.s + 2 * S, s1);
    L::store(p.s + 3 * S, s2);
}

template <class L>
void runStateVariable(const BiquadCascade::Stage* stages, int count, const float* in0, const float* in1,
                      float* out0, float* out1, int n) noexcept {
    alignas(16) double work[kChunk * 2];
    PackedSection<L> packed;
    for (int offset = 0; offset < n; offset += kChunk) {
        const int m = std::min(kChunk, n - offset);
        loadChunk<L>(in0 + offset, L::kLanes == 2 ? in1 + offset : nullptr, work, m);
        for (int i = 0; i < count; ++i) {
            pack<L>(stages[i], packed);
            stateVariableSection<L>(packed, work, m);
            unpack<L>(packed, stages[i]);
        }
        storeChunk<L>(work, out0 + offset, L::kLanes == 2 ? out1 + offset : nullptr, m);
    }
}

std::atomic<bool> vexAllowed{true};

// Asked when the library loads, not on the audio thread.
const bool kCpuHasAvx = [] {
    __builtin_cpu_init(); // static initialisers may run before the compiler runtime's own
    return __builtin_cpu_supports("avx") != 0;
}();

bool cpuHasAvx() noexcept {
    return kCpuHasAvx;
}

// Which register states the operating system saves on a context switch (XCR0); 0 without OSXSAVE.
uint64_t osSavedStates() noexcept {
    unsigned eax, ebx, ecx, edx;
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1), "c"(0));
    if (!(ecx & (1u << 27))) return 0; // OSXSAVE
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

// Asked once when the library loads: the processor's features, and whether the operating system keeps the
// wider registers (YMM: XCR0 bits 1, 2; ZMM: also bits 5, 6, 7) across context switches.
const BiquadCascade::Kernel kWidest = [] {
    __builtin_cpu_init();
    const uint64_t saved = osSavedStates();
    const bool ymm = (saved & 0x6) == 0x6;
    const bool zmm = (saved & 0xE6) == 0xE6;
    const bool avx2 = ymm && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && zmm && __builtin_cpu_supports("avx512f")) return BiquadCascade::Kernel::Avx512;
    if (avx2) return BiquadCascade::Kernel::Avx2;
    return BiquadCascade::Kernel::Baseline;
}();

BiquadCascade::Kernel initialLimit() noexcept {
    const char* name = std::getenv("VIREO_CASCADE_KERNEL");
    if (name) {
        if (std::strcmp(name, "baseline") == 0) return BiquadCascade::Kernel::Baseline;
        if (std::strcmp(name, "avx2") == 0) return BiquadCascade::Kernel::Avx2;
    }
    return BiquadCascade::Kernel::Avx512;
}

std::atomic<int> limitNow{static_cast<int>(initialLimit())};

BiquadCascade::Kernel activeKernelNow() noexcept {
    return static_cast<BiquadCascade::Kernel>(
        std::min(limitNow.load(std::memory_order_relaxed), static_cast<int>(kWidest)));
}

// The kernel compiled twice: for the SSE2 baseline and with VEX encoding (three-operand forms, fewer
// register copies). No FMA: both compute identical values.
__attribute__((noinline)) void directStereoSse2(const BiquadCascade::Stage* stages, int count,
                                                const float* in0, const float* in1, float* out0, float* out1,
                                                int n) noexcept {
    runDirect<Stereo>(stages, count, in0, in1, out0, out1, n);
}
__attribute__((noinline)) void directMonoSse2(const BiquadCascade::Stage* stages, int count, const float* in0,
                                              float* out0, int n) noexcept {
    runDirect<Mono>(stages, count, in0, nullptr, out0, nullptr, n);
}
__attribute__((noinline, target("avx"))) void directStereoAvx(const BiquadCascade::Stage* stages, int count,
                                                              const float* in0, const float* in1, float* out0,
                                                              float* out1, int n) noexcept {
    runDirect<Stereo>(stages, count, in0, in1, out0, out1, n);
}
__attribute__((noinline, target("avx"))) void directMonoAvx(const BiquadCascade::Stage* stages, int count,
                                                            const float* in0, float* out0, int n) noexcept {
    runDirect<Mono>(stages, count, in0, nullptr, out0, nullptr, n);
}

} // namespace

namespace {

// The baseline kernels know no switches: the pass runs in pieces between the switch frames of all sections,
// each section on the coefficients in effect in that piece (section by section the same arithmetic).
void directInPieces(const BiquadCascade::Stage* stages, int count, const float* in0, const float* in1,
                    float* out0, float* out1, int n) noexcept {
    constexpr int kMaxStages = 64;
    if (count > kMaxStages) {
        directInPieces(stages, kMaxStages, in0, in1, out0, out1, n);
        directInPieces(stages + kMaxStages, count - kMaxStages, out0, out1, out0, out1, n);
        return;
    }
    BiquadCascade::Stage piece[kMaxStages];
    int cursor[kMaxStages];
    for (int i = 0; i < count; ++i) {
        piece[i] = stages[i];
        piece[i].switches = nullptr;
        piece[i].switchCount = 0;
        cursor[i] = 0;
    }
    for (int pos = 0; pos < n;) {
        int end = n;
        for (int i = 0; i < count; ++i) {
            const BiquadCascade::Stage& st = stages[i];
            while (cursor[i] < st.switchCount && st.switches[cursor[i]].frame <= pos) {
                piece[i].coefficients0 = st.switches[cursor[i]].coefficients0;
                piece[i].coefficients1 = st.switches[cursor[i]].coefficients1;
                ++cursor[i];
            }
            if (cursor[i] < st.switchCount) end = std::min(end, st.switches[cursor[i]].frame);
        }
        BiquadCascade::processDirect(piece, count, in0 + pos, in1 ? in1 + pos : nullptr, out0 + pos,
                                     out1 ? out1 + pos : nullptr, end - pos);
        pos = end;
    }
}

} // namespace

void BiquadCascade::processDirect(const Stage* stages, int count, const float* in0, const float* in1,
                                  float* out0, float* out1, int n) noexcept {
    if (n <= 0) return;
    // A wide kernel pays on blocks long enough to amortise the start and end of its pipeline.
    const Kernel kernel = n < 16 ? Kernel::Baseline : activeKernelNow();
    switch (kernel) {
    case Kernel::Avx512:
        BiquadCascadeWide::directAvx512(stages, count, in0, in1, out0, out1, n);
        return;
    case Kernel::Avx2:
        BiquadCascadeWide::directAvx2(stages, count, in0, in1, out0, out1, n);
        return;
    case Kernel::Baseline:
        break;
    }
    for (int i = 0; i < count; ++i) {
        if (stages[i].switchCount > 0) {
            directInPieces(stages, count, in0, in1, out0, out1, n);
            return;
        }
    }
    const bool avx = vexAllowed.load(std::memory_order_relaxed) && cpuHasAvx();
    if (in1 && out1) {
        if (avx)
            directStereoAvx(stages, count, in0, in1, out0, out1, n);
        else
            directStereoSse2(stages, count, in0, in1, out0, out1, n);
    } else {
        if (avx)
            directMonoAvx(stages, count, in0, out0, n);
        else
            directMonoSse2(stages, count, in0, out0, n);
    }
}

void BiquadCascade::processStateVariable(const Stage* stages, int count, const float* in0, const float* in1,
                                         float* out0, float* out1, int n) noexcept {
    if (n <= 0) return;
    if (in1 && out1) {
        runStateVariable<Stereo>(stages, count, in0, in1, out0, out1, n);
    } else {
        runStateVariable<Mono>(stages, count, in0, nullptr, out0, nullptr, n);
    }
}

void BiquadCascade::directReference(const Stage* stages, int count, const float* in, float* out,
                                    int n) noexcept {
    double buffer[kChunk];
    for (int offset = 0; offset < n; offset += kChunk) {
        const int m = std::min(kChunk, n - offset);
        for (int t = 0; t < m; ++t)
            buffer[t] = static_cast<double>(in[offset + t]);
        for (int i = 0; i < count; ++i) {
            const double* c = stages[i].coefficients0;
            SectionState& s = *stages[i].state0;
            const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
            double x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
            for (int t = 0; t < m; ++t) {
                const double x = buffer[t];
                const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                buffer[t] = y;
            }
            s = {x1, x2, y1, y2};
        }
        for (int t = 0; t < m; ++t)
            out[offset + t] = static_cast<float>(buffer[t]);
    }
}

void BiquadCascade::allowVexEncoding(bool allowed) noexcept {
    vexAllowed.store(allowed, std::memory_order_relaxed);
}

bool BiquadCascade::vexEncodingActive() noexcept {
    return vexAllowed.load(std::memory_order_relaxed) && cpuHasAvx();
}

BiquadCascade::Kernel BiquadCascade::widestKernel() noexcept {
    return kWidest;
}

void BiquadCascade::setKernelLimit(Kernel widest) noexcept {
    limitNow.store(static_cast<int>(widest), std::memory_order_relaxed);
}

BiquadCascade::Kernel BiquadCascade::kernelLimit() noexcept {
    return static_cast<Kernel>(limitNow.load(std::memory_order_relaxed));
}

BiquadCascade::Kernel BiquadCascade::activeKernel() noexcept {
    return activeKernelNow();
}

const char* BiquadCascade::kernelName(Kernel kernel) noexcept {
    switch (kernel) {
    case Kernel::Avx512:
        return "AVX-512";
    case Kernel::Avx2:
        return "AVX2+FMA";
    case Kernel::Baseline:
        break;
    }
    return "SSE2";
}
