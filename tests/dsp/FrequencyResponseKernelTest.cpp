#include "dsp/FrequencyResponseKernel.h"

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/EQBandResponse.h"

namespace {

// A response given by a function of the bin's angular frequency (bin k of N/2 intervals is ω = πk/(N/2)).
class FunctionSource : public DiscreteFrequencyResponseSource {
public:
    FunctionSource(Mapping& m, std::function<std::complex<float>(double)> f)
        : DiscreteFrequencyResponseSource(m), f_(std::move(f)) {}
    std::complex<float> binResponse(int bin) noexcept override {
        return f_(std::numbers::pi * bin / mapping().intervals.value());
    }

private:
    std::function<std::complex<float>(double)> f_;
};

std::complex<double> kernelResponse(const float* h, int n, double omega) {
    std::complex<double> s = 0;
    for (int i = 0; i < n; ++i)
        s += double(h[i]) * std::polar(1.0, -omega * i);
    return s;
}

} // namespace

TEST(FrequencyResponseKernel, FlatResponseIsOneTapAtTheCentre) {
    for (int n : {512, 4096, 131072}) {
        FrequencyResponseKernel<float> k(n, n == 512 ? 64 : 1024); // no source: neutral response
        k.buildNow();
        const float* h = k.timeDomain();
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(h[i], i == n / 2 ? 1.0f : 0.0f, 2e-6f) << n << " tap " << i;
    }
}

// Any zero-phase response gives a kernel symmetric about N/2 whose response is the source's times the
// delay of N/2 (smoothed by the window where the response is sharp).
TEST(FrequencyResponseKernel, ZeroPhaseResponsesGiveSymmetricLinearPhaseKernels) {
    const int n = 4096;
    DiscreteFrequencyResponseSource::Mapping mapping;
    mapping.set(false, 0.0f, 24000.0f, n / 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 4; ++trial) {
        // A smooth random magnitude: a few random bells in dB.
        std::vector<std::array<double, 3>> bells;
        for (int b = 0; b < 4; ++b)
            bells.push_back({u(rng) * std::numbers::pi, 0.02 + 0.2 * u(rng), 24 * u(rng) - 12});
        auto mag = [bells](double w) {
            double db = 0;
            for (const auto& b : bells)
                db += b[2] * std::exp(-std::pow((w - b[0]) / b[1], 2));
            return std::pow(10.0, db / 20);
        };
        FunctionSource src(mapping, [&](double w) { return std::complex<float>(float(mag(w)), 0.0f); });
        FrequencyResponseKernel<float> k(n, 1024, &src);
        k.buildNow();
        const float* h = k.timeDomain();
        double peak = 0;
        for (int i = 0; i < n; ++i)
            peak = std::max(peak, double(std::abs(h[i])));
        for (int j = 1; j < n / 2; ++j)
            ASSERT_NEAR(h[n / 2 + j], h[n / 2 - j], 1e-6 * peak) << "trial " << trial << " j " << j;
        for (double w = 0.05; w < 3.1; w += 0.37) {
            const auto r = kernelResponse(h, n, w) * std::polar(1.0, w * n / 2);
            EXPECT_NEAR(r.real(), mag(w), 0.01 * mag(w)) << w;
            EXPECT_NEAR(r.imag(), 0.0, 1e-4) << w;
        }
    }
}

// A complex response is honoured with its phase: a pure delay of d samples moves the tap to N/2 + d.
TEST(FrequencyResponseKernel, ComplexResponseKeepsItsPhase) {
    const int n = 512;
    DiscreteFrequencyResponseSource::Mapping mapping;
    mapping.set(false, 0.0f, 24000.0f, n / 2);
    FunctionSource delay(mapping, [](double w) { return std::polar(1.0f, float(-w * 5)); });
    FrequencyResponseKernel<float> k(n, 64, &delay);
    k.buildNow();
    const float* h = k.timeDomain();
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(h[i], i == n / 2 + 5 ? std::pow(std::sin(std::numbers::pi * (n / 2 + 5) / n), 2) : 0.0f,
                    2e-5f)
            << i;
}

// A response with NaN or infinite bins still yields a finite kernel.
TEST(FrequencyResponseKernel, BrokenSourceGivesAFiniteKernel) {
    const int n = 512;
    DiscreteFrequencyResponseSource::Mapping mapping;
    mapping.set(false, 0.0f, 24000.0f, n / 2);
    FunctionSource bad(mapping, [](double w) {
        return w > 1.0 ? std::complex<float>(NAN, 0.0f) : std::complex<float>(INFINITY, 1.0f);
    });
    FrequencyResponseKernel<float> k(n, 64, &bad);
    k.buildNow();
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(std::isfinite(k.timeDomain()[i]));
}

// Linear-phase channel responses from band designs: magnitudes of the analog prototype at the bins.
TEST(FrequencyResponseKernel, MagnitudeResponseOfABandMatchesItsDesign) {
    const int n = 4096;
    DiscreteFrequencyResponseSource::Mapping mapping;
    mapping.set(false, 0.0f, 24000.0f, n / 2);
    EQMagnitudeResponse band(mapping, n / 2 + 1);
    band.frequencies().setSampleRate(48000.0);
    AnalogFilterPrototype p;
    p.design(AnalogFilterPrototype::Shape::Bell, 1, 12.0f, 2.0f, 2 * std::numbers::pi * 1000 / 48000.0);
    band.setPrototype(p);
    std::vector<float> all(n / 2 + 1);
    band.binMagnitudesSquared(0, n / 2 + 1, all.data()); // a kernel rebuild's sweep fills the cache
    EXPECT_GE(band.filledCount(), n / 2 + 1);
    for (int bin : {0, 1, 85, 86, 87, 500, n / 2}) {
        const double w = std::numbers::pi * bin / (n / 2);
        EXPECT_NEAR(all[bin], p.squaredMagnitude(w), 1e-4 * p.squaredMagnitude(w)) << bin;
        EXPECT_EQ(band.binMagnitudeSquared(bin), all[bin]);
        EXPECT_EQ(band.binResponse(bin).imag(), 0.0f);
    }
    band.setPrototype(p);
    EXPECT_EQ(band.filledCount(), 0); // a new design drops the cache
}
