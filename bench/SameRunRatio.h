#pragma once
// Same-run comparisons for benchmarks: two kinds of block in alternation, each timed on its own.
// Neighbouring blocks see the same state of the machine, so the median of the pairs' ratios (second over
// first) holds steady where the machine's speed wanders from run to run. Reports the mean times too.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace bench {

inline double median(std::vector<double>& values) {
    if (values.empty()) return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Runs one block; what it returns (its output) is kept from the optimiser.
template <class Block> void runBlock(Block& block) {
    if constexpr (std::is_void_v<decltype(block())>)
        block();
    else
        benchmark::DoNotOptimize(block());
}

// Counters: the two means in ns per frame (framesPerBlock frames a block) and the median ratio.
template <class First, class Second>
void alternate(benchmark::State& state, int framesPerBlock, First first, Second second, const char* firstName,
               const char* secondName, const char* ratioName) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    ratios.reserve(1 << 16);
    double total1 = 0, total2 = 0;
    int blocks = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        runBlock(first);
        const auto t1 = Clock::now();
        runBlock(second);
        const auto t2 = Clock::now();
        const double d1 = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double d2 = std::chrono::duration<double, std::nano>(t2 - t1).count();
        total1 += d1;
        total2 += d2;
        ++blocks;
        if (d1 > 0) ratios.push_back(d2 / d1);
    }
    const double frames = static_cast<double>(blocks) * framesPerBlock;
    state.counters[firstName] = total1 / frames;
    state.counters[secondName] = total2 / frames;
    state.counters[ratioName] = median(ratios);
}

} // namespace bench
