// The whole equaliser processor (stereo, 256-frame blocks), reported as ns per stereo frame beside a plain
// stereo copy of the same block:
//   Z1  24 Bell bands, 12 dB/oct, log-spaced 30 Hz..15 kHz, alternating ±6 dB, Q 1, Zero Latency, 48 kHz
//   Z2  Z1 with every band's frequency moving every block
//   N1  Z1's bands in Natural Phase
//   L1..L5  Z1's bands in Linear Phase "Low" .. "Maximum" at 48 kHz;  L6  "Maximum" at 192 kHz
// Ratios measured in one run, blocks of the two kinds alternating (median of neighbouring blocks' ratios):
//   Engine_Z1_vs_Plain     the plain scalar double cascade of Z1's sections (both channels) over the
//                          processor: the speed-up of the whole processor
//   Engine_Z1_vs_Cascade   the processor over the cascade kernel alone on the same sections: the share of
//                          the processor's time spent outside the band filters is 1 − 1/ratio
//   Engine_Z1_Baseline     the processor held to the baseline (SSE2) cascade kernel over the processor on
//                          the widest kernel
//   Engine_Automation/k    k bands' frequencies ramping continuously (a new host value every block, as a
//                          host's automation ramp) over the static processor
// The latency modes run steady and while a band moves every block (kernels rebuilt every N/4 samples),
// with the worst and the 99th-percentile block as multiples of the mean block (thread CPU time).

#include <benchmark/benchmark.h>

#include "bench/SameRunRatio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadCascade.h"
#include "dsp/BiquadDesign.h"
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

// The plain-copy baseline of these cases is BM_StereoCopyBaseline (same block size, same run).

double threadNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// A stereo processor with Z1's bands in a mode, past its ramps, fades and first kernels.
struct Instance {
    Instance(int mode, int resolution, float rate) {
        GenericPluginInfo info;
        info.pluginType = GenericPluginInfo::kEqualizer;
        info.signature = "MVe2";
        info.pluginName = "Vireo";
        p = std::make_unique<VireoProcessor>(info, chl::Stereo, VireoProcessor::holding<VireoParameters>());
        p->setSampleRate(rate);
        setZ1(*p);
        p->parameterAt(VireoParameters::kProcessingResolution)->setPlain(float(resolution), 1);
        p->parameterAt(VireoParameters::kProcessingMode)->setPlain(float(mode), 1);
        p->reset();
        in.resize(kBlock);
        l.resize(kBlock);
        r.resize(kBlock);
        uint32_t seed = 1;
        for (auto& v : in) {
            seed = seed * 1664525u + 1013904223u;
            v = float(int32_t(seed)) / 4294967296.0f;
        }
        for (int i = 0; i < 100; ++i)
            block();
    }
    void block() {
        const float* ins[] = {in.data(), in.data()};
        float* outs[] = {l.data(), r.data()};
        uint32_t word = 0;
        p->process(ins, 2, outs, 2, kBlock, word);
        benchmark::DoNotOptimize(l.data());
    }
    // Moves band b's frequency (a sweep over an octave and back).
    void automate(int b, int step) {
        const float base = std::log2(30.0f * std::pow(500.0f, float(b) / 23.0f));
        const float x = float(step % 64) / 32.0f;
        p->parameterAt(VireoParameters::bandParameterIndex(b, VireoParameters::kBandFrequency))
            ->setPlain(base + (x < 1.0f ? x : 2.0f - x) * 0.5f, 1);
    }
    std::unique_ptr<VireoProcessor> p;
    std::vector<float> in, l, r;
};

void perFrame(benchmark::State& state) {
    state.counters["ns/frame"] =
        benchmark::Counter(double(kBlock) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void blockStatistics(benchmark::State& state, std::vector<double>& blocks, double rate) {
    if (blocks.empty()) return;
    double sum = 0.0;
    for (double b : blocks)
        sum += b;
    const double mean = sum / double(blocks.size());
    std::sort(blocks.begin(), blocks.end());
    state.counters["worst_x_mean"] = blocks.back() / mean;
    state.counters["p99_x_mean"] = blocks[blocks.size() * 99 / 100] / mean;
    state.counters["cpu_pct"] = 100.0 * (mean / kBlock) / (1e9 / rate); // one core, real time
}

// Z1 through the processor; Arg: processing mode (0 Zero Latency, 1 Natural Phase = N1, 2 Linear "Low").
void BM_EngineZ1(benchmark::State& state) {
    Instance inst(int(state.range(0)), 0, 48000.0f);
    for (auto _ : state)
        inst.block();
    perFrame(state);
}
BENCHMARK(BM_EngineZ1)->Arg(0)->Arg(1)->Arg(2);

// Z2 through the processor: every band's frequency moves every block. Arg: the number of moving bands (24:
// Z2 itself; 1: one band's automation alone, for profiling).
void BM_EngineZ2(benchmark::State& state) {
    Instance inst(0, 0, 48000.0f);
    const int k = int(state.range(0));
    int step = 0;
    for (auto _ : state) {
        for (int b = 0; b < k; ++b)
            inst.automate(b * 24 / k, step);
        ++step;
        inst.block();
    }
    perFrame(state);
}
BENCHMARK(BM_EngineZ2)->Arg(24)->Arg(1);

// The latency modes through the processor, steady or with one band moving every block.
void latencyMode(benchmark::State& state, int mode, int resolution, float rate, bool moving) {
    Instance inst(mode, resolution, rate);
    std::vector<double> blocks;
    blocks.reserve(size_t(state.max_iterations));
    int step = 0;
    for (auto _ : state) {
        const double t0 = threadNanoseconds();
        if (moving) inst.automate(7, step++);
        inst.block();
        blocks.push_back(threadNanoseconds() - t0);
    }
    perFrame(state);
    blockStatistics(state, blocks, rate);
}

// Z1's sections (one 12 dB/oct Bell each) as a plain cascade per channel, and as the kernel's stereo pass.
struct Sections {
    std::vector<double> coefficients;
    std::vector<BiquadCascade::SectionState> states0, states1;
    std::vector<BiquadCascade::Stage> mono0, mono1, pair;
    std::vector<float> in0, in1, out0, out1;
    Sections() {
        for (int b = 0; b < 24; ++b) {
            AnalogFilterPrototype p;
            const double hz = 30.0 * std::pow(500.0, b / 23.0);
            p.design(AnalogFilterPrototype::Shape::Bell, 1.0f, b % 2 == 0 ? 6.0f : -6.0f, 1.0f,
                     2 * 3.14159265358979 * hz / 48000.0);
            double c[40];
            BiquadDesign::design(p, c, BiquadDesign::Method::MagnitudeMatched,
                                 BiquadDesign::Layout::DirectForm, BiquadDesign::RuleSet::AudioPath);
            coefficients.insert(coefficients.end(), c, c + 5 * p.sectionCount());
        }
        const std::size_t count = coefficients.size() / 5;
        states0.resize(count);
        states1.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            mono0.push_back({&coefficients[5 * i], nullptr, &states0[i], nullptr});
            mono1.push_back({&coefficients[5 * i], nullptr, &states1[i], nullptr});
            pair.push_back({&coefficients[5 * i], &coefficients[5 * i], &states0[i], &states1[i]});
        }
        uint32_t seed = 1;
        for (int i = 0; i < kBlock; ++i) {
            seed = seed * 1664525u + 1013904223u;
            in0.push_back(float(int32_t(seed)) / 4294967296.0f);
            in1.push_back(in0.back());
        }
        out0.resize(kBlock);
        out1.resize(kBlock);
    }
    float* plain() {
        const int count = int(mono0.size());
        BiquadCascade::directReference(mono0.data(), count, in0.data(), out0.data(), kBlock);
        BiquadCascade::directReference(mono1.data(), count, in1.data(), out1.data(), kBlock);
        return out0.data();
    }
    float* kernel() {
        BiquadCascade::processDirect(pair.data(), int(pair.size()), in0.data(), in1.data(), out0.data(),
                                     out1.data(), kBlock);
        return out0.data();
    }
};

void Engine_Z1_vs_Plain(benchmark::State& state) {
    Instance inst(0, 0, 48000.0f);
    Sections sections;
    bench::alternate(
        state, kBlock, [&] { inst.block(); }, [&] { benchmark::DoNotOptimize(sections.plain()); },
        "Z1 ns/frame", "Plain ns/frame", "Plain/Z1 median");
    state.SetLabel(BiquadCascade::kernelName(BiquadCascade::activeKernel()));
}
BENCHMARK(Engine_Z1_vs_Plain);

void Engine_Z1_vs_Cascade(benchmark::State& state) {
    Instance inst(0, 0, 48000.0f);
    Sections sections;
    bench::alternate(
        state, kBlock, [&] { benchmark::DoNotOptimize(sections.kernel()); }, [&] { inst.block(); },
        "Cascade ns/frame", "Z1 ns/frame", "Z1/Cascade median");
    state.SetLabel(BiquadCascade::kernelName(BiquadCascade::activeKernel()));
}
BENCHMARK(Engine_Z1_vs_Cascade);

void Engine_Z1_Baseline(benchmark::State& state) {
    Instance inst(0, 0, 48000.0f);
    const BiquadCascade::Kernel widest = BiquadCascade::kernelLimit();
    bench::alternate(
        state, kBlock, [&] { inst.block(); },
        [&] {
            BiquadCascade::setKernelLimit(BiquadCascade::Kernel::Baseline);
            inst.block();
            BiquadCascade::setKernelLimit(widest);
        },
        "Z1 ns/frame", "Z1 baseline ns/frame", "Baseline/Wide median");
    state.SetLabel(BiquadCascade::kernelName(BiquadCascade::activeKernel()));
}
BENCHMARK(Engine_Z1_Baseline);

// Arg: the number of bands whose frequency ramps (the first k of the 24).
void Engine_Automation(benchmark::State& state) {
    Instance still(0, 0, 48000.0f), moving(0, 0, 48000.0f);
    const int k = int(state.range(0));
    int step = 0;
    bench::alternate(
        state, kBlock, [&] { still.block(); },
        [&] {
            for (int b = 0; b < k; ++b)
                moving.automate(b * 24 / k, step);
            ++step;
            moving.block();
        },
        "Static ns/frame", "Moving ns/frame", "Moving/Static median");
}
BENCHMARK(Engine_Automation)->Arg(1)->Arg(24);

struct Case {
    const char* name;
    int mode, resolution;
    float rate;
};
constexpr Case kCases[] = {{"N1_Natural_48k", 1, 0, 48000.0f},  {"L1_Low_48k", 2, 0, 48000.0f},
                           {"L2_Medium_48k", 2, 1, 48000.0f},   {"L3_High_48k", 2, 2, 48000.0f},
                           {"L4_VeryHigh_48k", 2, 3, 48000.0f}, {"L5_Maximum_48k", 2, 4, 48000.0f},
                           {"L6_Maximum_192k", 2, 4, 192000.0f}};

const bool registered = [] {
    for (const Case& c : kCases) {
        const int n = c.mode == 1 ? 512 : VireoProcessor::latencyFor(c.mode, c.resolution, c.rate) * 2 - 2048;
        // Several rebuild cycles (a new kernel every N/4 samples at most).
        const benchmark::IterationCount blocks = std::max(2000, 8 * n / 4 / kBlock);
        for (bool moving : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("Engine_") + c.name + (moving ? "/rebuilding" : "/steady")).c_str(),
                [c, moving](benchmark::State& s) { latencyMode(s, c.mode, c.resolution, c.rate, moving); })
                ->Iterations(blocks)
                ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
