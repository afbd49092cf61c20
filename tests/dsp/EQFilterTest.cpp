#include "dsp/EQFilter.h"

#include "dsp/DesignAccuracy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/dsp/FilterTestSignals.h"
#include "tests/support/RealtimeGuard.h"

namespace {

using namespace filtertest;
using Shape = AnalogFilterPrototype::Shape;

constexpr float kFs = 48000.0f;

float log2Hz(double hz) {
    return static_cast<float>(std::log2(hz));
}

struct EQFilterTest : testing::Test {
    Graph graph{kFs};
    wave::Environment& env = graph.env;

    std::vector<float> runDirect(EQFilter& f, const std::vector<float>& in, int block = 256) {
        std::vector<float> out(in.size());
        for (std::size_t o = 0; o < in.size(); o += static_cast<std::size_t>(block)) {
            const int n =
                static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - o));
            f.process(in.data() + o, out.data() + o, n);
        }
        return out;
    }
};

// The digital band follows the analog design: measured sine gains of a magnitude-matched band agree with
// the analog magnitude, also close to the Nyquist frequency.
TEST_F(EQFilterTest, MeasuredResponseFollowsTheAnalogDesign) {
    struct Case {
        Shape shape;
        float slope, gain, q;
        double hz;
    };
    const Case cases[] = {
        {Shape::Bell, 1, 12, 1, 1000},    {Shape::Bell, 3, -9, 4, 15000},
        {Shape::LowShelf, 3, 6, 1, 200},  {Shape::HighShelf, 1, -6, 1, 8000},
        {Shape::LowCut, 3, 0, 1, 300},    {Shape::HighCut, 6, 0, 1, 12000},
        {Shape::BandPass, 1, 0, 2, 3000}, {Shape::TiltShelf, 1, 6, 1, 2000},
    };
    const double probes[] = {0.5, 0.8, 1.0, 1.25, 2.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(c.shape) << " at " << c.hz);
        for (double ratio : probes) {
            const double hz = std::min(c.hz * ratio, 22000.0);
            EQFilter f(&env);
            f.shape.assign(c.shape);
            f.slope.assign(c.slope);
            f.setInputValues(log2Hz(c.hz), c.gain, c.q);
            const std::vector<float> in = sine(9600, hz, kFs, 0.25);
            const std::vector<float> out = runDirect(f, in);
            const double measured = 20 * std::log10(amplitudeAt(out, hz, kFs, 4800, 9600) / 0.25);
            const double analog = 10 * std::log10(f.prototype().squaredMagnitude(2 * kPi * hz / kFs));
            if (analog > -40) {
                EXPECT_NEAR(measured, analog, 1.0) << "probe " << hz;
            }
        }
    }
}

TEST_F(EQFilterTest, ConstantInputsDesignOnceAndOnlyAgainOnChange) {
    EQFilter f(&env);
    f.setInputValues(log2Hz(1000), 6, 1);
    const std::vector<float> in = sine(256 * 8, 440, kFs);
    runDirect(f, in);
    EXPECT_EQ(f.designCount(), 1);
    f.setInputValues(log2Hz(1000), 7, 1);
    runDirect(f, in);
    EXPECT_EQ(f.designCount(), 2);
    // A gain change of a shape that ignores the gain designs nothing.
    f.shape.assign(Shape::LowCut);
    runDirect(f, in);
    const long cuts = f.designCount();
    f.setInputValues(log2Hz(1000), -12, 1);
    runDirect(f, in);
    EXPECT_EQ(f.designCount(), cuts);
}

TEST_F(EQFilterTest, SampleRateChangeRedesigns) {
    EQFilter f(&env);
    f.setInputValues(log2Hz(1000), 12, 1);
    std::vector<float> in = sine(256, 1000, kFs), out(256);
    f.process(in.data(), out.data(), 256);
    env.setSampleRate(96000.0f);
    f.process(in.data(), out.data(), 256);
    EXPECT_EQ(f.designCount(), 2);
    EXPECT_NEAR(f.prototype().frequency(), 2 * kPi * 1000 / 96000, 1e-6);
}

// Automating the frequency by less than a tenth of an octave within a block causes at most one redesign per
// 32 samples; larger moves redesign every four samples.
TEST_F(EQFilterTest, MovingInputsRedesignAtFourAndThirtyTwoSampleSteps) {
    EQFilter f(&env);
    f.setInputValues(log2Hz(1000), 6, 1);
    std::vector<float> in = sine(256, 440, kFs), out(256);
    f.process(in.data(), out.data(), 256);
    const long before = f.designCount();
    std::vector<float> slow(256), fast(256), g(256, 6.0f), q(256, 1.0f);
    for (int i = 0; i < 256; ++i) {
        slow[static_cast<std::size_t>(i)] = log2Hz(1000) + 0.05f * static_cast<float>(i) / 256.0f;
        fast[static_cast<std::size_t>(i)] = log2Hz(1000) + 0.05f + 2.0f * static_cast<float>(i) / 256.0f;
    }
    f.setInputBlocks(slow.data(), g.data(), q.data(), 256);
    f.process(in.data(), out.data(), 256);
    EXPECT_LE(f.designCount() - before, 256 / 32);
    EXPECT_GE(f.designCount() - before, 1);
    const long mid = f.designCount();
    f.setInputBlocks(fast.data(), g.data(), q.data(), 256);
    f.process(in.data(), out.data(), 256);
    // 2 octaves over 256 samples: 0.03 octaves per four samples, so a design every 16 samples.
    EXPECT_GE(f.designCount() - mid, 256 / 16 - 1);
    EXPECT_LE(f.designCount() - mid, 256 / 4);

    // Between the 32-sample points only a jump designs, at the next four-sample point: a step at sample 13
    // designs once (at 16); a NaN at sample 20 twice (at 20, read as the lowest frequency, and back at 24).
    struct Jump {
        int at;
        float value;
        long designs;
    };
    const float from = fast[255];
    for (const Jump& jump : {Jump{13, 0.5f, 1}, Jump{20, std::nanf(""), 2}}) {
        std::vector<float> step(256, from);
        if (std::isnan(jump.value)) {
            step[static_cast<std::size_t>(jump.at)] = jump.value;
        } else {
            std::fill(step.begin() + jump.at, step.end(), from + jump.value);
        }
        f.setInputValues(from, 6, 1); // settled at the value before the jump
        f.process(in.data(), out.data(), 256);
        const long start = f.designCount();
        f.setInputBlocks(step.data(), g.data(), q.data(), 256);
        f.process(in.data(), out.data(), 256);
        EXPECT_EQ(jump.designs, f.designCount() - start) << jump.at;
    }
}

// A moving band's design points are designed together: the output is bit for bit that of designing them
// one by one, for slow and fast frequency ramps, a gain moving at the same time and both layouts.
TEST_F(EQFilterTest, MovingBandsDesignedTogetherSoundAsDesignedOneByOne) {
    struct Case {
        Shape shape;
        float slope;
        BiquadFilter::Layout layout;
    };
    const Case cases[] = {{Shape::Bell, 1.0f, BiquadFilter::Layout::DirectForm},
                          {Shape::Bell, 6.0f, BiquadFilter::Layout::StateVariable},
                          {Shape::LowShelf, 3.0f, BiquadFilter::Layout::DirectForm},
                          {Shape::HighCut, 8.0f, BiquadFilter::Layout::DirectForm},
                          {Shape::Notch, 2.0f, BiquadFilter::Layout::StateVariable}};
    const std::vector<float> in = sine(256, 440, kFs);
    std::vector<float> slow(256), fast(256), gains(256), q(256, 2.0f);
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) / 256.0f;
        slow[static_cast<std::size_t>(i)] = log2Hz(700) + 0.05f * x;
        fast[static_cast<std::size_t>(i)] = log2Hz(700) + 3.0f * x; // a design every eight samples
        gains[static_cast<std::size_t>(i)] = 6.0f - 4.0f * x;
    }
    for (const Case& c : cases) {
        std::vector<float> outputs[2];
        long designs[2] = {0, 0};
        for (int batched = 0; batched < 2; ++batched) {
            EQFilter::setDesignBatching(batched == 1);
            EQFilter f(&env);
            f.shape.assign(c.shape);
            f.slope.assign(c.slope);
            f.setLayout(c.layout);
            f.setInputValues(log2Hz(700), 6, 2);
            std::vector<float> out(256);
            f.process(in.data(), out.data(), 256);
            for (const std::vector<float>* frequency : {&slow, &fast, &fast}) {
                // The third block moves the gain as well: runs of equal gain are designed together.
                const float* g = frequency == &fast && !outputs[batched].empty() ? gains.data() : nullptr;
                f.setInputBlocks(frequency->data(), g, q.data(), 256);
                f.process(in.data(), out.data(), 256);
                outputs[batched].insert(outputs[batched].end(), out.begin(), out.end());
            }
            designs[batched] = f.designCount();
        }
        EQFilter::setDesignBatching(true);
        EXPECT_EQ(designs[0], designs[1]);
        EXPECT_GT(designs[1], 40); // batches of eight and partial ones
        EXPECT_EQ(0, std::memcmp(outputs[0].data(), outputs[1].data(), sizeof(float) * outputs[0].size()))
            << "shape " << static_cast<int>(c.shape) << " slope " << c.slope;
    }
}

// With per-sample gain tracking, a moving gain is served by two designs 1 dB apart and interpolation of their
// coefficients instead of a redesign every 32 samples; the interpolated band stays close to the exact one.
TEST_F(EQFilterTest, GainTrackingInterpolatesBetweenGridDesigns) {
    for (bool tracking : {false, true}) {
        SCOPED_TRACE(tracking ? "tracking" : "no tracking");
        EQFilter f(&env);
        f.gainTracking.assign(tracking);
        f.setInputValues(log2Hz(3000), 3, 2);
        std::vector<float> in = sine(256, 440, kFs), out(256), ramp(256);
        f.process(in.data(), out.data(), 256);
        const long before = f.designCount();
        for (int i = 0; i < 256; ++i)
            ramp[static_cast<std::size_t>(i)] = 3.0f + 0.9f * static_cast<float>(i) / 255.0f;
        f.setInputBlocks(nullptr, ramp.data(), nullptr, 256);
        f.process(in.data(), out.data(), 256);
        if (tracking) {
            EXPECT_LE(f.designCount() - before, 2); // the two grid designs
        } else {
            EXPECT_EQ(f.designCount() - before, 256 / 32 - 1); // at samples 32, 64, ... 224
        }
        // The band at the end of the ramp against an exact design at that gain.
        EQFilter exact(&env);
        exact.setInputValues(log2Hz(3000), ramp[tracking ? 252 : 224], 2); // the last design or grid point
        exact.process(in.data(), out.data(), 4);
        for (double hz : {1000.0, 3000.0, 9000.0}) {
            const double w = 2 * kPi * hz / kFs;
            const double a = DesignAccuracy::digitalSquaredMagnitude(f.coefficients(), f.sectionCount(), w);
            const double b =
                DesignAccuracy::digitalSquaredMagnitude(exact.coefficients(), exact.sectionCount(), w);
            EXPECT_NEAR(10 * std::log10(a), 10 * std::log10(b), 0.05) << hz;
        }
    }
}

// A gain-using band at 0 dB leaves its input exactly as it is; at 0.025 dB it is half wet.
TEST_F(EQFilterTest, ZeroGainIsTransparentAndSmallGainsAreFadedIn) {
    EQFilter f(&env);
    f.setInputValues(log2Hz(2000), 0, 3);
    const std::vector<float> in = sine(2048, 2100, kFs);
    std::vector<float> out = runDirect(f, in);
    EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
    f.setInputValues(log2Hz(2000), 0.025f, 3);
    runDirect(f, in);
    EXPECT_FLOAT_EQ(f.wetFactor(), 0.5f);
    f.setInputValues(log2Hz(2000), 0.2f, 3);
    runDirect(f, in);
    EXPECT_FLOAT_EQ(f.wetFactor(), 1.0f);
}

// Disabling fades the band out over 20 ms; afterwards the input passes exactly.
TEST_F(EQFilterTest, DisabledBandPassesItsInputAfterTheFade) {
    EQFilter f(&env);
    f.setInputValues(log2Hz(1000), 12, 1);
    const std::vector<float> in = sine(4800, 1000, kFs);
    runDirect(f, in);
    f.enabled.assign(false);
    std::vector<float> out = runDirect(f, in);
    const int fade = static_cast<int>(0.02f * kFs);
    EXPECT_GT(std::abs(out[10] - in[10]), 0.01f); // still mostly filtered right after the switch
    for (int i = fade; i < 4800; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], in[static_cast<std::size_t>(i)]) << i;
    EXPECT_FALSE(f.fading());
}

// Extreme settings stay finite and stable: every digital pole lies inside the unit circle and the impulse
// response stays finite.
TEST_F(EQFilterTest, ExtremeSettingsStayFiniteAndStable) {
    struct Case {
        float fs;
        Shape shape;
        float slope, gain, q;
        double hz;
    };
    const Case cases[] = {
        {44100, Shape::HighCut, 8, 0, 40, 30000},    {44100, Shape::LowCut, 8, 0, 40, 30000},
        {48000, Shape::LowCut, 8, 0, 1, 10},         {48000, Shape::HighShelf, 8, 30, 40, 25000},
        {8000, Shape::Bell, 8, 30, 40, 3900},        {8000, Shape::Notch, 8, 0, 40, 30000},
        {768000, Shape::Bell, 8, -30, 40, 10},       {768000, Shape::BandPass, 0, 0, 0.025f, 30000},
        {22050, Shape::TiltShelf, 8, 30, 40, 11000}, {192000, Shape::HighCut, 8, 0, 0.025f, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fs " << c.fs << " shape " << static_cast<int>(c.shape) << " " << c.hz);
        Graph g(c.fs);
        EQFilter f(&g.env);
        f.shape.assign(c.shape);
        f.slope.assign(c.slope);
        f.setInputValues(log2Hz(c.hz), c.gain, c.q);
        const int n = 16384;
        std::vector<float> in(static_cast<std::size_t>(n), 0.0f), out(static_cast<std::size_t>(n));
        in[0] = 1.0f;
        f.process(in.data(), out.data(), n);
        ASSERT_TRUE(allFinite(out));
        for (int s = 0; s < f.sectionCount(); ++s) {
            const double* c5 = f.coefficients() + 5 * s;
            const double a1 = c5[3], a2 = c5[4];
            // Inside the stability triangle: |a2| < 1 and |a1| < 1 + a2.
            EXPECT_LT(std::abs(a2), 1.0) << "section " << s;
            EXPECT_LT(std::abs(a1), 1.0 + a2) << "section " << s;
        }
    }
    // 24 stacked +30 dB bells at Q 40 over the whole range.
    std::vector<std::unique_ptr<EQFilter>> bands;
    std::vector<BiquadFilter*> chain;
    for (int b = 0; b < 24; ++b) {
        bands.push_back(std::make_unique<EQFilter>(&env));
        bands.back()->setInputValues(log2Hz(20 * std::pow(1000.0, b / 23.0)), 30, 40);
        chain.push_back(bands.back().get());
    }
    std::vector<float> in(48000, 0.0f), out(48000);
    in[0] = 1e-9f;
    BiquadFilter::processChain(chain.data(), 24, in.data(), out.data(), 48000);
    EXPECT_TRUE(allFinite(out));
}

TEST_F(EQFilterTest, ProcessingNeitherAllocatesNorLocks) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "no allocation counting in this build";
    EQFilter f(&env);
    f.slope.assign(8);
    std::vector<float> in = sine(256, 440, kFs), out(256), ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[static_cast<std::size_t>(i)] = 10.0f + static_cast<float>(i) / 64.0f;
    f.setInputValues(10, 6, 1);
    f.process(in.data(), out.data(), 256);
    RealtimeGuard guard;
    f.setInputBlocks(ramp.data(), nullptr, nullptr, 256);
    f.process(in.data(), out.data(), 256);
    f.shape.assign(Shape::Notch);
    f.enabled.assign(false);
    f.process(in.data(), out.data(), 256);
    f.setLayout(BiquadFilter::Layout::StateVariable);
    f.process(in.data(), out.data(), 256);
    guard.disarm();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.locks(), 0u);
}

// Click-free editing on a running sine: frequency, gain and Q sweeps through the smoothed graph inputs,
// shape and slope switches, enabling and disabling. The output's largest sample-to-sample step stays within
// the steps of the steady filtered signal before and after the change.
TEST_F(EQFilterTest, EditsOnARunningSineDoNotClick) {
    const int total = static_cast<int>(kFs * 0.6);
    const int change = static_cast<int>(kFs * 0.2);
    const std::vector<float> in = sine(total, 440, kFs, 0.5);
    struct Edit {
        const char* name;
        void (*apply)(EQFilter&);
    };
    const Edit edits[] = {
        {"frequency sweep", [](EQFilter& f) { f.frequency.assign(log2Hz(3000)); }},
        {"gain sweep", [](EQFilter& f) { f.gain.assign(-18); }},
        {"q sweep", [](EQFilter& f) { f.q.assign(8); }},
        {"shape to notch", [](EQFilter& f) { f.shape.assign(Shape::Notch); }},
        {"shape to high cut", [](EQFilter& f) { f.shape.assign(Shape::HighCut); }},
        {"slope 12 to 96", [](EQFilter& f) { f.slope.assign(8); }},
        {"disable", [](EQFilter& f) { f.enabled.assign(false); }},
        {"layout", [](EQFilter& f) { f.setLayout(BiquadFilter::Layout::StateVariable); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        EQFilter f(&env);
        wave::Input input(&env);
        f.frequency.assign(log2Hz(500));
        f.gain.assign(12);
        f.q.assign(2);
        const std::vector<float> out = graph.run(f, input, in, 256, [&](int offset) {
            if (offset == change - change % 256) e.apply(f);
        });
        ASSERT_TRUE(allFinite(out));
        const double before = maxStep(out, change / 2, change - 256);
        const double after = maxStep(out, total - change / 2, total);
        const double during = maxStep(out, change - 256, total);
        EXPECT_LE(during, 1.1 * std::max(before, after) + 1e-3) << "before " << before << " after " << after;
    }
}

} // namespace
