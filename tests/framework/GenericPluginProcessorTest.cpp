/*
 * Tests GenericPluginProcessor through a small stereo TestProcessor. Each channel's graph delays
 * the input by the reported latency and scales it by a gain that a parameter listener sets. A
 * Runner feeds the processor block by block and keeps the left output and each block's silence
 * word, so tests can check bypass fades, sleep after the tail, deferred parameter messages,
 * side-chain inputs, MIDI timing and transport stamps against sample positions. Parameter changes
 * made with setPlain reach the graph only when process runs, and the last test makes them from a
 * second thread.
 */
#include "framework/GenericPluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "base/Check.h"
#include "framework/FloatPluginParameter.h"
#include "framework/IndexedPluginParameter.h"
#include "framework/ParameterCollection.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFade = 2400; // 50 ms at 48 kHz

// Multiplies its input by a gain that a parameter listener sets; counts how often it runs.
class GainFilter : public wave::Filter, public ValueAssignable<float> {
public:
    explicit GainFilter(wave::Environment* env) : wave::Filter(env) {}
    // Called by the gain parameter, as its listener, with the working value. The starting 0.5
    // matches the parameter's default, so output is correct before the first change.
    void assign(const float& v) override { gain = v; }
    float gain = 0.5f;
    int runs = 0;

protected:
    // Counting runs lets tests tell whether the graph ran at all while the processor was bypassed
    // or asleep.
    void produce(wave::BasicBlock<float>& out, int n) noexcept override {
        ++runs;
        const auto& in = pullInput(0);
        for (int i = 0; i < n; ++i)
            out[static_cast<size_t>(i)] = in[static_cast<size_t>(i)] * gain;
        out.setConstant(false);
    }
};

// Per channel: input -> delay of the latency -> gain. With a side-chain, channel output is the
// side-chain input instead.
class TestChannel : public GenericPluginProcessor::Channel {
public:
    // The delay equals the latency the processor reports, so the wet path lines up with it.
    // sideChainOut feeds the side-chain input into the delay instead of the main input.
    TestChannel(GenericPluginProcessor* p, int index, int latency, bool sideChainOut)
        : Channel(p, index), delay(&p->environment(), latency), gain(&p->environment()) {
        delay.setInput(sideChainOut ? static_cast<wave::Producer*>(&sideChainInput()) : &mainInput());
        gain.setInput(&delay);
        setOutput(&gain);
    }
    wave::DelayFilter delay;
    GainFilter gain;
};

class TestProcessor : public GenericPluginProcessor {
public:
    static GenericPluginInfo info(uint32_t flags) {
        GenericPluginInfo i;
        i.pluginType = kEqualizer;
        i.infoFlags = flags;
        i.signature = "MVe2";
        i.pluginName = "Test";
        return i;
    }

    // The collection is set first and bypass is created before gain, which gives bypass index 0
    // and gain index 1. The change-group test expects index 1 for gain.
    TestProcessor(int latency, int tail, uint32_t flags = 0, bool sideChainOut = false)
        : GenericPluginProcessor(info(flags), chl::Stereo), tail_(tail) {
        setParameterCollection(&collection);
        bypass = std::make_unique<IndexedPluginParameter<bool>>(this, "Bypass");
        bypass->define(0, 1, false);
        gainParam = std::make_unique<FloatPluginParameter>(this, "Gain");
        gainParam->define(0.0f, 1.0f, 0.5f);
        setBypassParameter(bypass.get());
        // Enabled before the channels are built, because each channel takes its side-chain input
        // in its constructor.
        if (flags & kFlagSideChain) setSideChainEnabled(true);
        for (int c = 0; c < layoutChannelCount(); ++c) {
            auto ch = std::make_unique<TestChannel>(this, c, latency, sideChainOut);
            // Every channel's filter listens to the one gain parameter, so a single change reaches
            // both channels.
            gainParam->addListener(&ch->gain);
            channels.push_back(ch.get());
            addChannel(std::move(ch));
        }
        setMaxLatency(latency);
        setLatency(latency);
        setSampleRate(kRate);
    }

    int tailLength() const noexcept override { return tail_; }
    // Records the sample position at which each message is handled and returns the message's
    // second byte. The MIDI test sees a single notice carrying 9, the value returned for the
    // block's last message.
    int handleMidiMessage(const TimedMidiMessage& m) noexcept override {
        midiAt.push_back(environment().total());
        return m.bytes[1];
    }

    ParameterCollection collection;
    std::unique_ptr<IndexedPluginParameter<bool>> bypass;
    std::unique_ptr<FloatPluginParameter> gainParam;
    std::vector<TestChannel*> channels;
    std::vector<int64_t> midiAt;

private:
    int tail_;
};

// Keeps notices and parameter-changed callbacks so tests can check what the processor reported to
// the host side.
class RecordingAdapter : public GenericPluginProcessor::ProcessorAdapter {
public:
    void programChange(int, int) override {}
    void processorNotice(int a, int) override { notices.push_back(a); }
    void processorChangedParameter(int index) override { changed.push_back(index); }
    std::vector<int> notices;
    std::vector<int> changed;
};

// Feeds the processor a stereo signal block by block and records left output and silence words.
struct Runner {
    explicit Runner(GenericPluginProcessor& p) : proc(p) {}

    // signal(k) gives input sample k (absolute); silent blocks set the input-silent bit.
    template <class F> void run(int samples, F signal, int block = 512) {
        // Left and right carry the same signal. The buffers are reused for every block of at most
        // block samples.
        std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
        std::vector<float> ol(static_cast<size_t>(block)), orr(static_cast<size_t>(block));
        while (samples > 0) {
            const int n = std::min(block, samples);
            bool silent = true;
            for (int i = 0; i < n; ++i) {
                l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = signal(position + i);
                // A block counts as silent only if every sample is exactly zero; only then does it
                // pass kInputSilent.
                silent = silent && l[static_cast<size_t>(i)] == 0.0f;
            }
            const float* in[] = {l.data(), r.data()};
            float* out[] = {ol.data(), orr.data()};
            uint32_t word = silent ? GenericPluginProcessor::kInputSilent : 0u;
            // process reads the word for input silence and writes flags such as kOutputSilent back
            // into it. The Runner keeps one word per block.
            proc.process(in, 2, out, 2, n, word);
            words.push_back(word);
            // Only the left output is kept, and only n samples, because the last block may be
            // shorter than block.
            output.insert(output.end(), ol.begin(), ol.begin() + n);
            position += n;
            samples -= n;
        }
    }
    void runConstant(int samples, float v, int block = 512) {
        run(
            samples, [v](int64_t) { return v; }, block);
    }
    bool lastBlockSilent() const { return (words.back() & GenericPluginProcessor::kOutputSilent) != 0; }

    GenericPluginProcessor& proc;
    std::vector<float> output;
    std::vector<uint32_t> words;
    int64_t position = 0;
};

TEST(GenericPluginProcessor, BypassFadesOverFiftyMillisecondsToTheDelayedDryPath) {
    TestProcessor p(1024, 8192);
    p.reset();
    Runner run(p);
    // The ramp repeats every 4096 samples and never reaches zero, so no block is taken as silent.
    auto ramp = [](int64_t k) { return static_cast<float>(k % 4096) * 0.001f + 0.5f; };
    run.run(4096, ramp);
    // Processed: the input delayed by the latency, times 0.5.
    EXPECT_FLOAT_EQ(run.output[3000], ramp(3000 - 1024) * 0.5f);

    // The output index start is the first sample after bypass is switched on, where the fade
    // begins.
    p.bypass->setPlain(1.0f, AbstractPluginParameter::kHostKnows);
    const size_t start = run.output.size();
    run.run(8192, ramp);
    const int64_t k0 = static_cast<int64_t>(start);
    auto dry = [&](int64_t k) { return ramp(k - 1024); };
    auto wet = [&](int64_t k) { return ramp(k - 1024) * 0.5f; };
    // Halfway through the fade the output is half processed, half dry.
    const int64_t mid = k0 + kFade / 2 - 1;
    EXPECT_NEAR(run.output[static_cast<size_t>(mid)], 0.5f * (dry(mid) + wet(mid)), 1e-3f);
    // After 50 ms it is exactly the dry signal, delayed by the latency.
    for (int64_t k = k0 + kFade; k < k0 + 8192; k += 97)
        EXPECT_FLOAT_EQ(run.output[static_cast<size_t>(k)], dry(k));
    EXPECT_TRUE(p.bypassProcessor().bypassed());
    EXPECT_EQ(p.bypassProcessor().mix(), 1.0f);
}

TEST(GenericPluginProcessor, UnbypassWaitsForTheLatencyThenFades) {
    TestProcessor p(1024, 8192);
    p.reset();
    Runner run(p);
    run.runConstant(2048, 1.0f);
    p.bypass->setPlain(1.0f, AbstractPluginParameter::kHostKnows);
    run.runConstant(4096, 1.0f);
    // After 4096 bypassed samples the 2400-sample fade is long over, so the graph should have
    // stopped running.
    const int runsBefore = p.channels[0]->gain.runs;
    run.runConstant(1024, 1.0f);
    EXPECT_EQ(p.channels[0]->gain.runs, runsBefore) << "fully bypassed: the graph does not run";

    p.bypass->setPlain(0.0f, AbstractPluginParameter::kHostKnows);
    const size_t start = run.output.size();
    // Runs 1024 latency + 2400 fade + 512 samples. With a constant input of 1, dry is 1 and wet is
    // 0.5, so mid-fade lies between 0.7 and 0.8 and the last sample is 0.5.
    run.runConstant(1024 + kFade + 512, 1.0f, 256);
    // For the latency the bypassed (dry) signal stays while the restarted graph fills up.
    for (size_t k = start; k < start + 1024; ++k)
        ASSERT_FLOAT_EQ(run.output[k], 1.0f) << k - start;
    EXPECT_LT(run.output[start + 1024 + kFade / 2], 0.8f);
    EXPECT_GT(run.output[start + 1024 + kFade / 2], 0.7f);
    EXPECT_FLOAT_EQ(run.output.back(), 0.5f);
    EXPECT_FALSE(p.bypassProcessor().waiting());
}

TEST(GenericPluginProcessor, ResetWhileBypassedKeepsTheMixWithoutRamp) {
    // With zero latency there is no waiting stage, so only the mix ramp is in play.
    TestProcessor p(0, 8192);
    p.reset();
    Runner run(p);
    run.runConstant(512, 1.0f);
    p.bypass->setPlain(1.0f, AbstractPluginParameter::kHostKnows);
    run.runConstant(256, 1.0f); // mid-fade
    EXPECT_TRUE(p.bypassProcessor().mixRamping());
    // A reset in the middle of a fade jumps the mix to its target of 1 instead of continuing the
    // ramp.
    p.reset();
    run.runConstant(256, 1.0f);
    EXPECT_FALSE(p.bypassProcessor().mixRamping());
    EXPECT_EQ(p.bypassProcessor().mix(), 1.0f);
    // Index 768 is the first sample after the reset, 512 + 256.
    EXPECT_FLOAT_EQ(run.output[512 + 256], 1.0f) << "the first sample after the reset is fully dry";
}

TEST(GenericPluginProcessor, SleepsAfterTailPlusLatencyAndWakesInTheSameBlock) {
    constexpr int kLatency = 100, kTail = 8192;
    TestProcessor p(kLatency, kTail);
    p.reset();
    Runner run(p);
    run.runConstant(1024, 1.0f);
    EXPECT_FALSE(run.lastBlockSilent());
    // Silence: the graph keeps running for tail + latency samples, reporting non-silent output.
    run.runConstant(kTail + kLatency - 128, 0.0f, 128);
    EXPECT_FALSE(run.lastBlockSilent());
    EXPECT_GT(p.bypassProcessor().tailCountdown(), 0);
    // The block that completes tail plus latency puts the processor to sleep, which is recorded as
    // kAsleep.
    run.runConstant(128, 0.0f, 128);
    EXPECT_EQ(p.bypassProcessor().tailCountdown(), GenericPluginProcessor::BypassProcessor::kAsleep);
    // Silent output is first reported in the block after the processor falls asleep.
    run.runConstant(128, 0.0f, 128);
    EXPECT_TRUE(run.lastBlockSilent());
    const int runs = p.channels[0]->gain.runs;
    run.runConstant(4096, 0.0f);
    EXPECT_EQ(p.channels[0]->gain.runs, runs) << "asleep: the graph does not run";
    EXPECT_TRUE(run.lastBlockSilent());

    // A block whose second half is non-silent wakes the graph within that block.
    run.run(512, [&](int64_t k) { return (k - run.position) >= 256 ? 1.0f : 0.0f; });
    EXPECT_GT(p.channels[0]->gain.runs, runs);
    EXPECT_FALSE(run.lastBlockSilent());
    // Waking clears the countdown back to kCountdownUnset until silence starts again.
    EXPECT_EQ(p.bypassProcessor().tailCountdown(), GenericPluginProcessor::BypassProcessor::kCountdownUnset);
}

TEST(GenericPluginProcessor, MessagesWaitForTheChangeGroupToClose) {
    TestProcessor p(0, 8192);
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    p.reset();
    Runner run(p);
    run.runConstant(256, 1.0f);
    EXPECT_FLOAT_EQ(run.output.back(), 0.5f);
    // Changes made between beginChangeGroup and endChangeGroup are held back and do not reach the
    // graph.
    p.beginChangeGroup();
    p.gainParam->setPlain(0.25f, AbstractPluginParameter::kHostKnows);
    run.runConstant(256, 1.0f);
    EXPECT_FLOAT_EQ(run.output.back(), 0.5f) << "held while the group is open";
    p.endChangeGroup();
    run.runConstant(256, 1.0f);
    // output[512] is the first sample of the third 256-sample block, the first block after the
    // group closed.
    EXPECT_FLOAT_EQ(run.output[512], 0.25f) << "applied before the first sample of the next block";
    EXPECT_TRUE(adapter.changed.empty()) << "flag bit 0: the host already knows";
    // With flags 0 the processor tells the adapter, using gain's index 1.
    p.gainParam->setPlain(0.75f, 0);
    EXPECT_EQ(adapter.changed, std::vector<int>{1});
    p.endChangeGroup(); // unpaired: must not block later messages
    run.runConstant(256, 1.0f);
    EXPECT_FLOAT_EQ(run.output.back(), 0.75f);
}

TEST(GenericPluginProcessor, LostMessagesResynchroniseEveryParameter) {
    TestProcessor p(0, 8192);
    p.reset();
    // 9000 changes with flag 1 before any block is processed. Even if messages are lost, the
    // filter must end on the parameter's current value.
    for (int i = 0; i < 9000; ++i)
        p.gainParam->setPlain(static_cast<float>(i % 1000) / 1000.0f + 0.0001f, 1);
    Runner run(p);
    run.runConstant(64, 1.0f);
    EXPECT_FLOAT_EQ(p.channels[0]->gain.gain, p.gainParam->currentPlain());
}

TEST(GenericPluginProcessor, SideChainReadsSilenceUnlessConnected) {
    // Side chain enabled, with the channels reading the side-chain input. Once all four inputs are
    // connected, the output is 0.25 * 0.5 = 0.125.
    TestProcessor p(0, 8192, GenericPluginInfo::kFlagSideChain, true);
    p.reset();
    std::vector<float> main(64, 1.0f), side(64, 0.25f), out0(64), out1(64);
    float* out[] = {out0.data(), out1.data()};
    uint32_t word = 0;
    const float* onlyMain[] = {main.data(), main.data()};
    // Only two input pointers are passed, so the side-chain input reads as zeros.
    p.process(onlyMain, 2, out, 2, 64, word);
    EXPECT_EQ(out0[10], 0.0f) << "no side-chain pointers: silence";
    const float* all[] = {main.data(), main.data(), side.data(), side.data()};
    p.setAllInputsConnected(false);
    p.process(all, 4, out, 2, 64, word);
    EXPECT_EQ(out1[10], 0.0f) << "not every input connected: silence";
    p.setAllInputsConnected(true);
    p.process(all, 4, out, 2, 64, word);
    EXPECT_FLOAT_EQ(out1[10], 0.125f);
}

TEST(GenericPluginProcessor, MidiSplitsTheBlockAndSendsANotice) {
    TestProcessor p(0, 8192);
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    p.reset();
    const int64_t start = p.environment().total();
    // Messages at 100 and 300 fall inside the 512-sample block and split it at those offsets. The
    // message at 900 is past the block and is handled at offset 512.
    ASSERT_TRUE(p.midiInputQueue().push({100, {0xB0, 7, 64}}));
    ASSERT_TRUE(p.midiInputQueue().push({300, {0xB0, 8, 65}}));
    ASSERT_TRUE(p.midiInputQueue().push({900, {0xB0, 9, 66}})); // past the block: handled at its end
    Runner run(p);
    run.runConstant(512, 1.0f);
    ASSERT_EQ(p.midiAt.size(), 3u);
    EXPECT_EQ(p.midiAt[0] - start, 100);
    EXPECT_EQ(p.midiAt[1] - start, 300);
    EXPECT_EQ(p.midiAt[2] - start, 512);
    EXPECT_EQ(adapter.notices, std::vector<int>{9});
    run.runConstant(512, 1.0f);
    EXPECT_EQ(adapter.notices.size(), 1u) << "no MIDI, no notice";
}

TEST(GenericPluginProcessor, TransportTempoBeatsAndStamps) {
    TestProcessor p(0, 8192);
    p.reset();
    // A tempo of 0 falls back to 120 BPM, and a stopped transport leaves slot 0 unstamped (-1).
    p.setTransport(0.0f, 0.0, 0, false);
    EXPECT_EQ(p.tempo(), 120.0f);
    EXPECT_EQ(p.transportStamp(0), -1);
    Runner run(p);
    run.runConstant(24000, 0.0f, 480); // half a second stopped: the own beat clock moves on
    // At 120 BPM half a second is one beat, hence a beat position of 1.0.
    p.setTransport(120.0f, 0.0, 0, false);
    EXPECT_NEAR(p.beatPosition(), 1.0f, 1e-4f);
    p.setTransport(90.0f, 4.0, 0, true);
    const uint32_t count = GenericPluginProcessor::processCallCount();
    EXPECT_EQ(p.beatPosition(), 4.0f);
    // The stamp holds processCallCount in its upper 32 bits; the lower 32 bits read as int32 give
    // -2 here.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(p.transportStamp(0)) >> 32), count);
    EXPECT_EQ(static_cast<int32_t>(p.transportStamp(0) & 0xFFFFFFFF), -2);
    // Slot 1 is stamped only once a later call moves the position from 4.0 to 4.1. Stopping the
    // transport clears slot 0 again.
    EXPECT_EQ(p.transportStamp(1), -1);
    p.setTransport(90.0f, 4.1, 0, true);
    EXPECT_NE(p.transportStamp(1), -1);
    p.setTransport(90.0f, 4.1, 0, false);
    EXPECT_EQ(p.transportStamp(0), -1);
}

// The main thread changes parameters (as the adapter does under its lock) while the audio thread
// processes; every change arrives and the last one wins.
TEST(GenericPluginProcessorConcurrency, ParameterChangesDuringProcessing) {
    TestProcessor p(64, 8192);
    p.reset();
    std::atomic<bool> done{false};
    // The audio thread sets the transport and processes 128-sample blocks until done. One further
    // process after the loop applies any changes still queued.
    std::thread audio([&] {
        vireo::AudioThreadScope scope;
        std::vector<float> in(128, 1.0f), out0(128), out1(128);
        const float* ins[] = {in.data(), in.data()};
        float* outs[] = {out0.data(), out1.data()};
        while (!done.load()) {
            uint32_t word = 0;
            p.setTransport(120.0f, 0.0, 0, true);
            p.process(ins, 2, outs, 2, 128, word);
        }
        uint32_t word = 0;
        p.process(ins, 2, outs, 2, 128, word);
    });
    // 2000 grouped changes ending at 2000/2000 = 1.0, with a second reset requested every 500
    // changes. Both channels must end at 1.0.
    for (int i = 1; i <= 2000; ++i) {
        p.beginChangeGroup();
        p.gainParam->setPlain(static_cast<float>(i) / 2000.0f, 1);
        p.endChangeGroup();
        if (i % 500 == 0) p.requestSecondReset();
    }
    done.store(true);
    audio.join();
    EXPECT_FLOAT_EQ(p.channels[0]->gain.gain, 1.0f);
    EXPECT_FLOAT_EQ(p.channels[1]->gain.gain, 1.0f);
}

} // namespace
