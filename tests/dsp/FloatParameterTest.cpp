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

// A parameter held by a run of its group's hold must behave exactly like one marked rendered every block:
// a change after the run ramps from where it stood, a change after a gap in the run jumps, and a parameter
// rendered by itself in the middle of a run stays held.
TEST_F(FloatParameterTest, HeldParameterFollowsTheRenderClockOfItsRun) {
    FloatParameterHold hold;
    FloatParameter marked(&env, 0.2f), held(&env, 0.2f);
    held.setHold(&hold);
    constexpr int kN = 64;
    auto both = [&](int n) {
        env.beginGeneration(n);
        const auto& a = marked.render();
        const auto& b = held.render();
        EXPECT_EQ(a[std::size_t(n - 1)], b[std::size_t(n - 1)]);
        EXPECT_EQ(a.isConstant(), b.isConstant());
        env.advance(n, true);
    };
    // A run of `blocks` generations: `marked` marked every block, `held` at the run's start only.
    auto holdRun = [&](int blocks, int renderAt = -1) {
        for (int k = 0; k < blocks; ++k) {
            env.beginGeneration(kN);
            marked.renderAtRest();
            hold.generation = env.generation();
            hold.renderedTo = env.position() + kN;
            if (k == 0) {
                ++hold.run;
                held.renderAtRest();
            }
            if (k == renderAt) { // rendered by itself as well: no difference
                marked.render();
                held.render();
            }
            env.advance(kN, true);
        }
    };
    both(kN);
    holdRun(5, 2);
    marked.set(0.8f, -1.0f);
    held.set(0.8f, -1.0f);
    EXPECT_TRUE(held.ramping()) << "rendered without a gap up to the change";
    EXPECT_EQ(held.rampLength(), marked.rampLength());
    for (int k = 0; k < 4; ++k)
        both(kN);

    // The same run followed by a generation without the hold: a gap, so the next change jumps.
    const float reached = marked.currentValue();
    while (marked.ramping())
        both(kN);
    holdRun(3);
    env.beginGeneration(kN);
    env.advance(kN, false);
    marked.set(reached - 0.5f, -1.0f);
    held.set(reached - 0.5f, -1.0f);
    EXPECT_FALSE(held.ramping());
    EXPECT_FALSE(marked.ramping());
    both(kN);

    // A run that started before a parameter was last marked by the hold's owner does not carry it.
    FloatParameter late(&env, 0.5f);
    late.setHold(&hold);
    both(kN);
    holdRun(2);
    env.beginGeneration(kN);
    late.render(); // rendered, not marked in a run
    env.advance(kN, true);
    holdRun(1);
    late.set(0.9f, -1.0f);
    EXPECT_FALSE(late.ramping()) << "a gap since its own render";
}

} // namespace

// A reader taking the generation as a ramp sees exactly the samples render() writes, and so does a later
// render() in the same generation; within() agrees with checking each sample.
TEST_F(FloatParameterTest, RampViewMatchesTheRenderedBlock) {
    FloatParameter rendered(&env, 0.0f), viewed(&env, 0.0f);
    for (FloatParameter* p : {&rendered, &viewed})
        p->setLimits(0.0f, 15.0f);
    // Block lengths, targets and times that start, reverse and land ramps inside and at the end of blocks.
    const int lengths[] = {256, 64, 17, 256, 3, 128, 256, 256, 100, 256, 256, 32, 256, 256, 256};
    const float targets[] = {10.0f, 4.5f,  4.5f,  12.0f, 11.0f, 11.0f, 0.0f, 0.5f,
                             0.5f,  14.9f, 14.9f, 14.9f, 7.0f,  7.0f,  7.0f};
    const float times[] = {-1.0f, 2.0f, -1.0f, 1.0f,  -1.0f, -1.0f, 3.0f, -1.0f,
                           -1.0f, 0.5f, -1.0f, -1.0f, 4.0f,  -1.0f, -1.0f};
    int laterRender = 0;
    for (int b = 0; b < 15; ++b) {
        const int n = lengths[b];
        rendered.set(targets[b], times[b]);
        viewed.set(targets[b], times[b]);
        env.beginGeneration(n);
        const auto& block = rendered.render();
        const FloatParameter::Ramp& ramp = viewed.renderRamp();
        EXPECT_EQ(&viewed.renderRamp(), &ramp); // once per generation
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(ramp.at(i), block[static_cast<size_t>(i)]) << "block " << b << " sample " << i;
        EXPECT_EQ(ramp.constant(), block.isConstant());
        for (int from = 0; from < n; from += 5) {
            for (float centre : {targets[b], block[0], block[static_cast<size_t>(n / 2)]}) {
                for (float distance : {0.0f, 1e-4f, 0.1f, 2.0f}) {
                    bool each = true;
                    for (int i = from; i < n; i += 4)
                        each = each && std::abs(block[static_cast<size_t>(i)] - centre) <= distance;
                    ASSERT_EQ(ramp.within(from, n, 4, centre, distance), each) << b << " " << from;
                }
            }
        }
        if (b % 3 == 1) {
            // A graph reader rendering after the view gets the same block.
            const auto& late = viewed.render();
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(late[static_cast<size_t>(i)], block[static_cast<size_t>(i)]);
            ++laterRender;
        }
        env.advance(n, true);
    }
    EXPECT_EQ(laterRender, 5);
    EXPECT_FALSE(viewed.ramping());
}
