/*
 * Tests the safety limiter and its two building blocks, PeakHold and Capacitor, against exact
 * expectations. The limiter turns a control signal of levels into a gain no higher than one. The
 * tests check that the gain stays exactly one below the threshold, and how a spike's reduction
 * attacks, holds and releases. They also check that pulling the limiter through the wave graph
 * block by block gives the same samples as one process call. PeakHold is compared with a
 * brute-force window maximum, and Capacitor with its 90 % times.
 */
#include "dsp/SafetyLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/LevelDetector.h"
#include "framework/WaveEnvironment.h"

namespace {

constexpr float kFs = 48000.0f;

// Every test gets an environment at 48 kHz with blocks of up to 256 samples; ms turns milliseconds
// into a truncated sample count, e.g. ms(10) = 480.
struct SafetyLimiterTest : testing::Test {
    wave::Environment env;
    SafetyLimiterTest() {
        env.setSampleRate(kFs);
        env.setMaxBlockLength(256);
    }
    int ms(double t) const { return static_cast<int>(t * 0.001 * kFs); }
};

TEST_F(SafetyLimiterTest, SignalBelowTheThresholdKeepsAGainOfExactlyOne) {
    SafetyLimiter limiter(&env);
    limiter.thresholdDb.assign(-6.0f);
    std::vector<float> control(4800), gain(4800);
    for (int i = 0; i < 4800; ++i)
        control[static_cast<std::size_t>(i)] = 0.5f * std::abs(std::sin(0.01f * i));
    limiter.process(control.data(), gain.data(), 4800);
    for (float g : gain)
        ASSERT_EQ(g, 1.0f);
}

// A single-sample spike of 1.0 at −6 dB: the reduction builds within the attack time, holds for 50 ms, then
// releases with a 250 ms time to 90 %.
TEST_F(SafetyLimiterTest, SpikeIsHeldThenReleased) {
    SafetyLimiter limiter(&env);
    limiter.thresholdDb.assign(-6.0f);
    const int n = ms(1000);
    std::vector<float> control(static_cast<std::size_t>(n), 0.0f), gain(static_cast<std::size_t>(n));
    control[0] = 1.0f;
    limiter.process(control.data(), gain.data(), n);
    const float target = std::pow(10.0f, -6.0f / 20.0f); // 0.501: the gain that brings 1.0 to the threshold
    auto at = [&](double t) { return gain[static_cast<std::size_t>(ms(t))]; };
    EXPECT_NEAR(at(1.0), target + 0.1f * (1.0f - target), 0.01f); // 90 % of the way after the attack time
    // By 10 ms the gain has settled at the target and stays there through 49 ms, inside the 50 ms
    // hold.
    EXPECT_NEAR(at(10), target, 1e-3f);
    EXPECT_NEAR(at(49), target, 1e-3f);
    EXPECT_NEAR(at(50 + 250), 1.0f - 0.1f * (1.0f - target), 0.01f); // 90 % released
    // Near the end of the second the release must be almost complete.
    EXPECT_GT(at(999), 0.999f);
    // The gain must lie in (0, 1] everywhere: it never amplifies and never reaches zero.
    for (float g : gain)
        ASSERT_TRUE(g > 0.0f && g <= 1.0f);
}

TEST_F(SafetyLimiterTest, GraphOutputEqualsBlockProcessing) {
    SafetyLimiter graph(&env), plain(&env);
    graph.thresholdDb.assign(-6.0f);
    plain.thresholdDb.assign(-6.0f);
    wave::Input input(&env);
    graph.setInput(&input);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.2f, 1.2f);
    std::vector<float> control(2048), expected(2048);
    // A second draw above 1.0 (about one sample in twelve) keeps the full scale, otherwise it is
    // cut to 0.3, mixing rare peaks above the threshold with quieter stretches.
    for (float& c : control)
        c = u(rng) * (u(rng) > 1.0f ? 1.0f : 0.3f);
    plain.process(control.data(), expected.data(), 2048);
    // The graph gets 256-sample slices, each connected before beginGeneration; exact equality
    // needs the limiter state to carry across blocks exactly as within one long call.
    for (int o = 0; o < 2048; o += 256) {
        input.connect(control.data() + o);
        env.beginGeneration(256);
        const auto& b = graph.pull();
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(b[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(o + i)]);
        env.advance(256, false);
    }
}

// The moving maximum equals a brute-force maximum over the window, across blocks and hold changes; with a
// hold of 0 it is the magnitude of the input itself.
TEST_F(SafetyLimiterTest, PeakHoldIsTheMovingMaximum) {
    PeakHold peak(&env);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> in(6000), out(6000);
    for (float& x : in)
        x = u(rng);
    const float holds[] = {5.0f, 0.0f, 1.0f, 50.0f};
    int offset = 0;
    for (float h : holds) {
        peak.hold.parameter().jump(h);
        // The window in samples, rounded: 5 ms gives 240, 1 ms gives 48, 50 ms gives 2400, and 0
        // gives 0, for which the loop below adds nothing and the expectation is just |x|.
        const int window = static_cast<int>(h * 0.001f * kFs + 0.5f);
        // Each hold covers six blocks of 250 = 1500 samples and the reference window is clipped at
        // start, so samples from before a hold change must not count; for 50 ms (2400 samples) the
        // window stays clipped throughout.
        const int start = offset;
        for (int b = 0; b < 6; ++b, offset += 250)
            peak.process(in.data() + offset, out.data() + offset, 250);
        for (int i = start; i < offset; ++i) {
            float expected = std::abs(in[static_cast<std::size_t>(i)]);
            for (int k = std::max(start, i - window + 1); k <= i; ++k)
                expected = std::max(expected, std::abs(in[static_cast<std::size_t>(k)]));
            ASSERT_EQ(out[static_cast<std::size_t>(i)], expected) << "hold " << h << " at " << i;
        }
    }
}

TEST_F(SafetyLimiterTest, CapacitorReachesNinetyPercentAfterItsTime) {
    Capacitor c(&env);
    // The times are in seconds, matching the 10 ms and 100 ms reads below.
    c.attack.parameter().jump(0.01f);
    c.release.parameter().jump(0.1f);
    std::vector<float> step(static_cast<std::size_t>(ms(200)), 1.0f), out(step.size());
    c.process(step.data(), out.data(), static_cast<int>(step.size()));
    // Index ms(10) − 1 = 479 is the 480th output, the last one within 10 ms of the step.
    EXPECT_NEAR(out[static_cast<std::size_t>(ms(10)) - 1], 0.9f, 1e-3f);
    std::vector<float> zero(static_cast<std::size_t>(ms(100)), 0.0f), fall(zero.size());
    c.process(zero.data(), fall.data(), static_cast<int>(zero.size()));
    // After 100 ms of zeros the output must fall to 10 % of the roughly 1.0 it settled at, hence
    // about 0.1.
    EXPECT_NEAR(fall.back(), 0.1f, 2e-3f);
    EXPECT_EQ(Capacitor::coefficient(0.0, kFs), 1.0); // zero time: follows at once
}

} // namespace
