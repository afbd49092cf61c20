#pragma once
// Entry points of the wide direct-form cascade kernels (see BiquadCascadeWideKernel.h), each compiled for
// its own vector unit. Only BiquadCascade calls them, after it has checked that the processor and the
// operating system support that unit. Same conventions as BiquadCascade::processDirect (n > 0).
//
// Thread: audio (no allocation).

#include "dsp/BiquadCascade.h"

namespace BiquadCascadeWide {

// AVX2 with FMA: 256-bit registers (two sections of a stereo pair, or four sections of one channel).
void directAvx2(const BiquadCascade::Stage* stages, int count, const float* in0, const float* in1,
                float* out0, float* out1, int n) noexcept;

// AVX-512 (foundation): 512-bit registers (four sections of a stereo pair, or eight of one channel).
void directAvx512(const BiquadCascade::Stage* stages, int count, const float* in0, const float* in1,
                  float* out0, float* out1, int n) noexcept;

} // namespace BiquadCascadeWide
