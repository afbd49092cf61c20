// The equaliser engine with the Z1 setting (24 Bell bands, 12 dB/oct, log-spaced 30 Hz to 15 kHz,
// alternating ±6 dB, Q 1) at 48 kHz in 256-frame stereo blocks, reported as ns per stereo frame, beside a
// plain stereo copy of the same block. Runs per processing mode.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/VireoProcessor.h"
#include "product/VireoParameters.h"

namespace {

constexpr int kBlock = 256;

void setZ1(VireoProcessor& p) {
    for (int b = 0; b < 24; ++b) {
        auto set = [&](VireoParameters::BandParameter which, float v) {
            p.parameterAt(VireoParameters::bandParameterIndex(b, which))->setPlain(v, 1);
        };
        set(VireoParameters::kBandFrequency, std::log2(30.0f * std::pow(500.0f, float(b) / 23.0f)));
        set(VireoParameters::kBandGain, b % 2 == 0 ? 6.0f : -6.0f);
        set(VireoParameters::kBandQ, 0.5f);
        set(VireoParameters::kBandShape, 0.0f);
        set(VireoParameters::kBandSlope, 1.0f);
        set(VireoParameters::kBandState, 1.0f);
    }
}

void BM_EngineStereoCopyBaseline(benchmark::State& state) {
    std::vector<float> in(kBlock, 0.25f), l(kBlock), r(kBlock);
    for (auto _ : state) {
        std::memcpy(l.data(), in.data(), sizeof(float) * kBlock);
        std::memcpy(r.data(), in.data(), sizeof(float) * kBlock);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["ns/frame"] =
        benchmark::Counter(double(kBlock) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineStereoCopyBaseline);

// Arg: processing mode (0 Zero Latency, 1 Natural Phase, 2 Linear Phase "Low").
void BM_EngineZ1(benchmark::State& state) {
    GenericPluginInfo info;
    info.pluginType = GenericPluginInfo::kEqualizer;
    info.signature = "MVe2";
    info.pluginName = "Vireo";
    VireoProcessor p(info, chl::Stereo, VireoProcessor::holding<VireoParameters>());
    p.setSampleRate(48000.0f);
    p.parameterAt(VireoParameters::kProcessingMode)->setPlain(float(state.range(0)), 1);
    p.parameterAt(VireoParameters::kProcessingResolution)->setPlain(0.0f, 1);
    setZ1(p);
    p.reset();
    std::vector<float> in(kBlock), l(kBlock), r(kBlock);
    uint32_t seed = 1;
    for (auto& v : in) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed)) / 4294967296.0f;
    }
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {l.data(), r.data()};
    for (int i = 0; i < 100; ++i) { // past the ramps and fades
        uint32_t word = 0;
        p.process(ins, 2, outs, 2, kBlock, word);
    }
    for (auto _ : state) {
        uint32_t word = 0;
        p.process(ins, 2, outs, 2, kBlock, word);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["ns/frame"] =
        benchmark::Counter(double(kBlock) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineZ1)->Arg(0)->Arg(1)->Arg(2);

} // namespace
