#pragma once
// Double-precision biquad cascades over blocks of float samples: the processing kernels of BiquadFilter.
//
// Float input is converted to double, every section computes in double precision (also between sections,
// and between the bands of a cascade that spans several band filters), and the result is stored as float.
// A cascade is a list of stages: one digital section each, with five coefficients per channel.
//
// The direct-form kernel computes y = b0·x + b1·x₁ + b2·x₂ − a1·y₁ − a2·y₂ in exactly this order for every
// section and sample, so its output is bit-identical to plain section-by-section processing
// (directReference). It is fast because it interleaves independent work: both channels of a stereo pair
// share one SSE2 register, and several sections advance together sample by sample (section j works on
// sample t − j while section 0 works on sample t), so the recurrences of different sections overlap in
// the pipeline instead of each section waiting on its own feedback over the whole block.

#include <cstdint>

class BiquadCascade {
public:
    static constexpr int kCoefficients = 5;

    // State of one section for one channel: direct form (x₁, x₂, y₁, y₂); state-variable form
    // (x₁, x₂, s₁, s₂), where x₁, x₂ still track the last two inputs.
    struct SectionState {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    // A change of a section's coefficients within a pass: from frame `frame` (counted from the first frame of
    // the pass) on, the section uses these coefficient sets.
    struct Switch {
        int frame;
        const double* coefficients0;
        const double* coefficients1;
    };

    // One section of a cascade. coefficients1/state1 belong to the second channel of a stereo pass and are
    // ignored in mono passes; the two channels may share one coefficient array. A section whose
    // coefficients change during the pass (a moving band) lists the changes in switches, by ascending
    // frame (0 < frame < n), so that it can stay in one pass with the steady sections around it.
    struct Stage {
        const double* coefficients0 = nullptr;
        const double* coefficients1 = nullptr;
        SectionState* state0 = nullptr;
        SectionState* state1 = nullptr;
        const Switch* switches = nullptr;
        int switchCount = 0;
    };

    // Direct-form cascade over n samples. Mono when in1/out1 are null, else both channels in one pass.
    // in and out may alias. Runs on the active kernel (below). Thread: audio (no allocation; any n).
    static void processDirect(const Stage* stages, int count, const float* in0, const float* in1, float* out0,
                              float* out1, int n) noexcept;

    // State-variable cascade (coefficients g, k, mLP, mBP, mHP), same conventions. Thread: audio.
    static void processStateVariable(const Stage* stages, int count, const float* in0, const float* in1,
                                     float* out0, float* out1, int n) noexcept;

    // Direct-form kernels by vector unit. Baseline is the SSE2 kernel above (any x86-64 processor); the
    // wide kernels (BiquadCascadeWide.h) use fused multiply-adds and advance two (AVX2) or four (AVX-512)
    // sections of a stereo pair per register operation. They round differently from the baseline (a few
    // units in the last place of a double per section), not bit-identically. The widest kernel that both the
    // processor and the operating system support is chosen when the library loads.
    enum class Kernel : int { Baseline = 0, Avx2 = 1, Avx512 = 2 };
    // The widest kernel this machine supports. Thread: any.
    static Kernel widestKernel() noexcept;
    // The kernel processDirect uses: the widest one not above the limit (blocks shorter than 16 frames
    // run on the baseline kernel). The limit starts at Avx512, or at
    // what the environment variable VIREO_CASCADE_KERNEL names ("baseline", "avx2", "avx512") when the
    // library loads, so that whole test runs can be held to one path. Thread: any (between blocks).
    static void setKernelLimit(Kernel widest) noexcept;
    static Kernel kernelLimit() noexcept;
    static Kernel activeKernel() noexcept;
    static const char* kernelName(Kernel kernel) noexcept;

    // The direct-form kernel also exists in VEX encoding (three-operand AVX forms of the same SSE2
    // operations, no FMA, so identical results), used when the processor has AVX. Tests and benchmarks
    // can hold it to the SSE2 baseline. Thread: any.
    static void allowVexEncoding(bool allowed) noexcept;
    static bool vexEncodingActive() noexcept;

    // Plain scalar section-by-section direct-form processing of one channel (channel 0 of the stages): the
    // definition the fast kernel reproduces bit for bit. Thread: any.
    static void directReference(const Stage* stages, int count, const float* in, float* out, int n) noexcept;
};
