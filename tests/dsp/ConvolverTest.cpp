#include "dsp/Convolver.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/FrequencyResponseKernel.h"

namespace {

using Level = Convolver::Level;

// Runs a signal through the convolver in blocks of varying size (1 … maxBlock).
std::vector<float> runBlocks(Convolver& c, const std::vector<float>& in, int maxBlock, unsigned seed) {
    std::vector<float> out(in.size());
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(1, maxBlock);
    std::size_t pos = 0;
    while (pos < in.size()) {
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(len(rng)), in.size() - pos));
        c.process(in.data() + pos, out.data() + pos, n);
        pos += static_cast<std::size_t>(n);
    }
    return out;
}

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

// y[t] = Σ h[k]·x[t − delay − k], in double.
std::vector<double> directConvolution(const std::vector<float>& x,
                                      const std::vector<std::pair<int, float>>& taps, int delay) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = 0; t < x.size(); ++t)
        for (const auto& [k, h] : taps) {
            const std::int64_t i = static_cast<std::int64_t>(t) - delay - k;
            if (i >= 0) y[t] += double(h) * x[static_cast<std::size_t>(i)];
        }
    return y;
}

} // namespace

TEST(ConvolverLevels, StructureForTheProductSizes) {
    auto eq = [](const std::vector<Level>& v, const std::vector<Level>& w) {
        if (v.size() != w.size()) return false;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i].partition != w[i].partition || v[i].transformSize != w[i].transformSize ||
                v[i].partitions != w[i].partitions || v[i].kernelOffset != w[i].kernelOffset)
                return false;
        return true;
    };
    EXPECT_TRUE(eq(Convolver::levelStructure(512, 64), {{32, 64, 16, 0}}));
    EXPECT_TRUE(eq(Convolver::levelStructure(4096, 1024), {{512, 1024, 8, 0}}));
    EXPECT_TRUE(eq(Convolver::levelStructure(131072, 1024), {{512, 1024, 16, 0}, {4096, 8192, 30, 8192}}));
    // "Maximum" at 192 kHz: three levels.
    EXPECT_TRUE(eq(Convolver::levelStructure(524288, 1024),
                   {{512, 1024, 16, 0}, {4096, 8192, 14, 8192}, {32768, 65536, 14, 65536}}));
    // Every configuration covers its kernel without gaps: each level starts where the smaller ones end.
    for (int n : {4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288}) {
        const auto v = Convolver::levelStructure(n, 1024);
        int covered = 0;
        for (const Level& l : v) {
            EXPECT_EQ(l.kernelOffset, l.kernelOffset == 0 ? 0 : covered) << n;
            EXPECT_EQ(l.transformSize, 2 * l.partition);
            covered = l.kernelOffset + l.partitions * l.partition;
        }
        EXPECT_GE(covered, n);
    }
}

// The partitioned convolution equals direct convolution delayed by B, through every level, with blocks of
// any size. Dense kernel on one level, sparse taps across three levels (including their seams).
TEST(ConvolverAccuracy, MatchesDirectConvolution) {
    struct Case {
        int n, b;
        bool dense;
    };
    for (const Case& cs : {Case{512, 64, true}, Case{2048, 256, true}, Case{32768, 64, false}}) {
        Convolver::Kernel<float> kernel(cs.n, cs.b);
        ASSERT_GE(kernel.levels().size(), cs.dense ? 1u : 3u);
        std::vector<std::pair<int, float>> taps;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> amp(-1.0f, 1.0f);
        if (cs.dense) {
            for (int k = 0; k < cs.n; ++k)
                taps.push_back({k, amp(rng) / std::sqrt(float(cs.n))});
        } else {
            std::uniform_int_distribution<int> pos(0, cs.n - 1);
            for (int i = 0; i < 60; ++i)
                taps.push_back({pos(rng), amp(rng)});
            for (const Level& l : kernel.levels()) // both sides of every seam
                for (int k : {l.kernelOffset - 1, l.kernelOffset, l.kernelOffset + l.partition})
                    if (k >= 0 && k < cs.n) taps.push_back({k, amp(rng)});
            taps.push_back({cs.n - 1, 0.5f});
        }
        for (const auto& [k, h] : taps)
            kernel.timeDomain()[k] += h;
        std::vector<std::pair<int, float>> merged;
        for (int k = 0; k < cs.n; ++k)
            if (kernel.timeDomain()[k] != 0.0f) merged.push_back({k, kernel.timeDomain()[k]});
        kernel.markChanged();
        kernel.buildNow();
        Convolver conv(kernel);
        ASSERT_EQ(conv.latency(), cs.b);
        const auto x = noise(static_cast<std::size_t>(cs.n + 3 * cs.b + 5000), 11);
        const auto y = runBlocks(conv, x, 300, 3);
        const auto ref = directConvolution(x, merged, cs.b);
        double err = 0, peak = 0;
        for (std::size_t t = 0; t < y.size(); ++t) {
            err = std::max(err, std::abs(y[t] - ref[t]));
            peak = std::max(peak, std::abs(ref[t]));
        }
        EXPECT_LT(err, 2e-5 * std::max(peak, 1.0)) << "N=" << cs.n << " B=" << cs.b;
        // Processing in place gives the same samples.
        Convolver again(kernel);
        auto inPlace = x;
        for (std::size_t pos = 0; pos < inPlace.size(); pos += 256)
            again.process(inPlace.data() + pos, inPlace.data() + pos,
                          static_cast<int>(std::min<std::size_t>(256, inPlace.size() - pos)));
        Convolver third(kernel);
        const auto blocks = runBlocks(third, x, 256, 0); // sizes vary; results must not depend on them
        double diff = 0;
        for (std::size_t t = 0; t < y.size(); ++t)
            diff = std::max(diff, double(std::abs(inPlace[t] - blocks[t])));
        EXPECT_LT(diff, 1e-6 * std::max(peak, 1.0));
    }
}

// Reset clears the history: no tail of the old input comes out afterwards.
TEST(ConvolverAccuracy, ResetClearsHistory) {
    Convolver::Kernel<float> kernel(4096, 1024);
    for (int k = 0; k < 4096; k += 7)
        kernel.timeDomain()[k] = 0.1f;
    kernel.markChanged();
    kernel.buildNow();
    Convolver conv(kernel);
    const auto x = noise(6000, 2);
    std::vector<float> y(6000);
    conv.process(x.data(), y.data(), 6000);
    conv.reset();
    std::vector<float> silence(8192, 0.0f), out(8192, 1.0f);
    for (int i = 0; i < 8192; i += 256)
        conv.process(silence.data() + i, out.data() + i, 256);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0.0f);
}

namespace {

// A flat response of adjustable gain.
class GainSource : public DiscreteFrequencyResponseSource {
public:
    explicit GainSource(Mapping& m) : DiscreteFrequencyResponseSource(m) {}
    std::complex<float> binResponse(int) noexcept override { return {gain, 0.0f}; }
    float gain = 1.0f;
};

} // namespace

// A kernel switch is a linear crossfade over N/4 samples from the old result to the new one: on a running
// sine the output's envelope moves smoothly from 1 to 0.5 and never steps.
TEST(ConvolverCrossfade, SwitchIsContinuousAndLastsAQuarterKernel) {
    const int n = 4096, b = 1024;
    DiscreteFrequencyResponseSource::Mapping mapping;
    GainSource source(mapping);
    FrequencyResponseKernel<float> kernel(n, b, &source);
    kernel.buildNow();
    Convolver conv(kernel);
    const int total = 157 * 256;
    std::vector<float> x(total), y(total);
    const double w = 2 * std::numbers::pi * 0.01;
    for (int i = 0; i < total; ++i)
        x[i] = static_cast<float>(std::sin(w * i));
    const int changeAt = 12288;
    for (int i = 0; i < total; i += 256) {
        if (i == changeAt) {
            source.gain = 0.5f;
            kernel.sourceChanged();
        }
        conv.process(x.data() + i, y.data() + i, 256);
    }
    const int delay = b + n / 2;
    // Gain g(t) = y[t] / x[t − delay]; well defined where the sine is not near zero.
    double maxStep = 0;
    int fadeStart = -1, fadeEnd = -1;
    for (int t = delay + 1; t < total; ++t) {
        maxStep = std::max(maxStep, double(std::abs(y[t] - y[t - 1])));
        const float xin = x[t - delay];
        if (std::abs(xin) < 0.3f) continue;
        const double g = y[t] / xin;
        if (fadeStart < 0 && g < 0.999) fadeStart = t;
        if (g > 0.501) fadeEnd = t;
    }
    // The sine's own step is at most w; a switch without crossfade would add a jump of 0.5.
    EXPECT_LT(maxStep, w * 1.01);
    ASSERT_GT(fadeStart, changeAt);
    EXPECT_NEAR(fadeEnd - fadeStart, n / 4, 64); // the fade takes N/4 samples (edges measured at 0.1 %)
    for (int t = fadeEnd + 32; t < total; ++t)
        ASSERT_NEAR(y[t], 0.5f * x[t - delay], 1e-5f) << t;
}

// Continuous changes give a new kernel about every N/4 samples, never sooner, and never starve.
TEST(ConvolverCrossfade, ContinuousChangesSwitchEveryQuarterKernel) {
    for (int n : {4096, 32768}) {
        FrequencyResponseKernel<float> kernel(n, 1024);
        kernel.buildNow();
        Convolver conv(kernel);
        std::vector<float> x(256, 0.1f), y(256);
        std::int64_t lastSwitch = 0, switches = kernel.switchCount();
        std::int64_t minGap = 1 << 30;
        const int blocks = 8 * n / 256;
        for (int i = 0; i < blocks; ++i) {
            kernel.sourceChanged();
            conv.process(x.data(), y.data(), 256);
            if (kernel.switchCount() != switches) {
                const std::int64_t t = std::int64_t{i} * 256;
                if (switches > 1) minGap = std::min(minGap, t - lastSwitch);
                lastSwitch = t;
                switches = kernel.switchCount();
            }
        }
        const std::int64_t made = switches - 1;
        EXPECT_GE(made, 6) << n; // about one per N/4 over 8·N samples (minus the first)
        EXPECT_LE(made, 32) << n;
        EXPECT_GE(minGap, n / 4) << n;
    }
}

// Granular scheduling: with 256-sample blocks no block does more than twice the mean work, in steady state,
// while kernels rebuild continuously (every N/4 samples, with crossfades), and around a single rebuild.
TEST(ConvolverLoad, WorstBlockWithinTwiceTheMean) {
    struct Case {
        int n, b;
    };
    enum Scenario { Steady, Continuous, Single };
    for (const Case& cs : {Case{512, 64}, Case{4096, 1024}, Case{32768, 1024}}) {
        for (Scenario sc : {Steady, Continuous, Single}) {
            FrequencyResponseKernel<float> kernel(cs.n, cs.b);
            kernel.buildNow();
            Convolver conv(kernel);
            std::vector<float> x(256, 0.25f), y(256);
            // Skip the start: every level must have begun its periods.
            const int warm = 2 * cs.n / 256 + 8;
            const int measured = std::max(2 * cs.n / 256, 64);
            std::int64_t worst = 0, sum = 0;
            for (int i = 0; i < warm + measured; ++i) {
                if (sc == Continuous || (sc == Single && i == warm + 4)) kernel.sourceChanged();
                conv.process(x.data(), y.data(), 256);
                if (i < warm) continue;
                worst = std::max(worst, conv.lastWorkUnits());
                sum += conv.lastWorkUnits();
            }
            const double mean = double(sum) / measured;
            EXPECT_LE(double(worst), 2.0 * mean) << "N=" << cs.n << " scenario " << sc;
        }
    }
}
