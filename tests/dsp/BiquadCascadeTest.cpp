/*
 * Checks BiquadCascade's kernels against each other and against its plain reference. The
 * interleaved baseline kernel must match directReference bit for bit, and the wide kernels must
 * stay within a tolerance of the baseline. The state-variable layout is checked against the direct
 * form, and coefficient switches within a pass against processing the pass in pieces. The Cascade
 * helper builds random designed sections with random stored states and hands out Stage arrays that
 * point into its own vectors, so a copied Cascade is an independent twin whose states can be
 * compared after each run. Tests that change the process-wide kernel limit hold a KeepKernelLimit
 * so the limit is restored when they end.
 */
#include "dsp/BiquadCascade.h"

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Shape = AnalogFilterPrototype::Shape;
using State = BiquadCascade::SectionState;

// A cascade of real band sections with states that do not follow from each other (as after a change of
// section count), so that the kernel's handling of the stored input states is exercised.
struct Cascade {
    // Channel 1's block starts at offset count*5; with 3 sections, channel 1 section 2 starts at
    // (3+2)*5 = 25.
    std::vector<double> coefficients; // 5 per section and channel: [channel][section][5]
    // One SectionState per section for each channel; the kernels read and write them through the
    // Stage pointers, so filter memory carries from one call to the next.
    std::vector<State> states[2];
    int sections = 0;

    // Everything comes from the seed, so two Cascades built with the same arguments are equal.
    // With separateChannels false, channel 1 copies channel 0's coefficients but still draws its
    // own random states, because the copy consumes no random numbers.
    Cascade(int count, unsigned seed, bool separateChannels) : sections(count) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        // Sized once here; stages() later takes pointers into this vector, which stay valid only
        // while it is not resized.
        coefficients.resize(static_cast<std::size_t>(2 * count * 5));
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < count; ++i) {
                if (ch == 1 && !separateChannels) {
                    // Channel 0's pass over the sections has already finished, so the copied slot
                    // holds designed values.
                    std::memcpy(&coefficients[static_cast<std::size_t>((count + i) * 5)],
                                &coefficients[static_cast<std::size_t>(i * 5)], 5 * sizeof(double));
                    continue;
                }
                const Shape shapes[] = {Shape::Bell, Shape::LowShelf, Shape::HighCut, Shape::LowCut,
                                        Shape::Notch};
                AnalogFilterPrototype p;
                // The last argument is an angular frequency per sample, as the second test's
                // 2π·hz/fs shows; here it ranges from 0.01 to 2.51, below π. The third argument
                // ranges from -12 to 12 and the fourth from 0.3 to 4.3.
                p.design(shapes[rng() % 5], 1.0f, static_cast<float>(u(rng) * 24 - 12),
                         static_cast<float>(0.3 + u(rng) * 4), 0.01 + u(rng) * 2.5);
                // Forty doubles, eight blocks of five; only the first block of five is copied, so
                // each Cascade section is one biquad of the design.
                double c[40];
                BiquadDesign::design(p, c, BiquadDesign::Method::MagnitudeMatched,
                                     BiquadDesign::Layout::DirectForm, BiquadDesign::RuleSet::AudioPath);
                std::memcpy(&coefficients[static_cast<std::size_t>((ch * count + i) * 5)], c,
                            5 * sizeof(double));
            }
            states[ch].resize(static_cast<std::size_t>(count));
            // Each of the four state values is drawn independently from -0.5 to 0.5.
            for (State& s : states[ch])
                s = {u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
        }
    }

    // Pointers go into this object's vectors, so call it on each copy after copying; an array
    // taken from the original would update the original's states. (0,1) gives a stereo array;
    // (c,c) gives a mono array for channel c alone.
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

// Uniform noise in [-1, 1); equal seeds give equal blocks, which lets twin cascades receive
// identical input.
std::vector<float> noise(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = u(rng);
    return v;
}

// Holds the kernel limit of the run (see VIREO_CASCADE_KERNEL) across a test that changes it.
struct KeepKernelLimit {
    // Captured at construction, before the test changes the limit, and written back in the
    // destructor even when an ASSERT returns from the test early.
    BiquadCascade::Kernel saved = BiquadCascade::kernelLimit();
    ~KeepKernelLimit() { BiquadCascade::setKernelLimit(saved); }
};

// Bitwise comparison, stricter than ==: it tells -0 from +0.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Compares a.size() states byte by byte; callers pass two vectors of the same section count.
bool sameStates(const std::vector<State>& a, const std::vector<State>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(State)) == 0;
}

// The interleaved kernel (both channels per register, sections advanced together) computes exactly what
// plain section-by-section processing computes, for every section count (full and partial groups), block
// length (shorter than the pipeline, around the chunk size) and run of consecutive blocks.
TEST(BiquadCascade, InterleavedKernelIsBitIdenticalToSectionBySection) {
    KeepKernelLimit keep;
    // Only the baseline kernel may be dispatched, so processDirect below runs its interleaved code
    // under both encodings.
    BiquadCascade::setKernelLimit(BiquadCascade::Kernel::Baseline);
    for (bool vex : {false, true}) {
        BiquadCascade::allowVexEncoding(vex);
        // The trace names the encoding that took effect as reported by vexEncodingActive, not the
        // requested flag.
        SCOPED_TRACE(BiquadCascade::vexEncodingActive() ? "VEX encoding" : "SSE2");
        const int counts[] = {1, 2, 3, 4, 5, 7, 8, 13, 24};
        const int lengths[] = {1, 2, 3, 5, 6, 7, 64, 255, 256, 257, 700};
        for (int count : counts) {
            for (bool separate : {false, true}) {
                SCOPED_TRACE(testing::Message() << count << " sections, separate channels " << separate);
                Cascade fast(count, 17u + static_cast<unsigned>(count), separate);
                // Copied before any stages are taken, so both twins start from identical
                // coefficients and states and are stepped independently.
                Cascade plain = fast;
                auto fastStages = fast.stages(0, 1);
                // The reference runs each channel alone, with that channel's own coefficients and
                // states.
                auto plain0 = plain.stages(0, 0), plain1 = plain.stages(1, 1);
                // One seed counter runs across all lengths, so each block gets fresh noise while
                // the cascades' states carry over from block to block.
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
                    // States must also agree bit for bit after every block, since the next block
                    // starts from them.
                    ASSERT_TRUE(sameStates(fast.states[0], plain.states[0]));
                    ASSERT_TRUE(sameStates(fast.states[1], plain.states[1]));
                }
                // Mono processing of channel 0, in place.
                Cascade monoFast(count, 99u, separate);
                Cascade monoPlain = monoFast;
                auto mf = monoFast.stages(0, 0), mp = monoPlain.stages(0, 0);
                for (int n : lengths) {
                    std::vector<float> buf = noise(n, seed++), ref(buf.size());
                    // The reference runs first because the fast call below overwrites buf, its own
                    // input.
                    BiquadCascade::directReference(mp.data(), count, buf.data(), ref.data(), n);
                    // Null channel 1 pointers select mono processing; input and output are the
                    // same buffer.
                    BiquadCascade::processDirect(mf.data(), count, buf.data(), nullptr, buf.data(), nullptr,
                                                 n);
                    ASSERT_TRUE(sameBits(buf, ref)) << "mono n " << n;
                }
            }
        }
    }
    // Leaves VEX encoding allowed; unlike the kernel limit, no guard restores this setting.
    BiquadCascade::allowVexEncoding(true);
}

// The wide kernels (fused multiply-adds, several sections per register) against the baseline kernel, for
// every shape and slope at low, middle and high frequencies, on a sweep, an impulse and full-scale noise:
// states agree within 1e-9 of full scale, outputs within that plus the float output's rounding step.
TEST(BiquadCascade, WideKernelsAgreeWithBaseline) {
    std::vector<BiquadCascade::Kernel> wide;
    for (auto k : {BiquadCascade::Kernel::Avx2, BiquadCascade::Kernel::Avx512})
        if (static_cast<int>(k) <= static_cast<int>(BiquadCascade::widestKernel())) wide.push_back(k);
    if (wide.empty()) GTEST_SKIP() << "no wide kernel on this processor";
    KeepKernelLimit keep;

    constexpr int kFrames = 3000;
    constexpr double kFs = 48000.0;
    std::vector<float> sweep(kFrames), impulse(kFrames, 0.0f), full = noise(kFrames, 7);
    for (int i = 0; i < kFrames; ++i) {
        // Exponential sweep: the phase is the integral of f(t) = 20·1000^(t/T), so the frequency
        // rises from 20 Hz to 20 kHz over T = 3000/48000 = 0.0625 s.
        const double t = i / kFs, T = kFrames / kFs;
        const double phase =
            2 * 3.14159265358979 * 20.0 * T / std::log(1000.0) * (std::pow(1000.0, t / T) - 1);
        sweep[static_cast<std::size_t>(i)] = static_cast<float>(0.99 * std::sin(phase));
    }
    impulse[0] = 1.0f;
    // Keeps only the sign of the uniform noise, so every sample is ±1.
    for (float& v : full)
        v = v < 0 ? -1.0f : 1.0f; // full-scale binary noise
    const std::vector<float>* signals[] = {&sweep, &impulse, &full};

    // A run of one cascade design over the signals (channel 1 gets the next signal), in blocks of 256 and
    // one odd length, on one kernel; returns outputs and final states.
    struct Result {
        std::vector<float> out[2];
        std::vector<State> states[2];
    };
    // Each call makes fresh zero states, so the baseline and wide runs start alike; both channels
    // read coefficients c but have separate states.
    auto run = [&](const std::vector<double>& c, int sections, int signal, bool stereo) {
        Result r;
        std::vector<BiquadCascade::Stage> stages(static_cast<std::size_t>(sections));
        for (int ch = 0; ch < 2; ++ch) {
            r.states[ch].assign(static_cast<std::size_t>(sections), State{});
            r.out[ch].assign(kFrames, 0.0f);
        }
        for (int i = 0; i < sections; ++i)
            stages[static_cast<std::size_t>(i)] = {
                &c[static_cast<std::size_t>(5 * i)], &c[static_cast<std::size_t>(5 * i)],
                &r.states[0][static_cast<std::size_t>(i)], &r.states[1][static_cast<std::size_t>(i)]};
        const std::vector<float>& in0 = *signals[signal];
        const std::vector<float>& in1 = *signals[(signal + 1) % 3];
        for (int pos = 0; pos < kFrames;) {
            // Blocks are 256 frames, except a 77-frame block at frame 512 that shifts the later
            // blocks off the 256 grid. Positions run 0, 256, 512, 589, …, 2893, and the last block
            // is 107 frames.
            const int n = std::min(pos == 512 ? 77 : 256, kFrames - pos);
            // In mono, both channel 1 pointers are null, so only channel 0's outputs and states
            // are checked below.
            BiquadCascade::processDirect(stages.data(), sections, in0.data() + pos,
                                         stereo ? in1.data() + pos : nullptr, r.out[0].data() + pos,
                                         stereo ? r.out[1].data() + pos : nullptr, n);
            pos += n;
        }
        return r;
    };

    const Shape shapes[] = {Shape::Bell,    Shape::LowShelf, Shape::LowCut,   Shape::HighShelf,
                            Shape::HighCut, Shape::Notch,    Shape::BandPass, Shape::TiltShelf};
    for (auto kernel : wide) {
        SCOPED_TRACE(BiquadCascade::kernelName(kernel));
        double worstState = 0, worstOut = 0;
        for (Shape shape : shapes) {
            for (int slope = 0; slope <= 8; ++slope) {
                for (double hz : {25.0, 1000.0, 18000.0}) {
                    AnalogFilterPrototype p;
                    // Slope runs from 0 to 8; the last argument is radians per sample, for example
                    // 2π·1000/48000 ≈ 0.131 at 1000 Hz.
                    p.design(shape, static_cast<float>(slope), 12.0f, 2.0f, 2 * 3.14159265358979 * hz / kFs);
                    std::vector<double> c(40);
                    BiquadDesign::design(p, c.data(), BiquadDesign::Method::MagnitudeMatched,
                                         BiquadDesign::Layout::DirectForm, BiquadDesign::RuleSet::AudioPath);
                    // Only this many blocks of five are read from c.
                    const int sections = p.sectionCount();
                    for (int signal = 0; signal < 3; ++signal) {
                        for (bool stereo : {false, true}) {
                            SCOPED_TRACE(testing::Message()
                                         << "shape " << static_cast<int>(shape) << " slope " << slope << " "
                                         << hz << " Hz signal " << signal << (stereo ? " stereo" : " mono"));
                            // The baseline result is recomputed for every kernel and case, under
                            // the limit set just before.
                            BiquadCascade::setKernelLimit(BiquadCascade::Kernel::Baseline);
                            const Result a = run(c, sections, signal, stereo);
                            BiquadCascade::setKernelLimit(kernel);
                            // Confirms that the limit really selects this kernel, so b is not a
                            // second baseline run.
                            ASSERT_EQ(BiquadCascade::activeKernel(), kernel);
                            const Result b = run(c, sections, signal, stereo);
                            for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
                                for (int i = 0; i < sections; ++i) {
                                    const State &u = a.states[ch][static_cast<std::size_t>(i)],
                                                &v = b.states[ch][static_cast<std::size_t>(i)];
                                    // worstState covers all four state values, while the
                                    // assertions below check y1, y2 and x1.
                                    for (double d : {u.x1 - v.x1, u.x2 - v.x2, u.y1 - v.y1, u.y2 - v.y2})
                                        worstState = std::max(worstState, std::abs(d));
                                    ASSERT_NEAR(u.y1, v.y1, 1e-9) << "section " << i;
                                    ASSERT_NEAR(u.y2, v.y2, 1e-9) << "section " << i;
                                    ASSERT_NEAR(u.x1, v.x1, 1e-9) << "section " << i;
                                }
                                for (int t = 0; t < kFrames; ++t) {
                                    const float x = a.out[ch][static_cast<std::size_t>(t)],
                                                y = b.out[ch][static_cast<std::size_t>(t)];
                                    // One float rounding step at x's magnitude: for x = 0.5 the
                                    // step is 0.5·2^-23 ≈ 6e-8.
                                    const double step = std::abs(static_cast<double>(x)) * 0x1p-23;
                                    // The excess over that step, which is negative when the
                                    // outputs agree within one step.
                                    worstOut = std::max(worstOut, std::abs(double(x) - double(y)) - step);
                                    ASSERT_LE(std::abs(double(x) - double(y)), 1e-9 + step) << "frame " << t;
                                }
                            }
                        }
                    }
                }
            }
        }
        // The worst differences go into the test's recorded properties; they are reported, not
        // asserted.
        RecordProperty(std::string("worst_state_") + BiquadCascade::kernelName(kernel),
                       (testing::Message() << worstState).GetString());
        RecordProperty(std::string("worst_output_") + BiquadCascade::kernelName(kernel),
                       (testing::Message() << worstOut).GetString());
    }
}

// The wide kernels' wavefront over partial groups, short blocks and stored states that do not follow from
// each other, against the baseline (mono and stereo, shared and separate coefficients).
TEST(BiquadCascade, WideKernelsHandleEveryGroupAndBlockShape) {
    if (BiquadCascade::widestKernel() == BiquadCascade::Kernel::Baseline) GTEST_SKIP() << "no wide kernel";
    KeepKernelLimit keep;
    const int counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 24, 33};
    const int lengths[] = {1, 2, 3, 5, 8, 9, 17, 18, 64, 255, 256, 257, 700};
    // limit runs from 1 up to the widest kernel, skipping the first enum value, and is cast back
    // to Kernel.
    for (int limit = 1; limit <= static_cast<int>(BiquadCascade::widestKernel()); ++limit) {
        const auto kernel = static_cast<BiquadCascade::Kernel>(limit);
        SCOPED_TRACE(BiquadCascade::kernelName(kernel));
        for (int count : counts) {
            for (bool separate : {false, true}) {
                SCOPED_TRACE(testing::Message() << count << " sections, separate channels " << separate);
                Cascade wide(count, 31u + static_cast<unsigned>(count), separate);
                Cascade base = wide;
                auto ws = wide.stages(0, 1), bs = base.stages(0, 1);
                // These mono arrays use channel 1's states, the same ones the stereo arrays use,
                // so each mono run continues from where the stereo run left channel 1. The next
                // length's stereo run then starts from the mono-advanced states.
                auto wm = wide.stages(1, 1), bm = base.stages(1, 1);
                unsigned seed = 3;
                for (int n : lengths) {
                    const std::vector<float> in0 = noise(n, seed++), in1 = noise(n, seed++);
                    std::vector<float> w0(in0.size()), w1(in0.size()), b0(in0.size()), b1(in0.size());
                    // The limit is set before each call because both kernels alternate on every
                    // length.
                    BiquadCascade::setKernelLimit(BiquadCascade::Kernel::Baseline);
                    BiquadCascade::processDirect(bs.data(), count, in0.data(), in1.data(), b0.data(),
                                                 b1.data(), n);
                    BiquadCascade::setKernelLimit(kernel);
                    BiquadCascade::processDirect(ws.data(), count, in0.data(), in1.data(), w0.data(),
                                                 w1.data(), n);
                    for (int t = 0; t < n; ++t) {
                        const auto i = static_cast<std::size_t>(t);
                        // Tolerance is 1e-9 plus one float rounding step of the baseline sample.
                        ASSERT_NEAR(w0[i], b0[i], 1e-9 + std::abs(b0[i]) * 0x1p-23)
                            << "n " << n << " frame " << t;
                        ASSERT_NEAR(w1[i], b1[i], 1e-9 + std::abs(b1[i]) * 0x1p-23)
                            << "n " << n << " frame " << t;
                    }
                    for (int ch = 0; ch < 2; ++ch) {
                        for (int i = 0; i < count; ++i) {
                            const State &u = wide.states[ch][static_cast<std::size_t>(i)],
                                        &v = base.states[ch][static_cast<std::size_t>(i)];
                            ASSERT_NEAR(u.x1, v.x1, 1e-9);
                            ASSERT_NEAR(u.x2, v.x2, 1e-9)
                                << "channel " << ch << " section " << i << " n " << n;
                            ASSERT_NEAR(u.y1, v.y1, 1e-9);
                            ASSERT_NEAR(u.y2, v.y2, 1e-9);
                        }
                    }
                    // Mono, in place, on channel 1.
                    std::vector<float> wbuf = in1, bbuf = in1;
                    BiquadCascade::setKernelLimit(BiquadCascade::Kernel::Baseline);
                    BiquadCascade::processDirect(bm.data(), count, bbuf.data(), nullptr, bbuf.data(), nullptr,
                                                 n);
                    BiquadCascade::setKernelLimit(kernel);
                    BiquadCascade::processDirect(wm.data(), count, wbuf.data(), nullptr, wbuf.data(), nullptr,
                                                 n);
                    for (int t = 0; t < n; ++t) {
                        const auto i = static_cast<std::size_t>(t);
                        ASSERT_NEAR(wbuf[i], bbuf[i], 1e-9 + std::abs(bbuf[i]) * 0x1p-23) << "mono n " << n;
                    }
                }
            }
        }
    }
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
    // One state per section for each layout's run; the stages below are mono, so state1 is null.
    std::vector<State> sd(static_cast<std::size_t>(count)), ss(static_cast<std::size_t>(count));
    std::vector<BiquadCascade::Stage> a(static_cast<std::size_t>(count)), b(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        a[static_cast<std::size_t>(i)] = {df + 5 * i, df + 5 * i, &sd[static_cast<std::size_t>(i)], nullptr};
        b[static_cast<std::size_t>(i)] = {sv + 5 * i, sv + 5 * i, &ss[static_cast<std::size_t>(i)], nullptr};
    }
    const std::vector<float> in = noise(1000, 5);
    std::vector<float> outD(in.size()), outS(in.size());
    BiquadCascade::processDirect(a.data(), count, in.data(), nullptr, outD.data(), nullptr, 1000);
    // The same input runs through processStateVariable on the state-variable coefficients, each
    // layout with its own zero states.
    BiquadCascade::processStateVariable(b.data(), count, in.data(), nullptr, outS.data(), nullptr, 1000);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(outS[i], outD[i], 2e-5f) << i;
    // x₁ and x₂ of a state-variable section track its last two inputs.
    EXPECT_EQ(ss[0].x1, static_cast<double>(in[999]));
    EXPECT_EQ(ss[0].x2, static_cast<double>(in[998]));
}

} // namespace

namespace {

// Sections whose coefficients switch within a pass (moving bands) give what processing the pass in pieces
// between the switches gives: bit for bit on the baseline kernel, within 1e-9 on the wide kernels.
TEST(BiquadCascade, SwitchesWithinAPassMatchProcessingInPieces) {
    KeepKernelLimit keep;
    constexpr int kCount = 13, kN = 700;
    std::mt19937 rng(5);
    // Both Cascades use separate channel coefficients from different seeds; alt supplies the
    // designs that a switches away from and back to.
    Cascade a(kCount, 41u, true), alt(kCount, 43u, true);
    // Sections 2, 7 and 12 switch: every 32 frames, and at a few odd frames, between the two designs.
    std::vector<std::vector<BiquadCascade::Switch>> switches(kCount);
    for (int i : {2, 7, 12}) {
        // Sections 2 and 12 switch at 32, 64, …, 672; section 7 switches at 32, 37, 42, … up to
        // 697, so its switches fall between 32-frame boundaries.
        for (int f = 32; f < kN; f += (i == 7 ? 5 : 32)) {
            // The design follows the 32-frame period: frames 32 to 63 give (f/32)%2 = 1 and pick
            // alt, and frames 64 to 95 pick a. Section 7's switches at 37, 42 and so on repeat the
            // design already in place.
            const Cascade& c = (f / 32) % 2 ? alt : a;
            // Each Switch holds its frame and the section's channel 0 and channel 1 coefficient
            // pointers from the chosen design.
            switches[static_cast<std::size_t>(i)].push_back(
                {f, &c.coefficients[static_cast<std::size_t>(i * 5)],
                 &c.coefficients[static_cast<std::size_t>((kCount + i) * 5)]});
        }
    }
    const std::vector<float> in0 = noise(kN, 1), in1 = noise(kN, 2);
    // Reference: plain section-by-section processing, piece by piece, per channel.
    Cascade ref = a;
    std::vector<float> r0(kN), r1(kN);
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<float>& out = ch == 0 ? r0 : r1;
        // Filtered in place, starting from a copy of this channel's input.
        out = ch == 0 ? in0 : in1;
        // Each piece runs from pos to the earliest later switch of any section. Before each piece,
        // every section takes the coefficients of its last switch at or before pos, or a's own if
        // it has none.
        for (int pos = 0; pos < kN;) {
            int end = kN;
            // Rebuilt for every piece, so sections without an earlier switch fall back to a's
            // coefficients.
            std::vector<BiquadCascade::Stage> st = ref.stages(ch, ch);
            for (int i = 0; i < kCount; ++i) {
                // Switches are in ascending frame order, so the first one past pos bounds the
                // piece and ends the scan for this section.
                for (const auto& s : switches[static_cast<std::size_t>(i)]) {
                    if (s.frame <= pos)
                        st[static_cast<std::size_t>(i)].coefficients0 =
                            ch == 0 ? s.coefficients0 : s.coefficients1;
                    else {
                        end = std::min(end, s.frame);
                        break;
                    }
                }
            }
            // Input and output are the same pointer; ref's states carry from one piece to the
            // next. The first pieces are frames 0 to 32, then 32 to 37.
            BiquadCascade::directReference(st.data(), kCount, out.data() + pos, out.data() + pos, end - pos);
            pos = end;
        }
    }
    // This time the loop starts from the first enum value, so the baseline is included.
    for (int limit = 0; limit <= static_cast<int>(BiquadCascade::widestKernel()); ++limit) {
        const auto kernel = static_cast<BiquadCascade::Kernel>(limit);
        SCOPED_TRACE(BiquadCascade::kernelName(kernel));
        BiquadCascade::setKernelLimit(kernel);
        // A fresh copy of a for each kernel, so every run starts from the same states the
        // reference did.
        Cascade run = a;
        std::vector<BiquadCascade::Stage> st = run.stages(0, 1);
        for (int i = 0; i < kCount; ++i) {
            // Each stage's switch list carries both channels' coefficients, so one list serves the
            // stereo stage.
            st[static_cast<std::size_t>(i)].switches = switches[static_cast<std::size_t>(i)].data();
            st[static_cast<std::size_t>(i)].switchCount =
                static_cast<int>(switches[static_cast<std::size_t>(i)].size());
        }
        std::vector<float> o0(kN), o1(kN);
        BiquadCascade::processDirect(st.data(), kCount, in0.data(), in1.data(), o0.data(), o1.data(), kN);
        if (kernel == BiquadCascade::Kernel::Baseline) {
            EXPECT_TRUE(sameBits(o0, r0));
            EXPECT_TRUE(sameBits(o1, r1));
            EXPECT_TRUE(sameStates(run.states[0], ref.states[0]));
            EXPECT_TRUE(sameStates(run.states[1], ref.states[1]));
            // The baseline must match exactly, so the tolerance checks below apply only to the
            // wide kernels.
            continue;
        }
        for (int t = 0; t < kN; ++t) {
            const auto i = static_cast<std::size_t>(t);
            ASSERT_NEAR(o0[i], r0[i], 1e-9 + std::abs(r0[i]) * 0x1p-23) << "frame " << t;
            ASSERT_NEAR(o1[i], r1[i], 1e-9 + std::abs(r1[i]) * 0x1p-23) << "frame " << t;
        }
        // Of the final states, only y1 is compared for the wide kernels.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kCount; ++i)
                ASSERT_NEAR(run.states[ch][static_cast<std::size_t>(i)].y1,
                            ref.states[ch][static_cast<std::size_t>(i)].y1, 1e-9);
    }
}

} // namespace
