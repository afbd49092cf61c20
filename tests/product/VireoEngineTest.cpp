// The equaliser processor with the product's parameters, measured by its output: null tests, band
// responses against the analog design, channel placement, auto gain, latency and real-time behaviour.

#include "base/Check.h"
#include "dsp/VireoProcessor.h"
#include "product/VireoInit.h"
#include "product/VireoParameters.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 256;

int bandIndex(int band, VireoParameters::BandParameter which) {
    return VireoParameters::bandParameterIndex(band, which);
}

class Engine {
public:
    explicit Engine(int layout = chl::Stereo, float rate = 48000.0f) {
        GenericPluginInfo info;
        info.pluginType = GenericPluginInfo::kEqualizer;
        info.signature = "MVe2";
        info.pluginName = "Vireo";
        p = std::make_unique<VireoProcessor>(info, layout, VireoProcessor::holding<VireoParameters>());
        p->setSampleRate(rate);
        p->reset();
        channels = p->channelCount();
    }
    void set(int index, float plain) { p->parameterAt(index)->setPlain(plain, 1); }
    // A band as the editor sets it: Enabled, frequency in Hz, gain in dB, Q plain 0..1 (0.5 is Q 1).
    void band(int b, float hz, float gainDb, int shape = 0, int slope = 1, int placement = 2,
              float q = 0.5f) {
        set(bandIndex(b, VireoParameters::kBandFrequency), std::log2(hz));
        set(bandIndex(b, VireoParameters::kBandGain), gainDb);
        set(bandIndex(b, VireoParameters::kBandQ), q);
        set(bandIndex(b, VireoParameters::kBandShape), float(shape));
        set(bandIndex(b, VireoParameters::kBandSlope), float(slope));
        set(bandIndex(b, VireoParameters::kBandStereoPlacement), float(placement));
        set(bandIndex(b, VireoParameters::kBandState), 1.0f);
    }
    // Runs in[c] through in blocks; returns the outputs.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in) {
        const size_t n = in[0].size();
        std::vector<std::vector<float>> out(in.size(), std::vector<float>(n));
        for (size_t o = 0; o < n; o += kBlock) {
            const int len = int(std::min<size_t>(kBlock, n - o));
            std::vector<const float*> ins;
            std::vector<float*> outs;
            for (size_t c = 0; c < in.size(); ++c) {
                ins.push_back(in[c].data() + o);
                outs.push_back(out[c].data() + o);
            }
            uint32_t word = 0;
            p->process(ins.data(), int(ins.size()), outs.data(), int(outs.size()), len, word);
        }
        return out;
    }
    std::unique_ptr<VireoProcessor> p;
    int channels = 0;
};

std::vector<float> sine(double hz, double rate, size_t n, double amplitude = 0.5) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = float(amplitude * std::sin(2.0 * kPi * hz * double(i) / rate));
    return s;
}

std::vector<float> noise(size_t n, uint32_t seed = 1) {
    std::vector<float> s(n);
    for (auto& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed)) / 4294967296.0f;
    }
    return s;
}

double rms(const std::vector<float>& s, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
}

// Gain in dB of the processor at one frequency on channel 0 (a steady sine, settled part measured).
double measuredDb(Engine& e, double hz, double rate = 48000.0) {
    const size_t n = 48000;
    auto x = sine(hz, rate, n);
    std::vector<std::vector<float>> in(size_t(e.channels), x);
    auto out = e.run(in);
    const int latency = e.p->latency();
    return 20.0 * std::log10(rms(out[0], n / 2) / rms(x, n / 2 - size_t(latency)));
}

double analogDb(int shapeList, int slope, float gainDb, float q, double hz, double fs, double at) {
    AnalogFilterPrototype a;
    a.design(AnalogFilterPrototype::shapeFromListIndex(shapeList), float(slope), gainDb, q,
             2.0 * kPi * hz / fs);
    return 10.0 * std::log10(a.squaredMagnitude(2.0 * kPi * at / fs));
}

TEST(VireoEngine, AllBandsOffGivesTheInputBackDelayedByTheReportedLatency) {
    struct Case {
        int mode, resolution;
        float rate;
        int latency;
        float tolerance; // the kernels pass the input through FFT arithmetic in single precision
    };
    using Path = VireoProcessor::VireoChannel::ModePath;
    for (const Case& c : {Case{0, 0, 48000.0f, 0, 0.0f}, Case{1, 0, 48000.0f, 320, 2e-6f},
                          Case{2, 0, 48000.0f, 3072, 2e-6f}, Case{2, 1, 96000.0f, 9216, 2e-6f}}) {
        Engine e(chl::Stereo, c.rate);
        e.set(VireoParameters::kProcessingMode, float(c.mode));
        e.set(VireoParameters::kProcessingResolution, float(c.resolution));
        const auto l = noise(size_t(c.latency) + 6000, 3), r = noise(size_t(c.latency) + 6000, 7);
        auto out = e.run({l, r});
        ASSERT_EQ(e.p->latency(), c.latency);
        ASSERT_EQ(e.p->vireoChannel(0).modePath(), c.mode == 0 ? Path::Direct : Path::Engine);
        for (size_t i = size_t(c.latency); i < l.size(); ++i) {
            ASSERT_NEAR(out[0][i], l[i - size_t(c.latency)], c.tolerance)
                << "mode " << c.mode << " sample " << i;
            ASSERT_NEAR(out[1][i], r[i - size_t(c.latency)], c.tolerance)
                << "mode " << c.mode << " sample " << i;
        }
        for (size_t i = 0; i < size_t(c.latency); ++i)
            ASSERT_NEAR(out[0][i], 0.0f, c.tolerance);
    }
}

TEST(VireoEngine, BandAboveNyquistStaysFiniteAndActsBelowIt) {
    Engine e(chl::Stereo, 44100.0f);
    e.band(0, 30000.0f, 12.0f, 1 /* low shelf */);
    EXPECT_GT(measuredDb(e, 5000.0, 44100.0), 6.0);
}

TEST(VireoEngine, MonoActsOnEveryPlacementAndMidSideRoutesByChannel) {
    for (int placement : {0, 1, 2}) {
        Engine mono(chl::Mono);
        mono.band(0, 1000.0f, -12.0f, 0, 1, placement);
        EXPECT_NEAR(measuredDb(mono, 1000.0), -12.0, 0.5) << "placement " << placement;
    }
    // A Left band in Mid/Side: L = R (mid only) is cut, L = −R (side only) is not.
    Engine ms;
    ms.set(VireoParameters::kChannelMode, 1.0f);
    ms.band(0, 1000.0f, -12.0f, 0, 1, 0);
    const auto s = sine(1000.0, 48000.0, 24000);
    std::vector<float> neg(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        neg[i] = -s[i];
    auto mid = ms.run({s, s});
    EXPECT_NEAR(20.0 * std::log10(rms(mid[0], 12000) / rms(s, 12000)), -12.0, 0.5);
    EXPECT_NEAR(20.0 * std::log10(rms(mid[1], 12000) / rms(s, 12000)), -12.0, 0.5);
    auto side = ms.run({s, neg});
    EXPECT_NEAR(20.0 * std::log10(rms(side[0], 12000) / rms(s, 12000)), 0.0, 0.1);
}

TEST(VireoEngine, AutoGain) {
    {
        Engine e;
        e.set(VireoParameters::kAutoGain, 2.0f);
        e.run({noise(256), noise(256)});
        EXPECT_EQ(e.p->autoGainValue(), 1.0f) << "all bands disabled";
        e.band(0, 1000.0f, 12.0f);
        e.run({noise(256), noise(256)});
        EXPECT_LT(e.p->autoGainValue(), 1.0f);
        EXPECT_GT(e.p->autoGainValue(), 0.25f);
        e.set(VireoParameters::kAutoGain, 0.0f);
        e.run({noise(256), noise(256)});
        EXPECT_EQ(e.p->autoGainValue(), 1.0f) << "off";
    }
    {
        Engine e;
        e.set(VireoParameters::kAutoGain, 2.0f);
        for (int b = 0; b < 24; ++b)
            e.band(b, 20.0f * std::pow(1000.0f, float(b) / 23.0f), -30.0f, 0, 1, 2, 0.0f);
        e.run({noise(256), noise(256)});
        EXPECT_LE(e.p->autoGainValue(), 31.622777f) << "never more than +30 dB";
        EXPECT_GT(e.p->autoGainValue(), 1.0f);
    }
    double sum = 0.0;
    for (int k = 0; k < VireoProcessor::kAutoGainPoints; ++k)
        sum += VireoProcessor::autoGainWeight(k);
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(VireoEngine, LatencyOfEveryModeAndRate) {
    struct Case {
        int mode, resolution;
        float rate;
        int latency;
    };
    const Case cases[] = {{2, 0, 44100.0f, 3072},  {2, 0, 48000.0f, 3072},   {2, 0, 88200.0f, 5120},
                          {2, 0, 96000.0f, 5120},  {2, 0, 176400.0f, 9216},  {2, 0, 192000.0f, 9216},
                          {2, 4, 44100.0f, 66560}, {1, 0, 44100.0f, 320},    {1, 4, 192000.0f, 320},
                          {0, 4, 96000.0f, 0},     {2, 1, 0.0f, 1024 + 4096}};
    for (const Case& c : cases)
        EXPECT_EQ(VireoProcessor::latencyFor(c.mode, c.resolution, c.rate), c.latency)
            << c.mode << "/" << c.resolution << " at " << c.rate;
    // The processor reports what it applies, also after a rate change.
    Engine e(chl::Stereo, 96000.0f);
    e.set(VireoParameters::kProcessingMode, 2.0f);
    e.set(VireoParameters::kProcessingResolution, 0.0f);
    e.run({noise(256), noise(256)});
    EXPECT_EQ(e.p->latency(), 5120);
    e.p->setSampleRate(192000.0f);
    EXPECT_EQ(e.p->latency(), 9216);
    // The rate change built the engine for the new kernel size; the next blocks play through it.
    e.p->reset();
    e.run({noise(256), noise(256)});
    ASSERT_NE(e.p->modeEngine(), nullptr);
    EXPECT_EQ(e.p->modeEngine()->key().sampleRate, 192000.0f);
    EXPECT_EQ(e.p->modeEngine()->latency(), 9216);
    EXPECT_EQ(e.p->vireoChannel(1).modePath(), VireoProcessor::VireoChannel::ModePath::Engine);
}

TEST(VireoEngine, SoloPlaysTheBandAroundANotchAndFadesBack) {
    Engine e;
    e.band(0, 1000.0f, 0.0f, 5 /* notch */);
    e.set(VireoParameters::kSoloBand, 0.0f);
    EXPECT_GT(measuredDb(e, 1000.0), -3.0) << "the notch frequency is what the solo plays";
    EXPECT_LT(measuredDb(e, 100.0), -20.0);
    e.set(VireoParameters::kSoloBand, -1.0f);
    EXPECT_LT(measuredDb(e, 1000.0), -20.0) << "unsoloed: the notch cuts again";
    EXPECT_NEAR(measuredDb(e, 100.0), 0.0, 0.2);
}

TEST(VireoEngine, OutputLevelPanAndInvert) {
    Engine e;
    e.set(VireoParameters::kOutputPan, 1.0f);
    e.set(VireoParameters::kOutputInvertPhase, 1.0f);
    const auto s = sine(500.0, 48000.0, 12000);
    auto out = e.run({s, s});
    EXPECT_LT(rms(out[0], 6000), 1e-4) << "full right pan silences the left";
    for (size_t i = 6000; i < s.size(); i += 97)
        EXPECT_NEAR(out[1][i], -s[i], 1e-5);
}

// While nothing changes, the stages after the mode stage are passed over and the band output goes out as it
// is. A processor forced to walk every stage (a mute predicate that never mutes) must give the same
// samples through every kind of change: level, pan, invert, Mid/Side, solo, auto gain, bypass, a moving
// band and a mode switch.
TEST(VireoEngine, PassingTheOutputStagesOverGivesTheSamplesOfTheFullWalk) {
    Engine fast, walked;
    for (int c = 0; c < walked.channels; ++c)
        walked.p->vireoChannel(c).autoGainStage().setMutePredicate([] { return false; });
    for (Engine* e : {&fast, &walked})
        for (int b = 0; b < 6; ++b)
            e->band(b, 80.0f * float(b + 1) * float(b + 1), b % 2 ? -5.0f : 4.0f);
    struct Event {
        int block, index;
        float plain;
    };
    const Event events[] = {{6, VireoParameters::kOutputLevel, 0.3f},
                            {10, bandIndex(2, VireoParameters::kBandGain), 8.0f},
                            {14, VireoParameters::kOutputLevel, 0.0f},
                            {20, VireoParameters::kOutputPan, 0.4f},
                            {26, VireoParameters::kOutputPan, 0.0f},
                            {30, VireoParameters::kOutputInvertPhase, 1.0f},
                            {34, VireoParameters::kOutputInvertPhase, 0.0f},
                            {38, VireoParameters::kChannelMode, 1.0f},
                            {44, VireoParameters::kChannelMode, 0.0f},
                            {50, VireoParameters::kSoloBand, 1.0f},
                            {56, VireoParameters::kSoloBand, -1.0f},
                            {62, VireoParameters::kAutoGain, 2.0f},
                            {68, VireoParameters::kAutoGain, 0.0f},
                            {72, VireoParameters::kBypass, 1.0f},
                            {84, VireoParameters::kBypass, 0.0f},
                            {96, VireoParameters::kProcessingMode, 1.0f},
                            {110, VireoParameters::kProcessingMode, 0.0f}};
    const auto l = noise(kBlock * 128, 7), r = noise(kBlock * 128, 8);
    int passed = 0, passedWhileMoving = 0;
    size_t next = 0;
    for (int k = 0; k < 128; ++k) {
        for (; next < std::size(events) && events[next].block == k; ++next)
            for (Engine* e : {&fast, &walked})
                e->set(events[next].index, events[next].plain);
        // A band's frequency automated every block: with auto gain on (its gain follows the bands), and
        // with it off, where the stages after the mode stage go on passing the block over.
        const bool moving = (k >= 63 && k < 68) || k >= 116;
        if (moving)
            for (Engine* e : {&fast, &walked})
                e->set(bandIndex(3, VireoParameters::kBandFrequency), std::log2(1000.0f) + 0.01f * float(k));
        const std::vector<float> xl(l.begin() + k * kBlock, l.begin() + (k + 1) * kBlock);
        const std::vector<float> xr(r.begin() + k * kBlock, r.begin() + (k + 1) * kBlock);
        const auto a = fast.run({xl, xr});
        const auto b = walked.run({xl, xr});
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(a[size_t(c)].data(), b[size_t(c)].data(), sizeof(float) * kBlock), 0)
                << "block " << k << " channel " << c;
        passed += fast.p->vireoChannel(0).outputPassedOn() ? 1 : 0;
        if (k >= 120) passedWhileMoving += fast.p->vireoChannel(0).outputPassedOn() ? 1 : 0;
        EXPECT_FALSE(walked.p->vireoChannel(0).outputPassedOn());
    }
    EXPECT_GT(passed, 40) << "the short way is taken while nothing changes";
    EXPECT_LT(passed, 110) << "and left at every change";
    EXPECT_EQ(passedWhileMoving, 8) << "a moving band changes nothing after the mode stage";
}

TEST(VireoEngine, AudioThreadNeitherAllocatesNorLocksAcrossModeChanges) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "no interposers under the sanitizers";
    Engine e;
    const auto x = noise(kBlock);
    std::vector<float> l(kBlock), r(kBlock);
    const float* ins[] = {x.data(), x.data()};
    float* outs[] = {l.data(), r.data()};
    uint32_t word = 0;
    e.p->process(ins, 2, outs, 2, kBlock, word);
    RealtimeGuard guard;
    for (int step = 0; step < 12; ++step) {
        guard.disarm();
        // Queueing happens on the main thread; applying them is what the guard watches.
        e.set(VireoParameters::kProcessingMode, float(step % 3));
        e.set(VireoParameters::kProcessingResolution, float(step % 5));
        e.set(VireoParameters::kChannelMode, float(step % 2));
        e.band(step % 24, 200.0f * float(step + 1), float(step) - 6.0f, step % 8, step % 9);
        RealtimeGuard inner;
        e.p->process(ins, 2, outs, 2, kBlock, word);
        inner.disarm();
        EXPECT_EQ(inner.allocations(), 0u) << "step " << step;
        EXPECT_EQ(inner.locks(), 0u) << "step " << step;
    }
}

TEST(VireoEngine, SwitchingSettingsOnARunningSineDoesNotClick) {
    Engine e;
    e.band(0, 300.0f, 6.0f);
    const size_t n = 256 * 8;
    // One continuous sine, fed piece by piece, so the input itself never steps between runs.
    const auto whole = sine(200.0, 48000.0, n * 160, 0.25);
    size_t at = 0;
    auto next = [&] {
        std::vector<float> piece(whole.begin() + std::ptrdiff_t(at), whole.begin() + std::ptrdiff_t(at + n));
        at += n;
        return piece;
    };
    // Largest step between neighbouring samples: a 200 Hz sine at 0.25 steps by at most 0.0066; a
    // setting that jumps (a click) steps far more than a few times that.
    auto worstStep = [](const std::vector<float>& s) {
        float worst = 0.0f;
        for (size_t i = 1; i < s.size(); ++i)
            worst = std::max(worst, std::fabs(s[i] - s[i - 1]));
        return worst;
    };
    using P = VireoParameters;
    const std::function<void()> changes[] = {
        [&] { e.set(bandIndex(0, P::kBandFrequency), std::log2(180.0f)); },
        [&] { e.set(bandIndex(0, P::kBandGain), -6.0f); },
        [&] { e.set(bandIndex(0, P::kBandQ), 0.8f); },
        [&] { e.set(bandIndex(0, P::kBandShape), 1.0f); },
        [&] { e.set(bandIndex(0, P::kBandSlope), 5.0f); },
        [&] { e.set(bandIndex(0, P::kBandState), 0.0f); },
        [&] { e.set(bandIndex(0, P::kBandState), 1.0f); },
        [&] { e.set(bandIndex(0, P::kBandStereoPlacement), 0.0f); },
        [&] { e.set(P::kChannelMode, 1.0f); },
        [&] { e.set(P::kBypass, 1.0f); },
        [&] { e.set(P::kBypass, 0.0f); },
        [&] { e.set(P::kSoloBand, 0.0f); },
        [&] { e.set(P::kSoloBand, -1.0f); },
        [&] { e.set(P::kOutputLevel, -0.2f); },
        [&] { e.set(P::kProcessingMode, 1.0f); },
        [&] { e.set(bandIndex(0, P::kBandGain), 3.0f); },
        [&] { e.set(P::kProcessingMode, 2.0f); },
        [&] { e.set(bandIndex(0, P::kBandFrequency), std::log2(250.0f)); },
        [&] { e.set(P::kProcessingResolution, 1.0f); },
        [&] { e.set(P::kProcessingMode, 0.0f); },
    };
    std::vector<std::vector<float>> out(2);
    auto run = [&] {
        const auto x = next();
        auto o = e.run({x, x});
        for (size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), o[c].begin(), o[c].end());
    };
    for (int i = 0; i < 4; ++i)
        run();
    for (size_t i = 0; i < std::size(changes); ++i) {
        for (auto& o : out)
            o.erase(o.begin(), o.end() - 1); // keep the last sample: the step into the change counts
        changes[i]();
        // Several runs, so a latency mode's engine gets its history and the stage fades over to it.
        for (int r = 0; r < 6; ++r)
            run();
        // The latency modes end up on their convolution engines.
        const bool latencyMode = i + 1 < std::size(changes) && i + 6 >= std::size(changes);
        EXPECT_EQ(e.p->vireoChannel(0).modePath(), latencyMode
                                                       ? VireoProcessor::VireoChannel::ModePath::Engine
                                                       : VireoProcessor::VireoChannel::ModePath::Direct)
            << "change " << i;
        EXPECT_LT(worstStep(out[0]), 0.03f) << "change " << i;
        EXPECT_LT(worstStep(out[1]), 0.03f) << "change " << i;
    }
}

} // namespace

namespace {

using ModePath = VireoProcessor::VireoChannel::ModePath;

// The complex gain of both channels of a stereo engine at one frequency, with the reported latency taken
// out: a steady sine, correlated over whole periods of its settled part.
std::array<std::complex<double>, 2> measuredResponses(Engine& e, double hz, double rate = 48000.0) {
    e.run({std::vector<float>(kBlock), std::vector<float>(kBlock)}); // applies the queued settings
    const int latency = e.p->latency();
    const size_t n = size_t(latency) + 24000;
    const auto x = sine(hz, rate, n);
    auto out = e.run({x, x});
    const double w = 2.0 * kPi * hz / rate;
    const size_t span = size_t(std::floor(12000.0 * hz / rate) * rate / hz); // whole periods
    std::complex<double> in(0.0), res[2] = {0.0, 0.0};
    for (size_t i = n - span; i < n; ++i) {
        const std::complex<double> rot = std::polar(1.0, -w * double(i));
        in += double(x[i - size_t(latency)]) * rot;
        for (size_t c = 0; c < out.size() && c < 2; ++c)
            res[c] += double(out[c][i]) * rot;
    }
    return {res[0] / in, res[1] / in};
}

// The same on channel 0 alone.
std::complex<double> measuredResponse(Engine& e, double hz, double rate = 48000.0) {
    return measuredResponses(e, hz, rate)[0];
}

std::complex<double> analogResponse(int shapeList, int slope, float gainDb, float q, double hz, double fs,
                                    double at) {
    AnalogFilterPrototype a;
    a.design(AnalogFilterPrototype::shapeFromListIndex(shapeList), float(slope), gainDb, q,
             2.0 * kPi * hz / fs);
    return a.response(2.0 * kPi * at / fs);
}

} // namespace

TEST(VireoEngine, MeasuredBandResponseFollowsTheAnalogDesignInEveryMode) {
    struct Case {
        int shape, slope;
        float hz, gain;
        double at;
    };
    // Bell, low shelf, low cut, high cut, high shelf; measured at and around the band frequency.
    const Case cases[] = {{0, 1, 1000.0f, 12.0f, 1000.0}, {0, 1, 1000.0f, -9.0f, 700.0},
                          {1, 1, 200.0f, 6.0f, 60.0},     {2, 3, 300.0f, 0.0f, 150.0},
                          {4, 3, 4000.0f, 0.0f, 8000.0},  {0, 1, 16000.0f, 8.0f, 12000.0},
                          {3, 1, 9000.0f, 9.0f, 14000.0}};
    for (int mode : {0, 1, 2}) {
        for (const Case& c : cases) {
            Engine e;
            e.set(VireoParameters::kProcessingMode, float(mode));
            e.set(VireoParameters::kProcessingResolution, 1.0f);
            e.band(0, c.hz, c.gain, c.shape, c.slope);
            const auto h = measuredResponse(e, c.at);
            ASSERT_EQ(e.p->vireoChannel(0).modePath(), mode == 0 ? ModePath::Direct : ModePath::Engine);
            const auto a = analogResponse(c.shape, c.slope, c.gain, 1.0f, c.hz, 48000.0, c.at);
            // Zero Latency matches the magnitude by its sections; the kernels follow it more closely.
            EXPECT_NEAR(20.0 * std::log10(std::abs(h)), 20.0 * std::log10(std::abs(a)), mode == 0 ? 0.5 : 0.3)
                << "mode " << mode << " shape " << c.shape << " at " << c.at;
            if (mode == 0) continue;
            // Natural Phase follows the analog phase; Linear Phase has none beyond its latency.
            const double phase = mode == 1 ? std::arg(h / a) : std::arg(h);
            EXPECT_NEAR(phase, 0.0, 0.03) << "mode " << mode << " shape " << c.shape << " at " << c.at;
        }
    }
}

// Every band setting changed alone on a running instance is heard once its smoothing has settled: the
// response then equals that of a fresh instance set to the new value. The change comes either between
// blocks or, as host automation does, on the audio thread in the middle of a block (the host adapter
// splits the block there).
TEST(VireoEngine, EveryBandEditTakesEffectOnARunningInstance) {
    using P = VireoParameters;
    struct Case {
        const char* name;
        P::BandParameter which;
        float plain;
        bool startDisabled = false;
    };
    // The band starts as a 1 kHz Bell, +6 dB, Q 1, 12 dB/oct, on both channels.
    const Case cases[] = {
        {"frequency", P::kBandFrequency, std::log2(1500.0f)},
        {"gain", P::kBandGain, -4.0f},
        {"Q", P::kBandQ, 0.8f},
        {"shape", P::kBandShape, 1.0f /* low shelf */},
        {"slope", P::kBandSlope, 5.0f /* 36 dB/oct */},
        {"state off", P::kBandState, 0.0f},
        {"state on", P::kBandState, 1.0f, true},
        {"placement", P::kBandStereoPlacement, 1.0f /* right: the left channel is left alone */},
    };
    const double frequencies[] = {700.0, 1000.0, 1400.0};
    auto start = [](Engine& e, const Case& c) {
        e.band(0, 1000.0f, 6.0f);
        if (c.startDisabled) e.set(bandIndex(0, P::kBandState), 0.0f);
    };
    for (const Case& c : cases) {
        const int index = bandIndex(0, c.which);
        Engine before, fresh;
        start(before, c);
        start(fresh, c);
        fresh.set(index, c.plain);
        std::array<std::complex<double>, 2> expected[std::size(frequencies)];
        double difference = 0.0; // dB
        for (size_t k = 0; k < std::size(frequencies); ++k) {
            expected[k] = measuredResponses(fresh, frequencies[k]);
            const auto old = measuredResponses(before, frequencies[k]);
            for (size_t ch = 0; ch < 2; ++ch)
                difference =
                    std::max(difference, std::abs(20.0 * std::log10(std::abs(expected[k][ch] / old[ch]))));
        }
        ASSERT_GT(difference, 1.0) << c.name << ": the new value must change the measured response";

        for (bool automation : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (automation ? ", automated mid-block" : ", set"));
            Engine e;
            start(e, c);
            const auto x = noise(4096, 21);
            e.run({x, x}); // running, smoothers rendered
            if (automation) {
                vireo::AudioThreadScope audio;
                std::vector<float> l(kBlock), r(kBlock);
                float* outs[] = {l.data(), r.data()};
                const float* ins[] = {x.data(), x.data()};
                uint32_t word = 0;
                constexpr int kAt = 101; // off the design's 4- and 32-sample steps
                e.p->process(ins, 2, outs, 2, kAt, word);
                e.p->parameterAt(index)->setPlain(c.plain, AbstractPluginParameter::kHostKnows);
                const float* rest[] = {x.data() + kAt, x.data() + kAt};
                float* restOut[] = {l.data() + kAt, r.data() + kAt};
                e.p->process(rest, 2, restOut, 2, kBlock - kAt, word);
            } else {
                e.set(index, c.plain);
            }
            const auto settle = noise(9600, 22); // longer than the slowest parameter ramp (150 ms)
            e.run({settle, settle});
            for (size_t k = 0; k < std::size(frequencies); ++k) {
                const auto h = measuredResponses(e, frequencies[k]);
                for (size_t ch = 0; ch < 2; ++ch) {
                    EXPECT_LT(std::abs(h[ch] - expected[k][ch]), 1e-4 * std::abs(expected[k][ch]))
                        << "channel " << ch << " at " << frequencies[k]
                        << " Hz: " << 20.0 * std::log10(std::abs(h[ch])) << " dB, fresh "
                        << 20.0 * std::log10(std::abs(expected[k][ch])) << " dB";
                }
            }
        }
    }
}

TEST(VireoEngine, LinearPhaseImpulseResponseIsSymmetricAboutTheLatency) {
    Engine e;
    e.set(VireoParameters::kProcessingMode, 2.0f);
    e.band(0, 150.0f, 0.0f, 2 /* low cut */, 3);
    e.band(1, 2500.0f, 9.0f, 0, 1, 2, 0.7f);
    e.run({std::vector<float>(16384), std::vector<float>(16384)}); // the kernel is rebuilt meanwhile
    const int latency = e.p->latency();
    std::vector<float> x(size_t(2 * latency + 256), 0.0f);
    x[0] = 1.0f;
    auto out = e.run({x, x});
    const auto& y = out[0];
    double tail = 0.0;
    for (int j = 1; j < latency - 1024; ++j) {
        ASSERT_NEAR(y[size_t(latency + j)], y[size_t(latency - j)], 1e-5) << "offset " << j;
        tail += std::fabs(y[size_t(latency + j)]);
    }
    EXPECT_GT(tail, 0.1) << "the bands spread the impulse";
}

TEST(VireoEngine, ModeSetOnTheAudioThreadPlaysDelayedBandsUntilTheEngineArrives) {
    Engine e;
    e.band(0, 1000.0f, 9.0f);
    const auto x = noise(4096, 5);
    e.run({x, x});
    {
        // Host automation: the processor's copy changes on the audio thread, where nothing is built.
        vireo::AudioThreadScope audio;
        e.set(VireoParameters::kProcessingMode, 1.0f);
        e.run({x, x});
    }
    EXPECT_EQ(e.p->latency(), 320);
    EXPECT_EQ(e.p->vireoChannel(0).modePath(), ModePath::Delayed);
    EXPECT_EQ(e.p->modeEngine(), nullptr);
    // What the main thread does on the host's restart or on request.
    e.p->processorRequest(VireoProcessor::kRequestPrepareEngine, 0);
    e.run({x, x});
    EXPECT_NE(e.p->modeEngine(), nullptr);
    EXPECT_EQ(e.p->vireoChannel(0).modePath(), ModePath::Engine);
    EXPECT_NEAR(measuredDb(e, 1000.0), 9.0, 0.2);
}

// The delayed path holds the longest latency of the current rate (its line is sized when the rate is set,
// also after a change of rate): with the largest linear-phase resolution set on the audio thread, before
// any kernel exists, the input comes out delayed by exactly that latency.
TEST(VireoEngine, DelayedPathHoldsTheLongestLatencyAtEveryRate) {
    for (float rate : {44100.0f, 192000.0f, 96000.0f}) {
        Engine e(chl::Stereo, 48000.0f);
        e.p->setSampleRate(rate); // from the rate the processor was built for
        e.p->reset();
        e.run({std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f)});
        {
            vireo::AudioThreadScope audio;
            e.set(VireoParameters::kProcessingMode, 2.0f);
            e.set(VireoParameters::kProcessingResolution, 4.0f);
        }
        const int latency = VireoProcessor::latencyFor(2, 4, rate);
        const auto x = noise(size_t(latency) + 8192, 11);
        std::vector<std::vector<float>> out;
        {
            vireo::AudioThreadScope audio;
            out = e.run({x, x});
        }
        ASSERT_EQ(e.p->vireoChannel(0).modePath(), ModePath::Delayed) << rate;
        for (size_t i = size_t(latency); i < x.size(); ++i)
            ASSERT_EQ(out[0][i], x[i - size_t(latency)]) << rate << " sample " << i;
    }
}

TEST(VireoEngine, SoloLimiterKeepsTheAuditionedBandBelowMinus6dBFSAndUnsoloFadesBack) {
    Engine e;
    e.band(0, 1000.0f, 12.0f); // a bell boost raises the solo gain by its own gain
    e.set(VireoParameters::kSoloGain, 12.0f);
    e.set(VireoParameters::kSoloBand, 0.0f);
    const auto x = sine(1000.0, 48000.0, 24000, 0.9);
    auto out = e.run({x, x});
    float peak = 0.0f;
    for (size_t i = 4800; i < out[0].size(); ++i)
        peak = std::max(peak, std::fabs(out[0][i]));
    // Unlimited the solo path would reach 0.9 · 4 · 4; the limiter holds it near 0.501.
    EXPECT_LT(peak, 0.53f);
    EXPECT_GT(peak, 0.4f);
    EXPECT_LT(e.p->soloLimiterGain(), 0.2f);
    e.set(VireoParameters::kSoloBand, -1.0f);
    out = e.run({x, x});
    // Back to the equalised signal (+12 dB), reached smoothly.
    EXPECT_NEAR(20.0 * std::log10(rms(out[0], 12000) / rms(x, 12000)), 12.0, 0.3);
    float worst = 0.0f;
    for (size_t i = 1; i < out[0].size(); ++i)
        worst = std::max(worst, std::fabs(out[0][i] - out[0][i - 1]));
    EXPECT_LT(worst, 0.6f) << "a 1 kHz sine at 3.6 steps by up to 0.47 per sample";
}

namespace {

// Records what a producer yields, pulled every generation like the analyser's taps.
class Recorder : public wave::Filter {
public:
    Recorder(wave::Environment* env, wave::Producer* source) : wave::Filter(env) {
        samples.reserve(1 << 16);
        setInput(source);
        setActive(true);
    }
    ~Recorder() override { setActive(false); }
    std::vector<float> samples;

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override {
        const auto& in = pullInput(0);
        samples.insert(samples.end(), in.data(), in.data() + n);
        designate(in);
    }
};

} // namespace

TEST(VireoEngine, AnalyserTapsAreLeftRightAndAlignedWithTheOutput) {
    using Tap = GenericPluginProcessor::Channel::TapSignal;
    Engine e;
    e.p->setSideChainEnabled(true);
    e.set(VireoParameters::kChannelMode, 1.0f); // Mid/Side
    e.set(VireoParameters::kProcessingMode, 2.0f);
    e.set(VireoParameters::kProcessingResolution, 0.0f);
    e.band(0, 800.0f, -9.0f);
    e.run({std::vector<float>(kBlock), std::vector<float>(kBlock)});
    const int latency = e.p->latency();
    ASSERT_EQ(latency, 3072);
    std::vector<std::unique_ptr<Recorder>> pre, post, side;
    for (int c = 0; c < 2; ++c) {
        auto& ch = e.p->vireoChannel(c);
        pre.push_back(std::make_unique<Recorder>(&e.p->environment(), ch.tapSignal(Tap::kTapPre)));
        post.push_back(std::make_unique<Recorder>(&e.p->environment(), ch.tapSignal(Tap::kTapPost)));
        side.push_back(std::make_unique<Recorder>(&e.p->environment(), ch.tapSignal(Tap::kTapSideChain)));
    }
    const size_t n = 8192;
    const auto l = noise(n, 11), r = noise(n, 12), sl = noise(n, 13), sr = noise(n, 14);
    std::vector<std::vector<float>> out(2, std::vector<float>(n));
    for (size_t o = 0; o < n; o += kBlock) {
        const float* ins[] = {l.data() + o, r.data() + o, sl.data() + o, sr.data() + o};
        float* outs[] = {out[0].data() + o, out[1].data() + o};
        uint32_t word = 0;
        e.p->process(ins, 4, outs, 2, kBlock, word);
    }
    const std::vector<float>* inputs[] = {&l, &r};
    const std::vector<float>* sides[] = {&sl, &sr};
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(pre[c]->samples.size(), n);
        for (size_t i = size_t(latency); i < n; ++i) {
            // The input and side chain as the host gave them (left/right), delayed like the output.
            ASSERT_EQ(pre[c]->samples[i], (*inputs[c])[i - size_t(latency)]) << c << " " << i;
            ASSERT_EQ(side[c]->samples[i], (*sides[c])[i - size_t(latency)]) << c << " " << i;
        }
        EXPECT_EQ(post[c]->samples, out[c]) << "the post tap is the output the host receives";
    }
}

TEST(VireoEngine, LinearPhaseCarriesTheAutoGainInItsKernel) {
    double level[3] = {};
    for (int mode : {0, 2}) {
        Engine e;
        e.set(VireoParameters::kAutoGain, 2.0f);
        e.set(VireoParameters::kProcessingMode, float(mode));
        e.band(0, 1000.0f, 12.0f);
        level[mode] = measuredDb(e, 6000.0);
        EXPECT_LT(e.p->autoGainValue(), 0.9f);
        const double expected =
            20.0 * std::log10(e.p->autoGainValue()) + analogDb(0, 1, 12.0f, 1.0f, 1000.0, 48000.0, 6000.0);
        EXPECT_NEAR(level[mode], expected, 0.3) << "mode " << mode;
    }
    EXPECT_NEAR(level[2], level[0], 0.2);
}

TEST(VireoEngineConcurrency, ModeChangesOnTheMainThreadWhileTheAudioThreadProcesses) {
    Engine e;
    e.band(0, 1000.0f, 6.0f);
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        vireo::AudioThreadScope scope;
        const auto x = noise(kBlock, 9);
        std::vector<float> l(kBlock), r(kBlock);
        const float* ins[] = {x.data(), x.data()};
        float* outs[] = {l.data(), r.data()};
        while (!stop.load()) {
            uint32_t word = 0;
            e.p->process(ins, 2, outs, 2, kBlock, word);
            for (float v : l)
                if (!std::isfinite(v)) finite = false;
        }
    });
    for (int step = 0; step < 12; ++step) {
        e.set(VireoParameters::kProcessingMode, float(step % 3));
        e.set(VireoParameters::kProcessingResolution, float(step % 2));
        e.p->processorRequest(VireoProcessor::kRequestPrepareEngine, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
}
