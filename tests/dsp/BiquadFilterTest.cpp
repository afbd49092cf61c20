#include "dsp/BiquadFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/EQFilter.h"
#include "tests/dsp/FilterTestSignals.h"

namespace {

using namespace filtertest;
using Shape = AnalogFilterPrototype::Shape;

constexpr float kFs = 48000.0f;

float log2Hz(double hz) {
    return static_cast<float>(std::log2(hz));
}

bool sameBits(const float* a, const float* b, int n) {
    return std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(float)) == 0;
}

// Two band chains partnered as a stereo pair, each fed by its own graph input.
struct StereoChain {
    StereoChain(wave::Environment& env, std::vector<BiquadFilter*> l, std::vector<BiquadFilter*> r)
        : left(&env), right(&env), inL(&env), inR(&env) {
        left.setFilters(std::move(l));
        right.setFilters(std::move(r));
        left.setPartner(&right);
        left.setInput(&inL);
        right.setInput(&inR);
    }
    // A new generation of n samples with these inputs.
    void feed(wave::Environment& env, const float* x0, const float* x1, int n) {
        env.beginGeneration(n);
        inL.connect(x0);
        inR.connect(x1);
    }
    BiquadFilterChain left, right;
    wave::Input inL, inR;
};

// The same stereo pairs of EQ bands twice over (to run fused in a chain and one by one), on graph inputs
// jumped to band b's frequency (b + 1)·stepHz and gain(b).
struct TwinBands {
    TwinBands(wave::Environment& env, int count, double stepHz, float (*gain)(int), bool enabled) {
        for (int b = 0; b < count; ++b) {
            for (auto* list : {&fusedL, &fusedR, &apartL, &apartR}) {
                auto f = std::make_unique<EQFilter>(&env);
                f->frequency.parameter().jump(log2Hz(stepHz * (b + 1)));
                f->gain.parameter().jump(gain(b));
                f->enabled.assign(enabled);
                list->push_back(f.get());
                owned.push_back(std::move(f));
            }
            fusedL.back()->link(*fusedR.back(), BiquadFilter::LinkMode::SharedSchedule);
            apartL.back()->link(*apartR.back(), BiquadFilter::LinkMode::SharedSchedule);
        }
    }
    std::vector<std::unique_ptr<EQFilter>> owned;
    std::vector<BiquadFilter*> fusedL, fusedR, apartL, apartR;
};

struct BiquadFilterTest : testing::Test {
    Graph graph{kFs};
    wave::Environment& env = graph.env;

    std::unique_ptr<EQFilter> band(Shape shape, float slope, double hz, float gain, float q) {
        auto f = std::make_unique<EQFilter>(&env);
        f->shape.assign(shape);
        f->slope.assign(slope);
        f->setInputValues(log2Hz(hz), gain, q);
        return f;
    }
};

// A slope change keeps 50 ms of the old cascade (bit for bit), then fades linearly to the new one.
TEST_F(BiquadFilterTest, StructuralChangeHoldsThePreviousCascadeThenCrossfades) {
    auto changed = band(Shape::HighCut, 1, 1000, 0, 1);
    auto unchanged = band(Shape::HighCut, 1, 1000, 0, 1);
    const int total = 9600, at = 2048, half = static_cast<int>(0.1f * kFs) / 2;
    const std::vector<float> in = sine(total, 1500, kFs);
    std::vector<float> a(in.size()), b(in.size());
    for (int o = 0; o < total; o += 256) {
        const int n = std::min(256, total - o);
        if (o == at) changed->slope.assign(8);
        changed->process(in.data() + o, a.data() + o, n);
        unchanged->process(in.data() + o, b.data() + o, n);
    }
    EXPECT_TRUE(sameBits(a.data(), b.data(), at + half));
    EXPECT_FALSE(sameBits(a.data() + at + half, b.data() + at + half, 256));
    EXPECT_FALSE(changed->crossfading());
    // Afterwards the 96 dB/oct cut: 1.5 kHz is far down.
    EXPECT_LT(amplitudeAt(a, 1500, kFs, total - 2400, total), 0.5 * 3e-3); // about −56 dB
    EXPECT_GT(amplitudeAt(b, 1500, kFs, total - 2400, total), 0.5 * 0.2);
}

// The first block after a reset applies a new structure at once, without crossfade.
TEST_F(BiquadFilterTest, FirstBlockAfterResetAppliesTheStructureAtOnce) {
    auto f = band(Shape::HighCut, 1, 1000, 0, 1);
    const std::vector<float> in = sine(1024, 1500, kFs);
    std::vector<float> out(1024), ref(1024);
    f->process(in.data(), out.data(), 1024);
    f->reset();
    f->slope.assign(8);
    f->process(in.data(), out.data(), 1024);
    EXPECT_FALSE(f->crossfading());
    auto fresh = band(Shape::HighCut, 8, 1000, 0, 1);
    fresh->process(in.data(), ref.data(), 1024);
    EXPECT_TRUE(sameBits(out.data(), ref.data(), 1024));
}

// Linked filters of a stereo pair with identical settings produce exactly what two mono filters produce;
// the link breaks while the channels' enable states differ and comes back after both fades complete.
TEST_F(BiquadFilterTest, LinkedPairEqualsTwoMonoFiltersAndFollowsEnableStates) {
    auto l = band(Shape::Bell, 3, 800, 9, 2), r = band(Shape::Bell, 3, 800, 9, 2);
    auto ml = band(Shape::Bell, 3, 800, 9, 2), mr = band(Shape::Bell, 3, 800, 9, 2);
    l->link(*r, BiquadFilter::LinkMode::SharedSchedule);
    const std::vector<float> inL = sine(4096, 700, kFs), inR = sine(4096, 900, kFs, 0.3);
    std::vector<float> outL(4096), outR(4096), refL(4096), refR(4096);
    auto step = [&](int o, int n) {
        l->processPair(inL.data() + o, inR.data() + o, outL.data() + o, outR.data() + o, n);
        ml->process(inL.data() + o, refL.data() + o, n);
        mr->process(inR.data() + o, refR.data() + o, n);
    };
    step(0, 1024);
    EXPECT_TRUE(l->linkActive());
    EXPECT_TRUE(sameBits(outL.data(), refL.data(), 1024));
    EXPECT_TRUE(sameBits(outR.data(), refR.data(), 1024));
    // The right channel's band is disabled (placement "Left").
    r->enabled.assign(false);
    mr->enabled.assign(false);
    step(1024, 1024);
    EXPECT_FALSE(l->linkActive());
    EXPECT_TRUE(sameBits(outL.data() + 1024, refL.data() + 1024, 1024));
    EXPECT_TRUE(sameBits(outR.data() + 1024, refR.data() + 1024, 1024));
    EXPECT_TRUE(sameBits(outR.data() + 2048 - 50, inR.data() + 2048 - 50, 50)); // faded out: dry
    r->enabled.assign(true);
    mr->enabled.assign(true);
    step(2048, 1024);
    EXPECT_FALSE(l->linkActive()); // the right channel is still fading in
    step(3072, 1024);
    EXPECT_TRUE(l->linkActive());
    EXPECT_TRUE(sameBits(outL.data() + 3072, refL.data() + 3072, 1024));
    EXPECT_TRUE(sameBits(outR.data() + 3072, refR.data() + 3072, 1024));
}

// In the graph, the first channel pulled filters both channels of the pair in one pass.
TEST_F(BiquadFilterTest, GraphPullOfALinkedPairFiltersBothChannelsOnce) {
    auto l = band(Shape::LowShelf, 1, 300, 6, 1), r = band(Shape::LowShelf, 1, 300, 6, 1);
    auto ref = band(Shape::LowShelf, 1, 300, 6, 1);
    l->link(*r, BiquadFilter::LinkMode::SharedSchedule);
    wave::Input inL(&env), inR(&env);
    l->setInput(&inL);
    r->setInput(&inR);
    const std::vector<float> x = sine(1024, 200, kFs);
    std::vector<float> expected(1024);
    ref->process(x.data(), expected.data(), 1024);
    for (int o = 0; o < 1024; o += 256) {
        inL.connect(x.data() + o);
        inR.connect(x.data() + o);
        env.beginGeneration(256);
        const auto& a = l->pull();
        const long designs = l->designCount() + r->designCount();
        const auto& b = r->pull();
        EXPECT_EQ(l->designCount() + r->designCount(), designs); // nothing more was computed
        EXPECT_TRUE(sameBits(a.data(), expected.data() + o, 256));
        EXPECT_TRUE(sameBits(b.data(), expected.data() + o, 256));
        env.advance(256, false);
    }
    EXPECT_EQ(r->designCount(), 0); // the follower never designed
}

// Switching the layout while a band rings continues the ringing without a step.
TEST_F(BiquadFilterTest, LayoutSwitchContinuesTheRinging) {
    auto f = band(Shape::Bell, 3, 200, 15, 20);
    auto ref = band(Shape::Bell, 3, 200, 15, 20);
    std::vector<float> in(4096, 0.0f), out(4096), expected(4096);
    in[0] = 1.0f;
    for (int o = 0; o < 4096; o += 256) {
        if (o == 512) f->setLayout(BiquadFilter::Layout::StateVariable);
        if (o == 2048) f->setLayout(BiquadFilter::Layout::DirectForm);
        f->process(in.data() + o, out.data() + o, 256);
        ref->process(in.data() + o, expected.data() + o, 256);
    }
    double peak = 0, diff = 0;
    for (int i = 0; i < 4096; ++i) {
        peak = std::max(peak, std::abs(static_cast<double>(expected[static_cast<std::size_t>(i)])));
        diff = std::max(diff, std::abs(static_cast<double>(out[static_cast<std::size_t>(i)]) -
                                       expected[static_cast<std::size_t>(i)]));
    }
    EXPECT_GT(std::abs(expected[600]), 1e-3f); // still ringing at the switch
    EXPECT_LT(diff, 1e-5 * peak);
}

// A chain of 24 steady bands runs as one fused pass whose result equals plain section-by-section double
// processing of all their sections, for both channels of a linked pair.
TEST_F(BiquadFilterTest, FusedChainEqualsSectionBySectionProcessing) {
    std::vector<std::unique_ptr<EQFilter>> left, right, mono;
    std::vector<BiquadFilter*> l, r, m;
    const Shape shapes[] = {Shape::Bell, Shape::LowShelf, Shape::Notch, Shape::HighShelf, Shape::BandPass};
    for (int b = 0; b < 24; ++b) {
        const Shape s = b == 0 ? Shape::LowCut : (b == 23 ? Shape::HighCut : shapes[b % 5]);
        const float slope = static_cast<float>(b % 4);
        const double hz = 30 * std::pow(600.0, b / 23.0);
        const float g = (b % 2 ? 6.0f : -6.0f);
        left.push_back(band(s, slope, hz, g, 1.5f));
        right.push_back(band(s, slope, hz, g, 1.5f));
        mono.push_back(band(s, slope, hz, g, 1.5f));
        left.back()->link(*right.back(), BiquadFilter::LinkMode::SharedSchedule);
        l.push_back(left.back().get());
        r.push_back(right.back().get());
        m.push_back(mono.back().get());
    }
    const std::vector<float> in0 = sine(1000, 440, kFs), in1 = sine(1000, 3000, kFs, 0.3);
    std::vector<float> out0(1000), out1(1000), perBand(in0);
    BiquadFilter::processChainPair(l.data(), r.data(), 24, in0.data(), in1.data(), out0.data(), out1.data(),
                                   1000);
    for (BiquadFilter* f : m)
        f->process(perBand.data(), perBand.data(), 1000);

    // The reference: every band's sections from zero states, in double throughout.
    std::vector<BiquadCascade::SectionState> states(24 * 8), states1(24 * 8);
    std::vector<BiquadCascade::Stage> stages, stages1;
    for (int b = 0; b < 24; ++b) {
        for (int s = 0; s < l[static_cast<std::size_t>(b)]->sectionCount(); ++s) {
            const double* c = l[static_cast<std::size_t>(b)]->coefficients() + 5 * s;
            stages.push_back({c, c, &states[static_cast<std::size_t>(b * 8 + s)], nullptr});
            stages1.push_back({c, c, &states1[static_cast<std::size_t>(b * 8 + s)], nullptr});
        }
    }
    std::vector<float> ref0(1000), ref1(1000);
    BiquadCascade::directReference(stages.data(), static_cast<int>(stages.size()), in0.data(), ref0.data(),
                                   1000);
    BiquadCascade::directReference(stages1.data(), static_cast<int>(stages1.size()), in1.data(), ref1.data(),
                                   1000);
    EXPECT_TRUE(sameBits(out0.data(), ref0.data(), 1000));
    EXPECT_TRUE(sameBits(out1.data(), ref1.data(), 1000));
    // Band by band (float between the bands) differs only by that rounding.
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR(perBand[static_cast<std::size_t>(i)], out0[static_cast<std::size_t>(i)], 2e-5f);
}

// A band whose frequency moves within the block stays in the fused pass (its coefficients switch at its
// segment boundaries): the result equals running the bands one after the other, up to the float rounding
// between bands there.
TEST_F(BiquadFilterTest, MovingBandStaysInTheFusedChain) {
    std::vector<std::unique_ptr<EQFilter>> owned;
    std::vector<BiquadFilter*> fusedL, fusedR, apartL, apartR;
    for (int b = 0; b < 8; ++b) {
        for (auto* list : {&fusedL, &fusedR, &apartL, &apartR}) {
            owned.push_back(band(Shape::Bell, 1, 100.0 * (b + 1), b % 2 ? 6.0f : -6.0f, 1));
            list->push_back(owned.back().get());
        }
        fusedL.back()->link(*fusedR.back(), BiquadFilter::LinkMode::SharedSchedule);
        apartL.back()->link(*apartR.back(), BiquadFilter::LinkMode::SharedSchedule);
    }
    const std::vector<float> x0 = sine(1024, 300, kFs), x1 = sine(1024, 2500, kFs, 0.3);
    std::vector<float> f0(1024), f1(1024), a0(x0), a1(x1), ramp(256);
    for (int o = 0; o < 1024; o += 256) {
        // Band 3 sweeps upwards by an octave per block: a new design every few samples.
        for (int i = 0; i < 256; ++i)
            ramp[static_cast<std::size_t>(i)] = log2Hz(400) + static_cast<float>(o + i) / 256.0f;
        for (auto* list : {&fusedL, &apartL})
            static_cast<EQFilter*>((*list)[3])->setInputBlocks(ramp.data(), nullptr, nullptr, 256);
        BiquadFilter::processChainPair(fusedL.data(), fusedR.data(), 8, x0.data() + o, x1.data() + o,
                                       f0.data() + o, f1.data() + o, 256);
        for (int b = 0; b < 8; ++b)
            apartL[static_cast<std::size_t>(b)]->processPair(a0.data() + o, a1.data() + o, a0.data() + o,
                                                             a1.data() + o, 256);
    }
    EXPECT_GT(fusedL[3]->coefficients()[0], 0.0); // designed
    for (int i = 0; i < 1024; ++i) {
        ASSERT_NEAR(f0[static_cast<std::size_t>(i)], a0[static_cast<std::size_t>(i)], 2e-5f) << i;
        ASSERT_NEAR(f1[static_cast<std::size_t>(i)], a1[static_cast<std::size_t>(i)], 2e-5f) << i;
    }
    // And it did move: the last block differs from the same chain with band 3 held at 400 Hz.
    std::vector<float> held0(x0), held1(x1);
    std::vector<std::unique_ptr<EQFilter>> still;
    for (int b = 0; b < 8; ++b) {
        still.push_back(band(Shape::Bell, 1, b == 3 ? 400.0 : 100.0 * (b + 1), b % 2 ? 6.0f : -6.0f, 1));
        still.back()->process(held0.data(), held0.data(), 1024);
    }
    double diff = 0;
    for (int i = 768; i < 1024; ++i)
        diff = std::max(
            diff, std::abs(double(held0[static_cast<std::size_t>(i)]) - f0[static_cast<std::size_t>(i)]));
    EXPECT_GT(diff, 1e-3);
}

// The chain as a graph element: two partnered chains of a stereo pair filter both channels in the pass of
// the first one pulled, with the same result as the direct chain call.
TEST_F(BiquadFilterTest, ChainElementFiltersAStereoPairInOnePass) {
    std::vector<std::unique_ptr<EQFilter>> owned;
    std::vector<BiquadFilter*> graphL, graphR, directL, directR;
    for (int b = 0; b < 6; ++b) {
        for (auto* list : {&graphL, &graphR, &directL, &directR}) {
            owned.push_back(band(b % 2 ? Shape::Bell : Shape::HighShelf, 1, 200.0 * (b + 1), 4, 1));
            list->push_back(owned.back().get());
        }
        graphL.back()->link(*graphR.back(), BiquadFilter::LinkMode::SharedSchedule);
        directL.back()->link(*directR.back(), BiquadFilter::LinkMode::SharedSchedule);
    }
    StereoChain chain(env, graphL, graphR);
    const std::vector<float> x0 = sine(512, 300, kFs), x1 = sine(512, 2500, kFs);
    std::vector<float> e0(512), e1(512);
    BiquadFilter::processChainPair(directL.data(), directR.data(), 6, x0.data(), x1.data(), e0.data(),
                                   e1.data(), 512);
    for (int o = 0; o < 512; o += 256) {
        chain.feed(env, x0.data() + o, x1.data() + o, 256);
        const auto& b = chain.right.pull(); // the right chain leads this time
        const auto& a = chain.left.pull();
        EXPECT_TRUE(sameBits(a.data(), e0.data() + o, 256));
        EXPECT_TRUE(sameBits(b.data(), e1.data() + o, 256));
        env.advance(256, false);
    }
}

// Bands at rest in a fused chain take a short path each block, and a chain element whose bands were all at
// rest repeats its last pass while nothing changed; every kind of change between blocks (a ramp, a jump, a
// structure change, a disable and enable, a reset) must still reach them exactly as it reaches the same
// bands run one by one on graph inputs.
TEST_F(BiquadFilterTest, ChainAtRestFollowsEveryChangeOfItsBands) {
    TwinBands bands(
        env, 6, 150.0, [](int b) { return b % 2 ? 6.0f : -6.0f; }, true);
    auto& [owned, fusedL, fusedR, apartL, apartR] = bands;
    auto eq = [](std::vector<BiquadFilter*>& list, int b) {
        return static_cast<EQFilter*>(list[std::size_t(b)]);
    };
    StereoChain chain(env, fusedL, fusedR);
    constexpr int kBlocks = 40, kN = 256;
    const std::vector<float> x0 = sine(kBlocks * kN, 300, kFs), x1 = sine(kBlocks * kN, 2500, kFs, 0.3);
    std::vector<float> f0(x0.size()), f1(x1.size()), a0(x0), a1(x1);
    for (int k = 0; k < kBlocks; ++k) {
        for (auto* pair : {&fusedL, &apartL}) {
            std::vector<BiquadFilter*>& l = *pair;
            std::vector<BiquadFilter*>& r = pair == &fusedL ? fusedR : apartR;
            if (k == 4) eq(l, 1)->frequency.assign(log2Hz(900)); // ramps
            if (k == 8) eq(l, 2)->shape.assign(Shape::LowShelf);
            if (k == 8) eq(r, 2)->shape.assign(Shape::LowShelf);
            if (k == 12) eq(l, 0)->gain.parameter().jump(3.0f);
            if (k == 16 || k == 24) {
                l[3]->enabled.assign(k == 24);
                r[3]->enabled.assign(k == 24);
            }
            if (k == 30) {
                l[4]->reset();
                r[4]->reset();
            }
            if (k == 33) eq(l, 5)->q.assign(2.0f);
        }
        const std::size_t o = std::size_t(k * kN);
        chain.feed(env, x0.data() + o, x1.data() + o, kN);
        const auto& l = chain.left.pull();
        const auto& r = chain.right.pull();
        std::copy(l.data(), l.data() + kN, f0.data() + o);
        std::copy(r.data(), r.data() + kN, f1.data() + o);
        for (int b = 0; b < 6; ++b)
            apartL[std::size_t(b)]->processPair(a0.data() + o, a1.data() + o, a0.data() + o, a1.data() + o,
                                                kN);
        env.advance(kN, false);
    }
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(eq(fusedL, b)->designCount(), eq(apartL, b)->designCount()) << "band " << b;
    EXPECT_GT(eq(fusedL, 1)->designCount(), 3); // the frequency ramped rather than jumped
    for (std::size_t i = 0; i < x0.size(); ++i) {
        ASSERT_NEAR(f0[i], a0[i], 2e-5f) << i;
        ASSERT_NEAR(f1[i], a1[i], 2e-5f) << i;
    }
}

// A chain whose bands are all off passes both channels' input blocks on while nothing changes; a band
// switched on fades in, and off again fades out, exactly as the same bands run one by one.
TEST_F(BiquadFilterTest, ChainWithEveryBandOffPassesItsInputsUntilABandComesOn) {
    TwinBands bands(
        env, 3, 200.0, [](int) { return 6.0f; }, false);
    auto& [owned, fusedL, fusedR, apartL, apartR] = bands;
    StereoChain chain(env, fusedL, fusedR);
    constexpr int kBlocks = 30, kN = 256;
    const std::vector<float> x0 = sine(kBlocks * kN, 300, kFs), x1 = sine(kBlocks * kN, 2500, kFs, 0.3);
    std::vector<float> a0(x0), a1(x1);
    int passed = 0;
    for (int k = 0; k < kBlocks; ++k) {
        if (k == 6 || k == 14)
            for (auto* list : {&fusedL, &fusedR, &apartL, &apartR})
                (*list)[1]->enabled.assign(k == 6);
        const std::size_t o = std::size_t(k * kN);
        chain.feed(env, x0.data() + o, x1.data() + o, kN);
        const auto& l = chain.left.pull();
        const auto& r = chain.right.pull();
        const bool passes = &l == &chain.inL.pull() && &r == &chain.inR.pull();
        passed += passes ? 1 : 0;
        if (k >= 2 && k < 6) {
            EXPECT_TRUE(passes) << k;
        }
        if (k >= 6 && k < 19) {
            EXPECT_FALSE(passes) << k; // on, then fading out over 20 ms
        }
        for (int b = 0; b < 3; ++b)
            apartL[std::size_t(b)]->processPair(a0.data() + o, a1.data() + o, a0.data() + o, a1.data() + o,
                                                kN);
        for (int i = 0; i < kN; ++i) {
            ASSERT_NEAR(l[std::size_t(i)], a0[o + std::size_t(i)], 2e-5f) << k << " " << i;
            ASSERT_NEAR(r[std::size_t(i)], a1[o + std::size_t(i)], 2e-5f) << k << " " << i;
        }
        env.advance(kN, false);
    }
    EXPECT_GE(passed, 4 + 8);
    EXPECT_NE(a0, x0) << "the band acted while on";
}

} // namespace
