// The equaliser's instance model: latency reports and the response query.

#include "product/VireoPlugin.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct LatencyLog : GenericPlugin::Adapter {
    int latencyChangedCalls = 0;
    void parameterValueToHost(int, float) override {}
    void midiMappingChanged() override {}
    void gestureEnd(int) override {}
    void latencyChanged() override { ++latencyChangedCalls; }
    void midiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parametersChanged(int) override {}
    void stateChanged(int) override {}
    void collectAnalysis() override {}
    void processorRequest(int, int) override {}
    void gestureBegin(int) override {}
    void pushParameterValue(int, float) noexcept override {}
};

// Fixture shared by the tests below. Because `home` is declared before `plugin`, the scratch home
// exists before the constructor body calls create(), and the plugin is destroyed before the home
// goes away.
struct VireoPlugin_ : ::testing::Test {
    VireoPlugin_() {
        plugin = VireoPlugin::create();
        plugin->setSampleRate(48000.0f);
        // Every band's state is set to plain 2 before any test runs, so nothing is enabled at the
        // start. The response test relies on this when it expects all zeros from its first query.
        for (int b = 0; b < EQParameterSetArray::kBandCount; ++b)
            set(VireoParameters::bandParameterIndex(b, VireoParameters::kBandState), 2.0f);
    }
    void set(int index, float plain) { plugin->parameterAt(index)->setPlain(plain, 0); }
    // Sets up and enables one band. The frequency is stored as log2 of Hz, so 1000 Hz becomes
    // about 9.966. Q plain 0.5, slope 1 and state 1 are used for every band; the tests use shape 0
    // for bells and 5 for a notch.
    void band(int b, float hz, float gainDb, int shape = 0) {
        using P = VireoParameters;
        set(P::bandParameterIndex(b, P::kBandFrequency), std::log2(hz));
        set(P::bandParameterIndex(b, P::kBandGain), gainDb);
        set(P::bandParameterIndex(b, P::kBandQ), 0.5f);
        set(P::bandParameterIndex(b, P::kBandShape), float(shape));
        set(P::bandParameterIndex(b, P::kBandSlope), 1.0f);
        set(P::bandParameterIndex(b, P::kBandState), 1.0f);
    }
    vireo_test::ScratchHome home;
    std::unique_ptr<VireoPlugin> plugin;
};

} // namespace

TEST_F(VireoPlugin_, SwitchingTheProcessingModeNotifiesOnce) {
    LatencyLog log;
    plugin->setAdapter(&log);
    set(VireoParameters::kProcessingMode, 0.0f);
    // The count is taken only after mode 0 has been forced, so any notification from attaching the
    // adapter or from the initial mode does not count.
    const int before = log.latencyChangedCalls;
    set(VireoParameters::kProcessingMode, 1.0f);
    EXPECT_EQ(plugin->latency(), 320);
    EXPECT_EQ(log.latencyChangedCalls, before + 1);
    set(VireoParameters::kProcessingMode, 1.0f);
    set(VireoParameters::kProcessingResolution, 3.0f); // no effect on Natural Phase
    EXPECT_EQ(log.latencyChangedCalls, before + 1);
    set(VireoParameters::kProcessingMode, 2.0f);
    // 1024 + 32768 / 2 = 17408 samples.
    EXPECT_EQ(plugin->latency(), 1024 + 32768 / 2);
    EXPECT_EQ(log.latencyChangedCalls, before + 2);
    // The adapter is detached because `log` dies at the end of this body, while the fixture's
    // plugin lives on until teardown.
    plugin->setAdapter(nullptr);
}

TEST_F(VireoPlugin_, ResponseQueryAddsTheEnabledBandsInDecibelsAndRadians) {
    // The inputs include a negative and a NaN frequency, and `out` is prefilled with 99, so any
    // entry the query skips would show up.
    const std::vector<float> hz = {20.0f, 1000.0f, 4000.0f, 10000.0f, -5.0f, NAN};
    std::vector<float> out(hz.size(), 99.0f);
    ASSERT_TRUE(plugin->productQuery(0, hz.data(), out.data(), int(hz.size())));
    for (float v : out)
        EXPECT_EQ(v, 0.0f) << "no band enabled";

    band(0, 1000.0f, 12.0f);
    band(1, 4000.0f, -6.0f);
    band(2, 100.0f, 9.0f);
    set(VireoParameters::bandParameterIndex(2, VireoParameters::kBandState), 0.0f); // disabled: left out
    ASSERT_TRUE(plugin->productQuery(0, hz.data(), out.data(), int(hz.size())));
    // The sum of the two enabled bells' analog magnitudes (Q 1 is plain 0.5).
    auto bellDb = [](double centre, double gain, double at) {
        AnalogFilterPrototype a;
        a.design(AnalogFilterPrototype::Shape::Bell, 1.0f, float(gain), 1.0f,
                 2.0 * 3.14159265358979 * std::exp2(double(float(std::log2(centre)))) / 48000.0);
        return 10.0 * std::log10(a.squaredMagnitude(2.0 * 3.14159265358979 * at / 48000.0));
    };
    // Only the first four inputs, the finite positive frequencies, are compared with the model.
    for (size_t j = 0; j < 4; ++j)
        EXPECT_NEAR(out[j], bellDb(1000.0, 12.0, hz[j]) + bellDb(4000.0, -6.0, hz[j]), 1e-3) << hz[j];
    // At 1000 Hz the 12 dB bell peaks, and the −6 dB bell at 4000 Hz pulls it down only slightly,
    // so the sum stays within 1 dB.
    EXPECT_NEAR(out[1], 12.0f, 1.0f);
    EXPECT_EQ(out[5], 0.0f) << "a frequency that is not finite adds nothing";

    // A notch reaches the floor of -180 dB per band at its centre, never below.
    band(3, 10000.0f, 0.0f, 5);
    ASSERT_TRUE(plugin->productQuery(0, hz.data(), out.data(), int(hz.size())));
    // The lower bound leaves 12 dB under the notch's own floor of −180 dB for the other enabled
    // bells at 10 kHz.
    EXPECT_GE(out[3], -180.0f - 12.0f);
    EXPECT_LT(out[3], -60.0f);

    // Phase of a bell: zero at its centre, of opposite signs below and above.
    set(VireoParameters::bandParameterIndex(1, VireoParameters::kBandState), 0.0f);
    set(VireoParameters::bandParameterIndex(3, VireoParameters::kBandState), 0.0f);
    const std::vector<float> around = {500.0f, 1000.0f, 2000.0f};
    std::vector<float> phase(3);
    ASSERT_TRUE(plugin->productQuery(1, around.data(), phase.data(), 3));
    EXPECT_NEAR(phase[1], 0.0f, 0.02f);
    EXPECT_GT(std::fabs(phase[0]), 0.1f);
    // 500 Hz and 2000 Hz sit one octave either side of the centre, so a negative product means
    // their phases have opposite signs.
    EXPECT_LT(phase[0] * phase[2], 0.0f);
}

TEST_F(VireoPlugin_, ResponseQueryMatchFrequenciesAndRefusals) {
    float out[3] = {-1.0f, -1.0f, -1.0f};
    // Query 2 takes no input frequencies. With no band enabled it still succeeds but writes
    // nothing.
    EXPECT_TRUE(plugin->productQuery(2, nullptr, out, 3));
    EXPECT_EQ(out[0], -1.0f) << "no band enabled: untouched";
    band(0, 2000.0f, 6.0f);
    EXPECT_TRUE(plugin->productQuery(2, nullptr, out, 3));
    for (float f : out) {
        EXPECT_GT(f, 0.0f);
        // Every match frequency must lie above 0 and at most 24000 Hz, half the 48 kHz sample
        // rate.
        EXPECT_LE(f, 24000.0f);
    }
    const float in[2] = {100.0f, 200.0f};
    // The refusals: query 2 with a count of 2 where 3 was accepted, the unknown query 3, a null
    // output and a negative count.
    EXPECT_FALSE(plugin->productQuery(2, nullptr, out, 2));
    EXPECT_FALSE(plugin->productQuery(3, in, out, 2));
    EXPECT_FALSE(plugin->productQuery(0, in, nullptr, 2));
    EXPECT_FALSE(plugin->productQuery(1, in, out, -1));
}
