#pragma once
// Signals and measurements shared by the filter tests.

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/EQFilter.h"
#include "framework/WaveEnvironment.h"
#include "framework/WaveProducer.h"

namespace filtertest {

constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine(int n, double hz, double fs, double amplitude = 0.5, double phase = 0.0) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / fs + phase));
    return v;
}

// Amplitude of the component at hz over [from, to) (a single-bin transform over the span).
inline double amplitudeAt(const std::vector<float>& x, double hz, double fs, int from, int to) {
    double re = 0, im = 0;
    for (int i = from; i < to; ++i) {
        const double a = 2 * kPi * hz * i / fs;
        re += x[static_cast<std::size_t>(i)] * std::cos(a);
        im += x[static_cast<std::size_t>(i)] * std::sin(a);
    }
    return 2.0 * std::hypot(re, im) / (to - from);
}

// Largest sample-to-sample step over [from, to).
inline double maxStep(const std::vector<float>& x, int from, int to) {
    double m = 0;
    for (int i = std::max(from, 1); i < to; ++i) {
        m = std::max(m, std::abs(static_cast<double>(x[static_cast<std::size_t>(i)]) -
                                 x[static_cast<std::size_t>(i - 1)]));
    }
    return m;
}

inline bool allFinite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// A graph of one input feeding one filter (or a linked pair), run block by block like the processor does.
struct Graph {
    wave::Environment env;
    Graph(float fs, int maxBlock = 256) {
        env.setSampleRate(fs);
        env.setMaxBlockLength(maxBlock);
    }
    // Runs `filter` over in (blocks of `block` samples); before each block calls before(offset).
    template <class F>
    std::vector<float> run(wave::Filter& filter, wave::Input& input, const std::vector<float>& in, int block,
                           F before) {
        std::vector<float> out(in.size());
        filter.setInput(&input);
        for (std::size_t o = 0; o < in.size(); o += static_cast<std::size_t>(block)) {
            const int n =
                static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - o));
            before(static_cast<int>(o));
            input.connect(in.data() + o);
            env.beginGeneration(n);
            const auto& b = filter.pull();
            std::copy(b.data(), b.data() + n, out.begin() + static_cast<std::ptrdiff_t>(o));
            env.advance(n, false);
        }
        return out;
    }
    std::vector<float> run(wave::Filter& filter, wave::Input& input, const std::vector<float>& in,
                           int block = 256) {
        return run(filter, input, in, block, [](int) {});
    }
};

} // namespace filtertest
