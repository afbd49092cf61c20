// Cost of the processor frame around the signal path: one 256-sample stereo block through the
// pass-through processor (messages, bypass stage, graph pull, output copy), and the smoothed-value and
// mixer elements, each against a plain copy or fill of the same samples.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dsp/FloatParameter.h"
#include "dsp/Mixer.h"
#include "dsp/VireoProcessor.h"

namespace {

constexpr int kBlock = 256;

// Shared plug-in description given to the processor constructor.
GenericPluginInfo info() {
    GenericPluginInfo i;
    i.pluginType = GenericPluginInfo::kEqualizer;
    i.signature = "MVe2";
    i.pluginName = "Vireo";
    return i;
}

void BM_StereoCopyBaseline(benchmark::State& state) {
    std::vector<float> in(kBlock, 0.25f), l(kBlock), r(kBlock);
    for (auto _ : state) {
        std::memcpy(l.data(), in.data(), sizeof(float) * kBlock);
        std::memcpy(r.data(), in.data(), sizeof(float) * kBlock);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    // kBlock frames per iteration; kIsRate with kInvert turns the total into time per frame.
    state.counters["ns/frame"] =
        benchmark::Counter(double(kBlock) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StereoCopyBaseline);

void BM_PassThroughProcessorBlock(benchmark::State& state) {
    VireoProcessor p(info(), chl::Stereo, {});
    p.setSampleRate(48000.0f);
    p.reset();
    std::vector<float> in(kBlock, 0.25f), l(kBlock), r(kBlock);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {l.data(), r.data()};
    for (auto _ : state) {
        // Reset to 0 before every block and passed to process by reference.
        uint32_t word = 0;
        p.process(ins, 2, outs, 2, kBlock, word);
        benchmark::DoNotOptimize(l.data());
    }
}
BENCHMARK(BM_PassThroughProcessorBlock);

void BM_FillBaseline(benchmark::State& state) {
    std::vector<float> out(kBlock);
    float v = 0.0f;
    for (auto _ : state) {
        // v changes each iteration, so the fill cannot be hoisted out of the loop.
        v += 1e-4f;
        for (int i = 0; i < kBlock; ++i)
            out[size_t(i)] = v + float(i) * 1e-6f;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FillBaseline);

void BM_FloatParameterRampBlock(benchmark::State& state) {
    wave::Environment env;
    FloatParameter p(&env, 0.0f);
    float target = 1.0f;
    for (auto _ : state) {
        // Each block follows the same order: beginGeneration, then render or pull, then advance.
        env.beginGeneration(kBlock);
        benchmark::DoNotOptimize(p.render().data());
        env.advance(kBlock, false);
        // Once a ramp ends, the target toggles between 1 and 0 so the parameter keeps ramping
        // instead of settling.
        if (!p.ramping()) {
            p.set(target, -1.0f);
            target = 1.0f - target;
        }
    }
}
BENCHMARK(BM_FloatParameterRampBlock);

void BM_MixerTwoInputsBlock(benchmark::State& state) {
    wave::Environment env;
    wave::Input a(&env), b(&env);
    Mixer m(&env, 2);
    m.setInput(0, &a);
    m.setInput(1, &b);
    // Input 1's gain is set at once to 0.5 before timing starts.
    m.gain(1).parameter().jump(0.5f);
    std::vector<float> x(kBlock, 0.25f);
    for (auto _ : state) {
        // Both inputs are reconnected to the same buffer before each block's beginGeneration.
        a.connect(x.data());
        b.connect(x.data());
        env.beginGeneration(kBlock);
        benchmark::DoNotOptimize(m.pull().data());
        env.advance(kBlock, false);
    }
}
BENCHMARK(BM_MixerTwoInputsBlock);

} // namespace
