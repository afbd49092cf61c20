// F1: the transform alone, real forward and inverse at 64 … 131072 points (and the kernel builder's
// 524288), complex at a few sizes, and the multiply-accumulate of the convolver. "ns_per_unit" shows how
// evenly the work units of the granular tasks track time: the task weights are chosen so that one unit
// costs about the same everywhere.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dsp/FFT.h"
#include "dsp/FFTTask.h"

namespace {

std::vector<float> noise(std::size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

void F1_RealForward(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FFT fft(n);
    const auto x = noise(static_cast<std::size_t>(n));
    std::vector<float> data(x);
    for (auto _ : state) {
        // The out-of-place forward also restores the input, so every iteration transforms the same data.
        fft.forward(x.data(), x.data() + n / 2, data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["ns_per_unit"] = benchmark::Counter(
        double(fft.workUnits(FFT::Operation::ForwardFromHalves)) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * n);
}

// The inverse is unnormalised, so each iteration starts again from a copy of the same spectrum (the copy of
// N floats is included in the time).
void F1_RealInverse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FFT fft(n);
    const auto x = noise(static_cast<std::size_t>(n));
    std::vector<float> data(x.size());
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), data.begin());
        fft.inverse(data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["ns_per_unit"] =
        benchmark::Counter(double(fft.workUnits(FFT::Operation::Inverse)) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * n);
}

// Complex forward and inverse (from a copy of the same input each time).
void F1_Complex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FFT fft(n);
    const auto re = noise(static_cast<std::size_t>(n)), im = noise(static_cast<std::size_t>(n));
    std::vector<float> r(re.size()), i(im.size());
    for (auto _ : state) {
        std::copy(re.begin(), re.end(), r.begin());
        std::copy(im.begin(), im.end(), i.begin());
        fft.forwardComplex(r.data(), i.data());
        fft.inverseComplex(r.data(), i.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

// One partition's multiply-accumulate over all bins of a transform of size T.
void F1_MultiplyAccumulate(benchmark::State& state) {
    const int t = static_cast<int>(state.range(0));
    const auto x = noise(static_cast<std::size_t>(t)), h = noise(static_cast<std::size_t>(t));
    std::vector<float> acc(static_cast<std::size_t>(t), 0.0f);
    for (auto _ : state) {
        FFTMultiplyTask<float>::multiplyAccumulate(acc.data(), x.data(), h.data(), t / 2, 0, t / 2, false);
        benchmark::DoNotOptimize(acc.data());
    }
    state.counters["ns_per_unit"] = benchmark::Counter(
        double(t / 8) * double(FFTMultiplyTask<float>::kUnitsPerGranule) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(F1_RealForward)->RangeMultiplier(2)->Range(64, 131072)->Arg(524288);
BENCHMARK(F1_RealInverse)->RangeMultiplier(2)->Range(64, 131072)->Arg(524288);
BENCHMARK(F1_Complex)->Arg(64)->Arg(1024)->Arg(16384)->Arg(131072);
BENCHMARK(F1_MultiplyAccumulate)->Arg(64)->Arg(1024)->Arg(8192)->Arg(65536);
