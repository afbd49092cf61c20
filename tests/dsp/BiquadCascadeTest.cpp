#include "dsp/BiquadCascade.h"

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Shape = AnalogFilterPrototype::Shape;
using State = BiquadCascade::SectionState;

// A cascade of real band sections with states that do not follow from each other (as after a change of
// section count), so that the kernel's handling of the stored input states is exercised.
struct Cascade {
    std::vector<double> coefficients; // 5 per section and channel: [channel][section][5]
    std::vector<State> states[2];
    int sections = 0;

    Cascade(int count, unsigned seed, bool separateChannels) : sections(count) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        coefficients.resize(static_cast<std::size_t>(2 * count * 5));
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < count; ++i) {
                if (ch == 1 && !separateChannels) {
                    std::memcpy(&coefficients[static_cast<std::size_t>((count + i) * 5)],
                                &coefficients[static_cast<std::size_t>(i * 5)], 5 * sizeof(double));
                    continue;
                }
                const Shape shapes[] = {Shape::Bell, Shape::LowShelf, Shape::HighCut, Shape::LowCut,
                                        Shape::Notch};
                AnalogFilterPrototype p;
                p.design(shapes[rng() % 5], 1.0f, static_cast<float>(u(rng) * 24 - 12),
                         static_cast<float>(0.3 + u(rng) * 4), 0.01 + u(rng) * 2.5);
                double c[40];
                BiquadDesign::design(p, c, BiquadDesign::Method::MagnitudeMatched,
                                     BiquadDesign::Layout::DirectForm, BiquadDesign::RuleSet::AudioPath);
                std::memcpy(&coefficients[static_cast<std::size_t>((ch * count + i) * 5)], c,
                            5 * sizeof(double));
            }
            states[ch].resize(static_cast<std::size_t>(count));
            for (State& s : states[ch])
                s = {u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
        }
    }

    std::vector<BiquadCascade::Stage> stages(int ch0, int ch1) {
        std::vector<BiquadCascade::Stage> out(static_cast<std::size_t>(sections));
        for (int i = 0; i < sections; ++i) {
            auto& st = out[static_cast<std::size_t>(i)];
            st.coefficients0 = &coefficients[static_cast<std::size_t>((ch0 * sections + i) * 5)];
            st.coefficients1 = &coefficients[static_cast<std::size_t>((ch1 * sections + i) * 5)];
            st.state0 = &states[ch0][static_cast<std::size_t>(i)];
            st.state1 = &states[ch1][static_cast<std::size_t>(i)];
        }
        return out;
    }
};

std::vector<float> noise(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = u(rng);
    return v;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool sameStates(const std::vector<State>& a, const std::vector<State>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(State)) == 0;
}

// The interleaved kernel (both channels per register, sections advanced together) computes exactly what
// plain section-by-section processing computes, for every section count (full and partial groups), block
// length (shorter than the pipeline, around the chunk size) and run of consecutive blocks.
TEST(BiquadCascade, InterleavedKernelIsBitIdenticalToSectionBySection) {
    for (bool vex : {false, true}) {
        BiquadCascade::allowVexEncoding(vex);
        SCOPED_TRACE(BiquadCascade::vexEncodingActive() ? "VEX encoding" : "SSE2");
        const int counts[] = {1, 2, 3, 4, 5, 7, 8, 13, 24};
        const int lengths[] = {1, 2, 3, 5, 6, 7, 64, 255, 256, 257, 700};
        for (int count : counts) {
            for (bool separate : {false, true}) {
                SCOPED_TRACE(testing::Message() << count << " sections, separate channels " << separate);
                Cascade fast(count, 17u + static_cast<unsigned>(count), separate);
                Cascade plain = fast;
                auto fastStages = fast.stages(0, 1);
                auto plain0 = plain.stages(0, 0), plain1 = plain.stages(1, 1);
                unsigned seed = 1;
                for (int n : lengths) {
                    const std::vector<float> in0 = noise(n, seed++), in1 = noise(n, seed++);
                    std::vector<float> out0(in0.size()), out1(in1.size()), ref0(in0.size()), ref1(in1.size()),
                        mono(in0.size());
                    BiquadCascade::processDirect(fastStages.data(), count, in0.data(), in1.data(),
                                                 out0.data(), out1.data(), n);
                    BiquadCascade::directReference(plain0.data(), count, in0.data(), ref0.data(), n);
                    BiquadCascade::directReference(plain1.data(), count, in1.data(), ref1.data(), n);
                    ASSERT_TRUE(sameBits(out0, ref0)) << "n " << n;
                    ASSERT_TRUE(sameBits(out1, ref1)) << "n " << n;
                    ASSERT_TRUE(sameStates(fast.states[0], plain.states[0]));
                    ASSERT_TRUE(sameStates(fast.states[1], plain.states[1]));
                }
                // Mono processing of channel 0, in place.
                Cascade monoFast(count, 99u, separate);
                Cascade monoPlain = monoFast;
                auto mf = monoFast.stages(0, 0), mp = monoPlain.stages(0, 0);
                for (int n : lengths) {
                    std::vector<float> buf = noise(n, seed++), ref(buf.size());
                    BiquadCascade::directReference(mp.data(), count, buf.data(), ref.data(), n);
                    BiquadCascade::processDirect(mf.data(), count, buf.data(), nullptr, buf.data(), nullptr,
                                                 n);
                    ASSERT_TRUE(sameBits(buf, ref)) << "mono n " << n;
                }
            }
        }
    }
    BiquadCascade::allowVexEncoding(true);
}

// The state-variable layout realises the same transfer function as the direct form.
TEST(BiquadCascade, StateVariableKernelMatchesDirectForm) {
    AnalogFilterPrototype p;
    p.design(Shape::Bell, 6.0f, 9.0f, 2.0f, 0.3);
    double df[40], sv[40];
    BiquadDesign::design(p, df, BiquadDesign::Method::MagnitudeMatched, BiquadDesign::Layout::DirectForm,
                         BiquadDesign::RuleSet::AudioPath);
    BiquadDesign::design(p, sv, BiquadDesign::Method::MagnitudeMatched, BiquadDesign::Layout::StateVariable,
                         BiquadDesign::RuleSet::AudioPath);
    const int count = p.sectionCount();
    std::vector<State> sd(static_cast<std::size_t>(count)), ss(static_cast<std::size_t>(count));
    std::vector<BiquadCascade::Stage> a(static_cast<std::size_t>(count)), b(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        a[static_cast<std::size_t>(i)] = {df + 5 * i, df + 5 * i, &sd[static_cast<std::size_t>(i)], nullptr};
        b[static_cast<std::size_t>(i)] = {sv + 5 * i, sv + 5 * i, &ss[static_cast<std::size_t>(i)], nullptr};
    }
    const std::vector<float> in = noise(1000, 5);
    std::vector<float> outD(in.size()), outS(in.size());
    BiquadCascade::processDirect(a.data(), count, in.data(), nullptr, outD.data(), nullptr, 1000);
    BiquadCascade::processStateVariable(b.data(), count, in.data(), nullptr, outS.data(), nullptr, 1000);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(outS[i], outD[i], 2e-5f) << i;
    // x₁ and x₂ of a state-variable section track its last two inputs.
    EXPECT_EQ(ss[0].x1, static_cast<double>(in[999]));
    EXPECT_EQ(ss[0].x2, static_cast<double>(in[998]));
}

} // namespace
