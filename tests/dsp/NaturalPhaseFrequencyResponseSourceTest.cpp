#include "dsp/NaturalPhaseFrequencyResponseSource.h"

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/Convolver.h"
#include "dsp/FrequencyResponseKernel.h"

namespace {

constexpr double kFs = 48000.0;
constexpr int kKernel = 512;

struct Band {
    AnalogFilterPrototype::Shape shape;
    float slope, gain, q, hz;
};

// One channel of natural-phase processing built from the engine's parts: band designs, their analog and
// biquad responses, the correction source, the 512-tap kernel and its convolver.
struct NaturalPhaseChannel {
    explicit NaturalPhaseChannel(const std::vector<Band>& bands) : source(mapping) {
        mapping.set(false, 0.0f, float(kFs / 2), kKernel / 2);
        for (const Band& b : bands) {
            AnalogFilterPrototype p;
            p.design(b.shape, b.slope, b.gain, b.q, 2 * std::numbers::pi * b.hz / kFs);
            prototypes.push_back(p);
            analog.push_back(std::make_unique<EQAnalogResponse>(mapping, kKernel / 2 + 1));
            biquad.push_back(std::make_unique<EQBiquadResponse>(mapping, kKernel / 2 + 1));
            analog.back()->frequencies().setSampleRate(kFs);
            biquad.back()->frequencies().setSampleRate(kFs);
            analog.back()->setPrototype(p);
            biquad.back()->setDesign(p);
            source.addBand(analog.back().get(), biquad.back().get());
        }
    }

    // Impulse response of the whole path: the biquads (direct form I, double) then the correction kernel.
    std::vector<double> impulseResponse(int length) {
        std::vector<double> x(static_cast<std::size_t>(length), 0.0);
        x[0] = 1.0;
        for (const auto& bq : biquad)
            for (int s = 0; s < bq->sectionCount(); ++s) {
                const double* c = bq->coefficients() + 5 * s;
                double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
                for (double& v : x) {
                    const double y = c[0] * v + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
                    x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
                }
            }
        FrequencyResponseKernel<float> kernel(kKernel, 64, &source);
        kernel.buildNow();
        Convolver conv(kernel);
        std::vector<float> in(x.begin(), x.end()), out(in.size());
        for (int i = 0; i < length; i += 64)
            conv.process(in.data() + i, out.data() + i, 64);
        return {out.begin(), out.end()};
    }

    std::complex<double> analogResponse(double hz) const {
        std::complex<double> h = 1.0;
        for (const auto& p : prototypes)
            h *= p.response(2 * std::numbers::pi * hz / kFs);
        return h;
    }

    DiscreteFrequencyResponseSource::Mapping mapping;
    std::vector<AnalogFilterPrototype> prototypes;
    std::vector<std::unique_ptr<EQAnalogResponse>> analog;
    std::vector<std::unique_ptr<EQBiquadResponse>> biquad;
    NaturalPhaseFrequencyResponseSource source;
};

std::complex<double> dtft(const std::vector<double>& h, double omega) {
    std::complex<double> s = 0;
    for (std::size_t n = 0; n < h.size(); ++n)
        s += h[n] * std::polar(1.0, -omega * double(n));
    return s;
}

using Shape = AnalogFilterPrototype::Shape;

} // namespace

TEST(NaturalPhase, NoBandsGivesExactlyOne) {
    NaturalPhaseChannel ch({});
    std::vector<std::complex<float>> v(kKernel / 2 + 1);
    ch.source.binResponses(0, kKernel / 2 + 1, v.data());
    for (const auto& c : v)
        ASSERT_EQ(c, std::complex<float>(1.0f, 0.0f));
}

// Biquads plus correction follow the analog design in magnitude and phase (after the 320-sample latency)
// from 100 Hz to 20 kHz (the phase is tapered to zero only in the last eight bins below Nyquist).
TEST(NaturalPhase, OutputFollowsTheAnalogPhase) {
    const std::vector<std::vector<Band>> settings = {
        {{Shape::Bell, 1, 9.0f, 1.5f, 3000}},
        {{Shape::HighCut, 3, 0, 1, 9000}, {Shape::Bell, 1, -6.0f, 2.0f, 12000}},
        {{Shape::HighShelf, 1, 6.0f, 1, 14000}, {Shape::LowCut, 1, 0, 1, 400}},
    };
    for (std::size_t s = 0; s < settings.size(); ++s) {
        NaturalPhaseChannel ch(settings[s]);
        const auto h = ch.impulseResponse(4096);
        double worstPhase = 0, worstDb = 0, worstBiquadPhase = 0;
        for (double hz = 100; hz <= 20000; hz *= 1.07) {
            const double w = 2 * std::numbers::pi * hz / kFs;
            const auto measured = dtft(h, w) * std::polar(1.0, w * 320.0);
            const auto ref = ch.analogResponse(hz);
            worstPhase = std::max(worstPhase, std::abs(std::arg(measured / ref)));
            worstDb = std::max(worstDb, std::abs(20 * std::log10(std::abs(measured) / std::abs(ref))));
            std::complex<double> bq = 1.0;
            for (const auto& b : ch.biquad)
                bq *= std::complex<double>(b->binResponse(ch.mapping.binOf(float(hz))));
            worstBiquadPhase =
                std::max(worstBiquadPhase, std::abs(std::arg(bq / ch.analogResponse(ch.mapping.frequency(
                                                                      ch.mapping.binOf(float(hz)))))));
        }
        EXPECT_LT(worstPhase, 0.01) << "setting " << s;
        EXPECT_LT(worstDb, 0.05) << "setting " << s;
        // The correction matters: the biquads alone are well off in phase.
        EXPECT_GT(worstBiquadPhase, 0.05) << "setting " << s;
    }
}

// A notch: bins inside the null of the cascade keep a bounded correction and no unsupported phase jumps.
TEST(NaturalPhase, NotchKeepsTheCorrectionBounded) {
    for (double hz : {1000.0, 3000.0, 9375.0}) { // 9375 Hz lies exactly on bin 100
        NaturalPhaseChannel ch({{Shape::Notch, 1, 0, 4.0f, float(hz)}});
        std::vector<std::complex<float>> v(kKernel / 2 + 1);
        ch.source.binResponses(0, kKernel / 2 + 1, v.data());
        EXPECT_EQ(v[0].imag(), 0.0f);
        EXPECT_NEAR(std::arg(v.back()), 0.0f, 1e-6f);
        for (std::size_t i = 1; i < v.size(); ++i) {
            ASSERT_TRUE(std::isfinite(v[i].real()) && std::isfinite(v[i].imag()));
            EXPECT_LE(std::norm(v[i]), 10000.0f) << hz << " bin " << i;
        }
    }
}

// Each bin is produced once per design: a second channel on the same bands reads the first's bins, and both
// keep their bins until a band's design changes; then they follow the new design. The values equal those
// of a source computing every bin afresh.
TEST(NaturalPhase, BinsAreKeptPerDesignAndSharedBetweenChannelsOnTheSameBands) {
    NaturalPhaseChannel ch({{Shape::Notch, 2, 0, 4.0f, 5000}, {Shape::Bell, 1, 9.0f, 1.5f, 300}});
    NaturalPhaseFrequencyResponseSource second(ch.mapping);
    for (std::size_t i = 0; i < ch.analog.size(); ++i)
        second.addBand(ch.analog[i].get(), ch.biquad[i].get());
    ASSERT_TRUE(second.sameBands(ch.source));
    second.follow(&ch.source);
    constexpr int kBins = kKernel / 2 + 1;
    auto fresh = [&] {
        NaturalPhaseFrequencyResponseSource s(ch.mapping);
        for (std::size_t i = 0; i < ch.analog.size(); ++i)
            s.addBand(ch.analog[i].get(), ch.biquad[i].get());
        std::vector<std::complex<float>> v(kBins);
        s.binResponses(0, kBins, v.data());
        return v;
    };
    std::vector<std::complex<float>> a(kBins), b(kBins);
    ch.source.binResponses(0, kBins, a.data());
    second.binResponses(0, 100, b.data());
    second.binResponses(100, kBins - 100, b.data() + 100);
    EXPECT_EQ(a, fresh());
    EXPECT_EQ(b, a);

    // The notch moves: after invalidation both channels give the new correction.
    AnalogFilterPrototype p;
    p.design(Shape::Notch, 2, 0, 4.0f, 2 * std::numbers::pi * 7000 / kFs);
    ch.analog[0]->setPrototype(p);
    ch.biquad[0]->setDesign(p);
    ch.source.invalidate();
    std::vector<std::complex<float>> c(kBins), d(kBins);
    second.binResponses(0, kBins, d.data());
    ch.source.binResponses(0, kBins, c.data());
    EXPECT_EQ(c, fresh());
    EXPECT_EQ(d, c);
    EXPECT_NE(c, a);
}
