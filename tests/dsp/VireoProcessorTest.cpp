/*
 * Tests the processor built from a GenericPluginInfo, a channel layout and a parameter holder.
 * MiniParameters registers a bypass and an integer gain with the owning plugin and defines the
 * gain over 0 to 10 with a default of 3, which the first test reads back as parameter 1. With
 * these parameters the processor copies each layout channel through unchanged, silences extra
 * outputs and reports a tail of 8192 samples. Without parameters it still passes audio and reports
 * silent output once the tail has run out.
 */
#include "dsp/VireoProcessor.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/IndexedPluginParameter.h"

namespace {

// Stands in for the product's parameter set.
struct MiniParameters {
    explicit MiniParameters(GenericPluginBase& owner) : bypass(&owner, "Bypass"), gain(&owner, "Gain") {
        owner.setBypassParameter(&bypass);
    }
    void initializeDefinitions() {
        bypass.define(0, 1, false);
        gain.define(0, 10, 3);
    }
    IndexedPluginParameter<bool> bypass;
    IndexedPluginParameter<int> gain;
};

GenericPluginInfo productInfo() {
    GenericPluginInfo info;
    info.pluginType = GenericPluginInfo::kEqualizer;
    info.infoFlags = 0x180A;
    info.signature = "MVe2";
    info.pluginName = "Vireo";
    return info;
}

TEST(VireoProcessor, PlaysEveryLayoutChannelThrough) {
    for (int layout : {int(chl::Mono), int(chl::Stereo), int(chl::Surround51)}) {
        VireoProcessor p(productInfo(), layout, VireoProcessor::holding<MiniParameters>());
        const int channels = chl::channelCount(layout);
        ASSERT_EQ(p.channelCount(), channels);
        EXPECT_EQ(p.parameterCount(), 2);
        EXPECT_EQ(p.parameterAt(1)->currentPlain(), 3.0f);
        EXPECT_EQ(p.tail(), 8192);
        EXPECT_EQ(p.latency(), 0);
        p.reset();
        std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(300));
        // One output more than the layout has, prefilled with 9, shows that the extra buffer is
        // written with zeros.
        std::vector<std::vector<float>> out(static_cast<size_t>(channels) + 1, std::vector<float>(300, 9.0f));
        std::vector<const float*> ins;
        std::vector<float*> outs;
        for (int c = 0; c < channels; ++c) {
            for (int k = 0; k < 300; ++k)
                in[size_t(c)][size_t(k)] = static_cast<float>(c * 1000 + k);
            ins.push_back(in[size_t(c)].data());
        }
        for (auto& o : out)
            outs.push_back(o.data());
        uint32_t word = 0;
        p.process(ins.data(), channels, outs.data(), channels + 1, 300, word);
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(out[size_t(c)], in[size_t(c)]) << "layout " << layout;
        EXPECT_EQ(out.back()[7], 0.0f) << "an output beyond the layout is silent";
        EXPECT_EQ(word & GenericPluginProcessor::kOutputSilent, 0u);
    }
}

TEST(VireoProcessor, SleepsAfterTheTailAndWithoutParameters) {
    VireoProcessor p(productInfo(), chl::Stereo, {});
    EXPECT_EQ(p.parameterCount(), 0);
    p.reset();
    std::vector<float> signal(512, 0.5f), zero(512, 0.0f), l(512), r(512);
    float* outs[] = {l.data(), r.data()};
    const float* loud[] = {signal.data(), signal.data()};
    const float* quiet[] = {zero.data(), zero.data()};
    uint32_t word = 0;
    p.process(loud, 2, outs, 2, 512, word);
    EXPECT_EQ(l[100], 0.5f);
    int silentBlocks = 0;
    // 8192 / 512 = 16 quiet blocks still count as sounding, so 4 of the 20 must be reported
    // silent.
    for (int b = 0; b < 20; ++b) {
        // The word is reset to input-silent before each call, since process updates it through the
        // reference and its flags are read afterwards.
        word = GenericPluginProcessor::kInputSilent;
        p.process(quiet, 2, outs, 2, 512, word);
        if (word & GenericPluginProcessor::kOutputSilent) ++silentBlocks;
    }
    EXPECT_EQ(silentBlocks, 20 - 8192 / 512) << "silent output reported once the 8192-sample tail ran out";
}

} // namespace
