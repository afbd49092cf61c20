// The analysis exchange end to end inside one instance: a processor with the analysis taps installed,
// a model with its source records, and the exchange between them.

#include "framework/AnalysisExchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/AnalysisTaps.h"
#include "analysis/RealTimeFrequencyAnalyzer.h"
#include "framework/FloatPluginParameter.h"
#include "framework/GenericPlugin.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/ParameterCollection.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "tests/support/RealtimeGuard.h"

namespace {

// Fills the description shared by both ends: the model passes itself to describe(), and the rig
// then hands the same model to the processor as its info, so both sides see the same type,
// side-chain flag, signature and name.
void describe(GenericPluginInfo& info) {
    info.pluginType = GenericPluginInfo::kEqualizer;
    info.infoFlags = GenericPluginInfo::kFlagSideChain;
    info.signature = "MVe2";
    info.pluginName = "Vireo";
}

class ExchangeModel : public GenericPlugin {
public:
    // The source counts come from AnalysisTaps' own constants, so the model has a record for every
    // audio source and every per-channel level source the taps produce. They are set before
    // initializeInstance().
    ExchangeModel() {
        describe(*this);
        setSourceCounts(AnalysisTaps::kAudioSources, AnalysisTaps::kLevelSourcesPerChannel, 0, 0);
        initializeInstance();
    }
    // Pairs the initializeInstance() call made in the constructor.
    ~ExchangeModel() override { shutdownInstance(); }
};

// A pass-through stereo processor with three show switches (parameters 0, 1, 2) and the taps.
class ExchangeProcessor : public GenericPluginProcessor {
public:
    // Builds the processor in four steps: it registers the parameter collection, makes the three
    // show switches (range 0..1, starting at 1), makes the channels, and installs the taps last
    // with the switches it reads.
    explicit ExchangeProcessor(const GenericPluginInfo& info) : GenericPluginProcessor(info, kStereoLayout) {
        setParameterCollection(&collection_);
        for (int i = 0; i < 3; ++i) {
            switches_.push_back(std::make_unique<FloatPluginParameter>(this, "Show " + std::to_string(i)));
            switches_.back()->define(0.0f, 1.0f, 1.0f);
        }
        // With the side-chain on, process() takes four inputs: two main channels, then two
        // side-chain channels.
        setSideChainEnabled(true);
        for (int c = 0; c < layoutChannelCount(); ++c) {
            auto ch = std::make_unique<Channel>(this, c);
            // Each channel's output is its own main input, so the audio passes through unchanged
            // while the taps observe it.
            ch->setOutput(&ch->mainInput());
            addChannel(std::move(ch));
        }
        // The pointer is kept so that the show-switch test can check whether the analysis buffer
        // is running.
        taps = &AnalysisTaps::install(*this, {switches_[0].get(), switches_[1].get(), switches_[2].get()});
    }
    // The taps are detached before the switch parameters they were installed with are destroyed.
    ~ExchangeProcessor() override {
        setTaps(nullptr);
        switches_.clear();
    }
    // No bounds check: i must be 0, 1 or 2.
    FloatPluginParameter& show(int i) { return *switches_[size_t(i)]; }
    AnalysisTaps* taps = nullptr;

private:
    ParameterCollection collection_;
    std::vector<std::unique_ptr<FloatPluginParameter>> switches_;
};

struct ExchangeRig {
    // `processor(model)` works because `model` is declared before `processor`, and members are
    // built in declaration order. Both ends get 48 kHz. The buffers hold 4096 samples, so
    // process(n) needs n ≤ 4096.
    ExchangeRig() : processor(model) {
        model.setSampleRate(48000.0f);
        processor.setSampleRate(48000.0f);
        processor.reset();
        for (auto& c : io)
            c.assign(4096, 0.0f);
        for (auto& c : out)
            c.assign(4096, 0.0f);
    }
    // n samples: left = t/1e4, right = -t/1e4, side-chain = 0.5 on both (t counts from the start).
    void process(int n) {
        // The ramp continues across calls because it counts from `time`, not from i. For example,
        // a second call of 1000 samples after 512 writes t = 512..1511.
        for (int i = 0; i < n; ++i) {
            io[0][size_t(i)] = float(time + i) * 1e-4f;
            io[1][size_t(i)] = -float(time + i) * 1e-4f;
            io[2][size_t(i)] = io[3][size_t(i)] = 0.5f;
        }
        const float* in[4] = {io[0].data(), io[1].data(), io[2].data(), io[3].data()};
        float* o[2] = {out[0].data(), out[1].data()};
        uint32_t silence = 0;
        // The last argument receives silence flags; it starts at 0 and nothing reads it
        // afterwards.
        processor.process(in, 4, o, 2, n, silence);
        time += n;
    }

    ExchangeModel model;
    ExchangeProcessor processor;
    AnalysisExchange exchange;
    std::vector<float> io[4], out[2];
    int64_t time = 0;
};

} // namespace

TEST(AnalysisExchange, CarriesAudioBlocksLevelsAndTransportToTheModel) {
    ExchangeRig rig;
    // The transport is set before any audio, so the first exchange already carries the tempo of
    // 140.
    rig.processor.setTransport(140.0f, 3.0, 0, false);
    rig.process(512);
    // Nobody collected yet: the analyser buffer stays off; the meters run regardless.
    ASSERT_TRUE(rig.exchange.run(rig.model, rig.processor));
    // The first run is the first collection, so the analyser buffer had not started during the
    // first 512 samples. The meter ran anyway: its left peak is the last sample, 511 × 1e-4, which
    // is about -25.8 dB.
    EXPECT_EQ(rig.model.audioSource(0)->blockTotal(), 0);
    EXPECT_NEAR(rig.model.levelSource(0, 0)->level(0), 20.0f * std::log10(511e-4f), 1e-3f);
    EXPECT_FLOAT_EQ(rig.model.processorTempo(), 140.0f);

    // There are 1000 samples now, with the buffer running: three whole 256-sample blocks (768).
    // The remaining 232 samples are not yet a block.
    rig.process(1000);
    ASSERT_TRUE(rig.exchange.run(rig.model, rig.processor));
    // Sources 0 and 1 receive the two main channels in the same way; source 2 receives the
    // side-chain.
    for (int s = 0; s < 3; ++s) {
        AudioSourceProxy& proxy = *rig.model.audioSource(s);
        proxy.lock();
        ASSERT_EQ(proxy.blocksTaken(), 3) << s;
        EXPECT_EQ(proxy.channelCount(), 2);
        EXPECT_EQ(proxy.samplesPerBlock(), 256);
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 2; ++c) {
                const float* x = proxy.samples(b, c);
                // Block b starts at the start of this call, t = 512 + b·256, so its sample 100 is
                // t = 612 + b·256 scaled by 1e-4. The right channel is negated, and the side-chain
                // is a constant 0.5.
                const float expected =
                    s == 2 ? 0.5f : (c == 0 ? 1.0f : -1.0f) * float(512 + b * 256 + 100) * 1e-4f;
                EXPECT_FLOAT_EQ(x[100], expected) << "source " << s << " block " << b << " channel " << c;
            }
        proxy.unlock();
        // After unlock() the taken blocks are gone, and blocksTaken() reads 0.
        EXPECT_EQ(proxy.blocksTaken(), 0);
    }
    EXPECT_EQ(rig.model.levelSource(2, 0), nullptr); // stereo: no third channel
    // The editor-side interface returns the same records the model holds. The flat level index 1
    // is channel 1's first level source. Index 3 for audio and index 16 for levels are past the
    // end, so both return null.
    IGenericPlugin& editorView = rig.model;
    EXPECT_EQ(editorView.audioSourceRecord(1), rig.model.audioSource(1));
    EXPECT_EQ(editorView.audioSourceRecord(3), nullptr);
    EXPECT_EQ(editorView.channelLevelSource(1, 0), rig.model.levelSource(1, 0));
    EXPECT_EQ(editorView.levelSourceRecord(1), rig.model.levelSource(1, 0));
    EXPECT_EQ(editorView.levelSourceRecord(16), nullptr);
    // Level 2 keeps the maximum over both calls. The right channel's largest magnitude is at t =
    // 1511, that is 0.1511, about -16.4 dB.
    EXPECT_NEAR(rig.model.levelSource(1, 0)->level(2), 20.0f * std::log10(1511e-4f), 1e-3f);
}

TEST(AnalysisExchange, ResetRequestsReachTheProcessorsMeter) {
    ExchangeRig rig;
    rig.process(1024);
    rig.exchange.run(rig.model, rig.processor);
    LevelSourceProxy& left = *rig.model.levelSource(0, 0);
    LevelSourceProxy& right = *rig.model.levelSource(1, 0);
    // After 1024 samples the left peak is 1023e-4, about -19.8 dB, which is why it exceeds -20.
    const float peak = left.level(2);
    EXPECT_GT(peak, -20.0f);
    // The reset is only requested on the model's proxy. The next run carries it to the processor's
    // meter and brings back values without it.
    left.firstReset();
    rig.exchange.run(rig.model, rig.processor);
    EXPECT_EQ(left.pendingResetRequests(), 0);
    // No audio has been processed since the reset, so value 2 rests at the -180 dB floor. The
    // right channel was not asked to reset and keeps its peak.
    EXPECT_EQ(left.level(2), -180.0f);
    EXPECT_EQ(right.level(2), peak);
}

TEST(AnalysisExchange, ShowSwitchesStopAndRestartTheAnalyserTaps) {
    ExchangeRig rig;
    // This first run counts as a collection, so without the switches the buffer would be running.
    rig.exchange.run(rig.model, rig.processor); // the editor is there
    // With all three switches at 0, the processing that follows stops the analysis buffer.
    for (int i = 0; i < 3; ++i)
        rig.processor.show(i).setPlain(0.0f, AbstractPluginParameter::kHostKnows);
    rig.process(1024);
    EXPECT_FALSE(rig.processor.taps->buffer().running());
    rig.exchange.run(rig.model, rig.processor);
    EXPECT_EQ(rig.model.audioSource(1)->blockTotal(), 0);
    // Turning only switch 2 back on is enough for the buffer to run again. Source 1 then receives
    // all four blocks of the 1024 samples, even though its own switch stays off.
    rig.processor.show(2).setPlain(1.0f, AbstractPluginParameter::kHostKnows);
    rig.process(1024);
    rig.exchange.run(rig.model, rig.processor);
    EXPECT_EQ(rig.model.audioSource(1)->blockTotal(), 4);
}

TEST(AnalysisExchange, TheEditorsAnalyserReadsTheModelsRecords) {
    ExchangeRig rig;
    analysis_test::ManualClock clock;
    RealTimeFrequencyAnalyzer analyzer(1024, 8192, clock.timer());
    for (int s = 0; s < 3; ++s)
        analyzer.output(s).setSource(rig.model.audioSource(s));
    // The requested size must be set before the analyser reads; 1024 is the smallest size passed
    // to the constructor.
    analyzer.requestedSize.assign(1024);
    rig.exchange.run(rig.model, rig.processor);
    for (int k = 0; k < 8; ++k) {
        rig.process(512);
        rig.exchange.run(rig.model, rig.processor);
        // Locking and unlocking each round lets the analyser take the blocks that have arrived
        // since the last round.
        analyzer.output(2).lock();
        analyzer.output(2).unlock();
    }
    // 16 matches the audio fed: eight rounds of 512 samples are 4096 samples, or sixteen
    // 256-sample blocks.
    EXPECT_EQ(analyzer.output(2).frameCounter(), 16);
    analyzer.output(2).lock();
    // The side-chain's DC of 0.5: bin 0 is |re| x 2/Σw like every bin, so a constant reads twice its value.
    EXPECT_NEAR(analyzer.output(2).data()[0], 1.0f, 1e-3f);
    analyzer.output(2).unlock();
}

TEST(AnalysisExchange, ProcessingWithTheTapsNeitherAllocatesNorLocks) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "no interposers in sanitizer builds";
    ExchangeRig rig;
    rig.exchange.run(rig.model, rig.processor);
    rig.process(512);
    // The change is made before the guard is armed, but it is applied inside the guarded process()
    // calls, so the stop it causes is checked too.
    rig.processor.show(0).setPlain(0.0f, AbstractPluginParameter::kHostKnows); // applied inside process
    RealtimeGuard guard;
    for (int i = 0; i < 40; ++i)
        rig.process(1000);
    guard.disarm();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.locks(), 0u);
}

// The stream layout matches the overrun test: channel count, block count, block length, then the
// samples. Every case must be refused without any block being stored.
TEST(AnalysisExchange, MalformedResultsStopTheReadingSafely) {
    ExchangeModel model;
    model.setSampleRate(48000.0f);
    struct Case {
        const char* name;
        std::vector<int32_t> words;
    };
    // The last case declares one block of 256 samples but carries only two words of it.
    const Case cases[] = {
        {"empty", {}},
        {"too many channels", {1000, 1, 256}},
        {"negative block count", {2, -1, 256}},
        {"more blocks than bytes", {2, 1000000, 256}},
        {"huge block length", {1, 1, 1 << 30}},
        {"cut inside a block", {1, 1, 256, 0, 0}},
    };
    for (const auto& c : cases) {
        AnalysisExchange::MemoryStream stream;
        for (int32_t w : c.words)
            stream.writeInt32(w);
        EXPECT_FALSE(model.readAnalysisResults(stream)) << c.name;
        EXPECT_EQ(model.audioSource(0)->blockTotal(), 0) << c.name;
    }
}

// The ring keeps the newest blocks, while blockTotal() counts every block ever received.
TEST(AudioSourceProxy, AnOverrunKeepsTheNewestRingFull) {
    AudioSourceProxy proxy;
    proxy.setFormat(1, 256, 4096.0f); // a quarter second is 1024 samples: 4 blocks
    ASSERT_EQ(proxy.blocks(), 4);
    AnalysisExchange::MemoryStream stream;
    stream.writeInt32(1);
    // Six blocks are sent into a ring of four; block b is filled with the value b.
    stream.writeInt32(6);
    stream.writeInt32(256);
    for (int b = 0; b < 6; ++b)
        for (int i = 0; i < 256; ++i)
            stream.writeFloat(float(b));
    ASSERT_TRUE(proxy.receive(stream, 4096.0f));
    EXPECT_EQ(proxy.blockTotal(), 6);
    proxy.lock();
    // The two oldest blocks (values 0 and 1) were overwritten, leaving blocks 2..5 in order.
    ASSERT_EQ(proxy.blocksTaken(), 4);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(proxy.samples(b, 0)[0], float(b + 2));
    proxy.unlock();
    // A reader that has seen 3 blocks is behind by blocks 3, 4 and 5. `first` is set to the ring
    // position of block 3, and `seen` moves up to the total of 6, so an immediate second call
    // finds nothing new.
    int64_t seen = 3;
    int32_t first = -1;
    EXPECT_EQ(proxy.newBlocksSince(seen, first), 3);
    EXPECT_EQ(proxy.ringBlock(first, 0)[0], 3.0f);
    EXPECT_EQ(seen, 6);
    EXPECT_EQ(proxy.newBlocksSince(seen, first), 0);
}
