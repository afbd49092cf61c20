#include "dsp/FloatParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class FloatParameterTest : public ::testing::Test {
protected:
    FloatParameterTest() { env.setSampleRate(48000.0f); }

    // Renders `samples` samples in generations of at most 256 and returns them.
    std::vector<float> run(FloatParameter& p, int samples) {
        std::vector<float> out;
        while (samples > 0) {
            const int n = std::min(samples, 256);
            env.beginGeneration(n);
            const auto& b = p.render();
            out.insert(out.end(), b.data(), b.data() + n);
            env.advance(n, true);
            samples -= n;
        }
        return out;
    }

    wave::Environment env;
};

TEST_F(FloatParameterTest, RampTimeFollowsTheSizeOfTheChange) {
    FloatParameter p(&env, 0.0f);
    EXPECT_EQ(p.minimum(), 0.0f);
    EXPECT_EQ(p.maximum(), 1.0f);
    run(p, 256);
    p.set(1.0f, -1.0f); // the whole range: the shortest time, 20 ms
    EXPECT_EQ(p.rampLength(), 960);
    const auto ramp = run(p, 1024);
    EXPECT_NEAR(ramp[0], 1.0f / 960.0f, 1e-6f);
    EXPECT_NEAR(ramp[479], 0.5f, 1e-6f);
    EXPECT_EQ(ramp[959], 1.0f);
    EXPECT_EQ(ramp[1023], 1.0f);
    EXPECT_FALSE(p.ramping());
    EXPECT_TRUE(run(p, 16).size() == 16 && p.block().isConstant());

    p.set(0.99f, -1.0f); // 1 % of the range: 20 + 130 · 0.29² · 11.111111 ≈ 141.48 ms
    EXPECT_NEAR(p.rampLength(), 141.478 * 48.0, 2.0);
    p.set(0.99f, -1.0f); // the same value again starts nothing new
    EXPECT_NEAR(p.rampLength(), 141.478 * 48.0, 2.0);
    p.set(0.5f, 10.0f); // an explicit time wins
    EXPECT_EQ(p.rampLength(), 480);
}

TEST_F(FloatParameterTest, FirstUseAndGapsJumpWithoutRamp) {
    FloatParameter p(&env, 0.25f);
    p.set(0.75f, -1.0f); // never rendered: takes effect at once
    EXPECT_FALSE(p.ramping());
    auto b = run(p, 8);
    EXPECT_EQ(b[0], 0.75f);
    EXPECT_TRUE(p.block().isConstant());

    env.beginGeneration(64); // a generation in which the value is not rendered (bypassed, asleep)
    env.advance(64, false);
    p.set(0.1f, -1.0f);
    EXPECT_FALSE(p.ramping());
    EXPECT_EQ(run(p, 4)[0], 0.1f);

    p.set(0.9f, -1.0f); // rendered without a gap: ramps
    EXPECT_TRUE(p.ramping());
    env.restart(); // a reset of the time line also counts as a gap
    p.set(0.2f, -1.0f);
    EXPECT_FALSE(p.ramping());
}

TEST_F(FloatParameterTest, ReversalStartsFromTheCurrentValue) {
    FloatParameter p(&env, 0.0f);
    run(p, 16);
    p.set(1.0f, 20.0f);
    const auto first = run(p, 480);
    const float reached = first.back();
    EXPECT_NEAR(reached, 0.5f, 1e-3f);
    p.set(0.0f, 20.0f);
    const auto back = run(p, 960);
    EXPECT_LT(std::fabs(back[0] - reached), 2.0f / 960.0f) << "no jump when reversing mid-ramp";
    EXPECT_EQ(back[959], 0.0f);
}

TEST_F(FloatParameterTest, WrapPeriodTakesTheShorterWayAndLimitsClamp) {
    FloatParameter p(&env, 0.9f);
    p.setLimits(-1.0f, 2.0f);
    p.wrapPeriod.assign(1.0f);
    run(p, 16);
    p.set(0.1f, 20.0f); // 0.9 -> 1.1 is the same as 0.1 on a circle: ramp from -0.1 up to 0.1
    const auto r = run(p, 960);
    EXPECT_NEAR(r[0], -0.1f, 1e-3f);
    EXPECT_GT(r[500], r[400]);
    EXPECT_NEAR(r[959], 0.1f, 1e-6f);

    p.set(5.0f, -1.0f); // clamped to the maximum
    EXPECT_EQ(p.target(), 2.0f);
    p.setLimits(0.0f, 1.0f); // narrowing clamps and stops the ramp
    EXPECT_EQ(p.target(), 1.0f);
    EXPECT_FALSE(p.ramping());
    EXPECT_EQ(run(p, 4)[3], 1.0f);
    p.set(std::nanf(""), -1.0f);
    EXPECT_EQ(p.target(), 1.0f);
}

TEST_F(FloatParameterTest, SourceRendersOncePerGenerationAndBusForwards) {
    FloatParameterSource src(&env, 0.0f);
    FloatParameterBus bus(&src);
    env.beginGeneration(8);
    src.pull();
    env.advance(8, true);
    bus.assign(1.0f);
    env.beginGeneration(8);
    const auto& a = src.pull();
    const float v = a[7];
    src.parameter().render(); // a second render in the same generation must not advance the ramp
    EXPECT_EQ(src.pull()[7], v);
    EXPECT_NEAR(v, 8.0f / 960.0f, 1e-6f);
}

} // namespace
