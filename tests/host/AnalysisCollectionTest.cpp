// The product's analysis taps seen through the plug-in boundary: audio processed by the CLAP adapter
// reaches the model's source records when the adapter collects analysis (as the editor's timer does).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/AnalysisTaps.h"
#include "editor/EditorAnalysis.h"
#include "host/ClapApi.h"
#include "host/ClapDescriptors.h"
#include "host/ClapPluginAdapter.h"

namespace {

struct Plugin {
    Plugin() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "test";
        host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
        descriptors = ClapDescriptors::forThisProduct();
        plugin = ClapPluginAdapter::create(&host, descriptors->plugin());
        adapter = ClapPluginAdapter::from(plugin);
        inEvents.size = [](const clap_input_events_t*) -> uint32_t { return 0; };
        inEvents.get = [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* {
            return nullptr;
        };
        outEvents.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    }
    ~Plugin() {
        if (plugin) plugin->destroy(plugin);
    }
    // n frames of a sine (amplitude 0.5) on the main input and 0.25 DC on the side-chain.
    void process(uint32_t n) {
        std::vector<float> main(n), side(n, 0.25f), out[2] = {std::vector<float>(n), std::vector<float>(n)};
        for (uint32_t i = 0; i < n; ++i)
            main[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(frames + i) / 48000.0));
        float* mainPtrs[2] = {main.data(), main.data()};
        float* sidePtrs[2] = {side.data(), side.data()};
        float* outPtrs[2] = {out[0].data(), out[1].data()};
        clap_audio_buffer_t inputs[2] = {};
        inputs[0].data32 = mainPtrs;
        inputs[0].channel_count = 2;
        inputs[1].data32 = sidePtrs;
        inputs[1].channel_count = 2;
        clap_audio_buffer_t output = {};
        output.data32 = outPtrs;
        output.channel_count = 2;
        clap_process_t p = {};
        p.steady_time = -1;
        p.frames_count = n;
        p.audio_inputs = inputs;
        p.audio_inputs_count = 2;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = &inEvents;
        p.out_events = &outEvents;
        plugin->process(plugin, &p);
        frames += n;
    }

    clap_host_t host{};
    std::unique_ptr<ClapDescriptors> descriptors;
    const clap_plugin_t* plugin = nullptr;
    ClapPluginAdapter* adapter = nullptr;
    clap_input_events_t inEvents{};
    clap_output_events_t outEvents{};
    int64_t frames = 0;
};

} // namespace

TEST(AnalysisCollection, ProcessedAudioReachesTheModelsRecordsThroughTheAdapter) {
    Plugin p;
    ASSERT_NE(p.plugin, nullptr);
    ASSERT_TRUE(p.plugin->init(p.plugin));
    ASSERT_TRUE(p.plugin->activate(p.plugin, 48000.0, 1, 512));
    ASSERT_TRUE(p.plugin->start_processing(p.plugin));
    GenericPlugin& model = *p.adapter->model();
    ASSERT_EQ(model.audioSourceTotal(), AnalysisTaps::kAudioSources);
    ASSERT_NE(model.levelSource(1, 0), nullptr);
    EXPECT_EQ(model.levelSource(2, 0), nullptr);

    p.process(512);
    p.adapter->collectAnalysis(); // the editor's first collection switches the analyser taps on
    for (int i = 0; i < 4; ++i)
        p.process(512);
    p.adapter->collectAnalysis();

    for (int s = 0; s < AnalysisTaps::kAudioSources; ++s) {
        AudioSourceProxy& proxy = *model.audioSource(s);
        proxy.lock();
        ASSERT_EQ(proxy.blocksTaken(), 8) << s;
        ASSERT_EQ(proxy.channelCount(), 2);
        float peak = 0.0f;
        for (int b = 0; b < proxy.blocksTaken(); ++b)
            for (int i = 0; i < proxy.samplesPerBlock(); ++i)
                peak = std::max(peak, std::fabs(proxy.samples(b, 1)[i]));
        EXPECT_NEAR(peak, s == 2 ? 0.25f : 0.5f, 1e-3f) << s;
        proxy.unlock();
    }
    // The output meters: a 0.5 sine is -6 dB.
    EXPECT_NEAR(model.levelSource(0, 0)->level(0), -6.02f, 0.05f);
    EXPECT_NEAR(model.levelSource(1, 0)->level(2), -6.02f, 0.05f);

    p.plugin->stop_processing(p.plugin);
    p.plugin->deactivate(p.plugin);
}

namespace {

struct EditorListener : GenericPlugin::Listener {
    void pluginNotification(int32_t, int32_t) override {}
};

// One UI tick of an open editor: the model accepts at most one collection per 4 ms.
bool editorTick(GenericPlugin& model, EditorListener& editor) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return model.timerTick(&editor);
}

} // namespace

TEST(AnalysisCollection, TheEditorsAnalysisIsFedOnlyWhileAnEditorIsOpen) {
    Plugin p;
    ASSERT_NE(p.plugin, nullptr);
    ASSERT_TRUE(p.plugin->init(p.plugin));
    ASSERT_TRUE(p.plugin->activate(p.plugin, 48000.0, 1, 512));
    ASSERT_TRUE(p.plugin->start_processing(p.plugin));
    GenericPlugin& model = *p.adapter->model();
    auto blocks = [&](int s) { return model.audioSource(s)->blockTotal(); };

    // No editor yet: the taps are off, so what is processed now is never analysed.
    for (int i = 0; i < 4; ++i)
        p.process(512);
    EditorListener editor;
    model.setListener(&editor);
    auto analysis = std::make_unique<EditorAnalysis>(model);
    analysis->setResolution(1024);
    ASSERT_TRUE(editorTick(model, editor));
    for (int s = 0; s < EditorAnalysis::kSources; ++s)
        EXPECT_EQ(blocks(s), 0) << s;
    EXPECT_FALSE(analysis->audioArrived());
    EXPECT_EQ(analysis->audioBlockCount(), 0);

    // Open: every tick brings the blocks processed since the previous one, for all three sources.
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 4; ++i)
            p.process(512);
        const int64_t before = blocks(1);
        ASSERT_TRUE(editorTick(model, editor));
        for (int s = 0; s < EditorAnalysis::kSources; ++s)
            EXPECT_EQ(blocks(s), before + 2048 / model.audioSource(s)->samplesPerBlock()) << s;
        EXPECT_TRUE(analysis->audioArrived());
        EXPECT_EQ(analysis->audioBlockCount(), blocks(0) + blocks(1) + blocks(2));
        // The sine is sound (silence would not be); it is reported once.
        EXPECT_TRUE(analysis->soundArrived());
        EXPECT_FALSE(analysis->soundArrived());
    }
    // The pre spectrum shows the 1 kHz sine (amplitude 0.5) at its bin; the output meter reads -6 dB.
    SpectrumSource& pre = analysis->spectrum(0);
    pre.lock();
    ASSERT_EQ(pre.size(), 1024);
    int peak = 0;
    for (int k = 1; k <= pre.size() / 2; ++k)
        if (pre.data()[k] > pre.data()[peak]) peak = k;
    EXPECT_NEAR(analysis->analyzer().binFrequency(peak, 48000.0), 1000.0, 48000.0 / 1024);
    EXPECT_NEAR(pre.data()[peak], 0.5f, 0.1f); // between bins the window's main lobe loses a little
    pre.unlock();
    EXPECT_NEAR(analysis->outputLevel().level(0), -6.02f, 0.05f);

    // Closed: the taps stop at once, so a later editor's first collection finds nothing from meanwhile.
    analysis.reset();
    model.setListener(nullptr);
    const int64_t closedAt = blocks(0);
    for (int i = 0; i < 8; ++i)
        p.process(512);
    model.setListener(&editor);
    ASSERT_TRUE(editorTick(model, editor));
    EXPECT_EQ(blocks(0), closedAt);
    p.process(512);
    ASSERT_TRUE(editorTick(model, editor));
    EXPECT_GT(blocks(0), closedAt);
    model.setListener(nullptr);

    p.plugin->stop_processing(p.plugin);
    p.plugin->deactivate(p.plugin);
}
