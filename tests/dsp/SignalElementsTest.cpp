/*
 * Exercises small elements of the wave graph: mid/side conversion, the Mixer's operations, the
 * Router's crossfade, VolumeFilter's gain stage and LevelPanConverter's channel gains. Each test
 * connects wave::Input objects to vectors, then pulls outputs between beginGeneration and advance.
 * Many checks compare block addresses instead of samples. They assert that an element passes its
 * input block on, or returns the environment's shared zero block, instead of computing a copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "dsp/LevelPanConverter.h"
#include "dsp/MidSideConverter.h"
#include "dsp/Mixer.h"
#include "dsp/Router.h"
#include "dsp/VolumeFilter.h"
#include "framework/WaveProducer.h"

namespace {

// An environment at 48 kHz with generations of 64 samples and inputs fed from vectors.
class SignalTest : public ::testing::Test {
protected:
    static constexpr int kBlock = 64;
    SignalTest() { env.setSampleRate(48000.0f); }

    // Runs `blocks` generations; before each, `feed` connects inputs; collects `p`'s output.
    template <class F> std::vector<float> run(wave::Producer& p, int blocks, F feed) {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            // feed runs before beginGeneration so that the inputs are connected for the coming
            // block.
            feed(b);
            env.beginGeneration(kBlock);
            const auto& o = p.pull();
            // Only kBlock samples of the pulled block are copied, the length of this generation.
            out.insert(out.end(), o.data(), o.data() + kBlock);
            env.advance(kBlock, true);
        }
        return out;
    }
    std::vector<float> run(wave::Producer& p, int blocks) {
        // Without a feed the inputs keep whatever they were connected to before the call.
        return run(p, blocks, [](int) {});
    }

    wave::Environment env;
};

TEST_F(SignalTest, MidSideRoundTripIsExact) {
    wave::Input left(&env), right(&env);
    MidSideConverter encode(&env, MidSideConverter::Conversion::LeftRightToMidSide);
    MidSideConverter decode(&env, MidSideConverter::Conversion::MidSideToLeftRight);
    encode.setInput(0, &left);
    encode.setInput(1, &right);
    decode.setInput(0, &encode.output(0));
    decode.setInput(1, &encode.output(1));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> l(kBlock), r(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        l[static_cast<size_t>(i)] = dist(rng);
        r[static_cast<size_t>(i)] = dist(rng);
    }
    left.connect(l.data());
    right.connect(r.data());
    env.beginGeneration(kBlock);
    // Encoding is mid = (l + r)/2 and side = (r − l)/2; e.g. l = 0.2, r = 0.6 gives mid 0.4 and
    // side 0.2.
    EXPECT_FLOAT_EQ(encode.output(0).pull()[3], (l[3] + r[3]) * 0.5f);
    EXPECT_FLOAT_EQ(encode.output(1).pull()[3], (r[3] - l[3]) * 0.5f);
    const auto& outL = decode.output(0).pull();
    const auto& outR = decode.output(1).pull();
    // With those formulas the inverse is left = mid − side and right = mid + side; float rounding
    // allows a difference of up to 1e-6.
    for (size_t i = 0; i < static_cast<size_t>(kBlock); ++i) {
        EXPECT_NEAR(outL[i], l[i], 1e-6f);
        EXPECT_NEAR(outR[i], r[i], 1e-6f);
    }
    // A converter built without a conversion must hand back its input's very block, checked by
    // address.
    MidSideConverter none(&env);
    none.setInput(0, &left);
    EXPECT_EQ(&none.output(0).pull(), &left.pull()) << "no conversion passes blocks on";
}

TEST_F(SignalTest, MixerOperations) {
    struct Case {
        Mixer::Operation op;
        float x0, x1, g1, expected;
    };
    using O = Mixer::Operation;
    // Each case feeds constants x0 and x1, with input 1 scaled by g1: Add gives 1 + (−3·0.5) =
    // −0.5, Subtract 1 − (−1.5) = 2.5, MaximumMagnitude max(1, 1.5) = 1.5, Multiply 2·(−1.5) = −3,
    // DivideHolding 3/2 = 1.5.
    const Case cases[] = {
        {O::Add, 1.0f, -3.0f, 0.5f, -0.5f},
        {O::Subtract, 1.0f, -3.0f, 0.5f, 2.5f},
        {O::MaximumMagnitude, -1.0f, -3.0f, 0.5f, 1.5f},
        {O::Multiply, 2.0f, -3.0f, 0.5f, -3.0f},
        {O::RatioLimited, 1.0f, -4.0f, 0.5f, 0.5f},
        {O::RatioLimited, 3.0f, 2.0f, 1.0f, 1.0f},
        {O::RatioLimited, 3.0f, 0.0f, 1.0f, 0.0f},
        {O::Divide, -1.0f, 4.0f, 0.5f, 0.5f},
        {O::Divide, 0.0f, 0.0f, 1.0f, 1.0f}, // both floored at 1e-9
        {O::DivideHolding, 3.0f, 2.0f, 1.0f, 1.5f},
        {O::Maximum, -1.0f, -3.0f, 0.5f, -1.0f},
        {O::Minimum, -1.0f, -3.0f, 0.5f, -1.5f},
    };
    for (const Case& c : cases) {
        // A fresh mixer per case, so no state from one operation reaches the next.
        Mixer mixer(&env, 2);
        mixer.setGainLimits(0.0f, 10.0f);
        mixer.operation.assign(c.op);
        wave::Input a(&env), b(&env);
        mixer.setInput(0, &a);
        mixer.setInput(1, &b);
        mixer.gain(1).assign(c.g1);
        std::vector<float> xa(kBlock, c.x0), xb(kBlock, c.x1);
        a.connect(xa.data());
        b.connect(xb.data());
        env.beginGeneration(kBlock);
        EXPECT_FLOAT_EQ(mixer.pull()[5], c.expected) << "operation " << static_cast<int>(c.op);
        // Ends the generation so that the next case can begin its own on the same environment.
        env.advance(kBlock, true);
    }
}

TEST_F(SignalTest, MixerSkipsSilencedInputsAndHoldsQuotients) {
    Mixer mixer(&env, 2);
    mixer.operation.assign(Mixer::Operation::Multiply);
    wave::Input a(&env), b(&env);
    mixer.setInput(0, &a);
    mixer.setInput(1, &b);
    mixer.gain(1).assign(0.0f); // skipped, so it does not zero the product
    std::vector<float> xa(kBlock, 2.0f), xb(kBlock, 5.0f);
    a.connect(xa.data());
    b.connect(xb.data());
    EXPECT_FLOAT_EQ(run(mixer, 1)[0], 2.0f);
    // jump sets the gain to 0 at once, with no ramp, so both inputs are silenced for the whole
    // block.
    mixer.gain(0).parameter().jump(0.0f);
    env.beginGeneration(kBlock);
    EXPECT_EQ(&mixer.pull(), &env.zeroBlock()) << "no input taking part gives silence";
    env.advance(kBlock, true);

    Mixer holding(&env, 2);
    holding.operation.assign(Mixer::Operation::DivideHolding);
    holding.setInput(0, &a);
    holding.setInput(1, &b);
    // Denominators 2, 0, 0, 4 against a numerator of 4: the zeros repeat the last quotient 2
    // instead of dividing, and the last sample gives 4/4 = 1.
    std::vector<float> num{4, 4, 4, 4}, den{2, 0, 0, 4};
    num.resize(kBlock, 4.0f);
    den.resize(kBlock, 1.0f);
    a.connect(num.data());
    b.connect(den.data());
    env.beginGeneration(kBlock);
    const auto& q = holding.pull();
    EXPECT_FLOAT_EQ(q[0], 2.0f);
    EXPECT_FLOAT_EQ(q[1], 2.0f); // held
    EXPECT_FLOAT_EQ(q[2], 2.0f);
    EXPECT_FLOAT_EQ(q[3], 1.0f);
}

TEST_F(SignalTest, RouterCrossfadesAndReversesWithoutJump) {
    Router router(&env);
    wave::Input a(&env), b(&env);
    router.setInput(0, &a);
    router.setInput(1, &b);
    // Constant +1 and −1 inputs make the output read directly as the mixture, 0 halfway through
    // the fade.
    std::vector<float> xa(kBlock * 40, 1.0f), xb(kBlock * 40, -1.0f);
    auto feed = [&](int) {};
    a.connect(xa.data());
    b.connect(xb.data());
    env.beginGeneration(kBlock);
    EXPECT_EQ(&router.pull(), &a.pull()) << "a settled selection passes the block on";
    env.advance(kBlock, true);

    router.selected.assign(1); // 20 ms = 960 samples = 15 blocks
    // Sixteen blocks cover the 15-block fade plus one; sample 479 is halfway, and sample 959, the
    // last of the fade, must already be exactly −1.
    auto out = run(router, 16, feed);
    EXPECT_NEAR(out[479], 0.0f, 1e-2f);
    EXPECT_FLOAT_EQ(out[959], -1.0f);
    env.beginGeneration(kBlock);
    // Once the fade has ended the router again hands on b's own block.
    EXPECT_EQ(&router.pull(), &b.pull());
    env.advance(kBlock, true);

    router.selected.assign(0);
    out = run(router, 5, feed); // a quarter of the way back
    // mid is the last sample produced partway through the fade back toward input a.
    const float mid = out.back();
    router.selected.assign(1); // switch back before the crossfade ends
    // Two blocks after the reversal: the first sample must continue from mid and every later step
    // stay under 0.01, so the fade turns around instead of restarting.
    const auto back = run(router, 2, feed);
    EXPECT_LT(std::fabs(back[0] - mid), 0.01f) << "reverses from the current mixture";
    for (size_t i = 1; i < back.size(); ++i)
        EXPECT_LT(std::fabs(back[i] - back[i - 1]), 0.01f);
}

TEST_F(SignalTest, VolumeFilterPassesSilencesAndScales) {
    wave::Input in(&env);
    VolumeFilter vol(&env);
    vol.setInput(&in);
    std::vector<float> x(kBlock * 4, 0.5f);
    in.connect(x.data());
    env.beginGeneration(kBlock);
    EXPECT_EQ(&vol.pull(), &in.pull()) << "unity gain passes the block on";
    env.advance(kBlock, true);
    vol.setGainLimits(0.0f, 4.0f);
    vol.gainBus().assign(2.0f);
    const auto ramp = run(vol, 1);
    // One block into the ramp from 1 to 2, the last sample of the 0.5 input lies strictly between
    // 0.5 and 1, so the gain moves gradually.
    EXPECT_GT(ramp[63], 0.5f);
    EXPECT_LT(ramp[63], 1.0f);
    bool muted = true;
    // While the predicate returns true the filter gives the shared zero block, whatever the gain.
    vol.setMutePredicate([&] { return muted; });
    env.beginGeneration(kBlock);
    EXPECT_EQ(&vol.pull(), &env.zeroBlock());
    env.advance(kBlock, true);
    muted = false;
    // Unmuted but with the gain jumped to 0, the output is again the zero block, not a computed
    // block of zeros.
    vol.gain().parameter().jump(0.0f);
    env.beginGeneration(kBlock);
    EXPECT_EQ(&vol.pull(), &env.zeroBlock()) << "constant zero gain gives silence";
    env.advance(kBlock, true);
}

// A source of ones in a block not flagged constant: forces the general path of a gain stage.
class OnesNotConstant : public wave::Source {
public:
    using wave::Source::Source;

protected:
    // Writes ones and clears the constant flag, so a consumer cannot learn from the flag that the
    // block is all ones.
    void produce(wave::BasicBlock<float>& out, int n) noexcept override {
        for (int i = 0; i < n; ++i)
            out[std::size_t(i)] = 1.0f;
        out.setConstant(false);
    }
};

// With a second gain (the output stage's level and pan), unity passes the input block on; it gives the
// samples the general path gives, and a second gain that moves or a gain that changes multiplies again.
TEST_F(SignalTest, VolumeFilterWithUnitySecondGainPassesTheInputOn) {
    wave::Input in(&env);
    FloatParameterSource second(&env, 1.0f);
    second.parameter().setLimits(0.0f, 4.0f);
    OnesNotConstant ones(&env);
    // fast takes the parameter source as its second gain; general takes one with the same values
    // that is flagged not constant, so its samples come from the multiplying path.
    VolumeFilter fast(&env), general(&env);
    fast.setInput(&in);
    fast.setSecondGain(&second);
    general.setInput(&in);
    general.setSecondGain(&ones);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(kBlock * 8);
    for (float& v : x)
        v = dist(rng);
    in.connect(x.data());
    auto block = [&](const std::function<void(const float*, const float*, const float*)>& check) {
        env.beginGeneration(kBlock);
        const float* a = fast.pull().data();
        const float* b = general.pull().data();
        check(in.pull().data(), a, b);
        env.advance(kBlock, true);
    };
    block([&](const float* xi, const float* a, const float* b) {
        EXPECT_EQ(a, xi) << "no copy";
        EXPECT_NE(b, xi);
        EXPECT_EQ(std::memcmp(a, b, sizeof(float) * kBlock), 0) << "the same samples as the general path";
    });
    second.assign(0.5f); // the second gain ramps: multiplied in, sample by sample
    block([&](const float* xi, const float* a, const float*) {
        EXPECT_NE(a, xi);
        const float* s = second.pull().data();
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(a[i], xi[i] * 1.0f * s[i]) << i;
        EXPECT_LT(s[kBlock - 1], 1.0f);
    });
    // The second gain returns to 1 at once, so only the main gain differs in the next block.
    second.parameter().jump(1.0f);
    fast.gain().parameter().setLimits(0.0f, 4.0f);
    fast.gain().parameter().jump(2.0f); // the gain alone is not unity
    block([&](const float* xi, const float* a, const float*) {
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(a[i], xi[i] * 2.0f) << i;
    });
    fast.gain().parameter().jump(1.0f);
    // With both gains at unity the input block is passed on by address once more.
    block([&](const float* xi, const float* a, const float*) { EXPECT_EQ(a, xi); });
}

TEST_F(SignalTest, LevelPanConverterGains) {
    LevelPanConverter lp(&env);
    auto gains = [&](float& l, float& r) {
        env.beginGeneration(kBlock);
        l = lp.output(0).pull()[10];
        r = lp.output(1).pull()[10];
        env.advance(kBlock, true);
    };
    float l = 0, r = 0;
    // Pan +1 is fully right: the left gain is 0 and the right gain is the level, 1.
    lp.pan().parameter().jump(1.0f);
    gains(l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 1.0f);
    // At pan −0.5 and level 2 the left keeps the full 2 and the right is halved to 1, which is
    // −6.02 dB.
    lp.pan().parameter().jump(-0.5f);
    lp.level().parameter().jump(2.0f);
    gains(l, r);
    EXPECT_FLOAT_EQ(l, 2.0f);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_NEAR(20.0f * std::log10(r / l), -6.02f, 0.01f);

    lp.pan().parameter().jump(0.0f);
    // With invert at centre pan both outputs are −level, so one constant block serves both.
    lp.invert.assign(true);
    env.beginGeneration(kBlock);
    const auto& left = lp.output(0).pull();
    const auto& right = lp.output(1).pull();
    EXPECT_EQ(&left, &right) << "centre pan shares one gain block";
    EXPECT_FLOAT_EQ(left[0], -2.0f);
    EXPECT_TRUE(left.isConstant());
    env.advance(kBlock, true);
    lp.invert.assign(false);
    env.beginGeneration(kBlock);
    // Without invert at centre pan, the left output is the level parameter's own block.
    EXPECT_EQ(&lp.output(0).pull(), &lp.level().pull());
}

} // namespace
