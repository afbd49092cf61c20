/*
 * Drives ClapHostSession against a fixture plug-in. The tests cover loading and queries, parameter
 * lookup and text conversion, load failures, offline processing with events split across blocks,
 * chunked state streams, host callbacks, restart on latency change, side-chain wiring and thread
 * checks. The fixture's probe extension reports what the plug-in itself saw: the block and offset
 * of each received event, the input port layout, constant masks and thread errors. Each fixture
 * test gets a freshly loaded session from SetUp. Tests that compare or restore load a second
 * session, so no plug-in state is shared between the two sides.
 */
#include "tools/host/ClapHostSession.h"
#include "tests/tools/fixture/FixtureProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// Path of the fixture plug-in, supplied by the build.
const std::string kFixture = VIREO_FIXTURE_PLUGIN;

class ClapHostSessionTest : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test when the fixture fails to load, and reports the session's
    // error.
    void SetUp() override { ASSERT_TRUE(session.load(kFixture)) << session.lastError(); }

    // Dereferences the extension pointer without checking it, so every caller depends on the
    // fixture exposing FIXTURE_PROBE_EXT.
    const fixture_probe_t& probe() const {
        return *static_cast<const fixture_probe_t*>(session.extension(FIXTURE_PROBE_EXT));
    }
    // Copies the event records the fixture logged, in the probe's order.
    std::vector<fixture_record_t> records() const {
        std::vector<fixture_record_t> out;
        for (uint32_t i = 0; i < probe().record_count(session.plugin()); ++i)
            out.push_back(*probe().record(session.plugin(), i));
        return out;
    }

    ClapHostSession session;
};

// A DC buffer at 48 kHz, so the expected output follows from gain and latency alone.
AudioBuffer constant(uint32_t channels, size_t frames, float value) {
    AudioBuffer b(channels, frames, 48000.0);
    for (auto& c : b.channels)
        std::fill(c.begin(), c.end(), value);
    return b;
}

// Decibels to linear gain: -6 dB gives about 0.501 and -20 dB gives 0.1.
double gainOf(double db) {
    return std::pow(10.0, db / 20.0);
}

} // namespace

// Checks the fixture's declared layout: a stereo main input plus a side-chain, one output, two
// port configurations with Mono first, a MIDI-dialect note input, latency 4 and no tail.
TEST_F(ClapHostSessionTest, LoadsLikeAHostAndAnswersQueries) {
    ASSERT_NE(session.descriptor(), nullptr);
    EXPECT_STREQ(session.descriptor()->id, FIXTURE_PLUGIN_ID);

    const auto ins = session.audioPorts(true);
    ASSERT_EQ(ins.size(), 2u);
    EXPECT_TRUE(ins[0].isMain());
    EXPECT_EQ(ins[0].channelCount, 2u);
    EXPECT_EQ(ins[1].name, "Sidechain In");
    EXPECT_EQ(session.audioPorts(false).size(), 1u);
    ASSERT_EQ(session.portConfigs().size(), 2u);
    EXPECT_EQ(session.portConfigs()[0].name, "Mono");
    ASSERT_EQ(session.notePorts(true).size(), 1u);
    EXPECT_EQ(session.notePorts(true)[0].preferredDialect, uint32_t(CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ(session.latency(), 4u);
    EXPECT_EQ(session.tail(), 0u);

    // The plug-in asked for the host extensions in init and got them.
    const auto asked = session.requestedHostExtensions();
    for (const char* id : {CLAP_EXT_PARAMS, CLAP_EXT_THREAD_CHECK, CLAP_EXT_STATE, CLAP_EXT_LATENCY})
        EXPECT_NE(std::find(asked.begin(), asked.end(), id), asked.end()) << id;
}

TEST_F(ClapHostSessionTest, ParametersListAndConvertText) {
    const auto params = session.params();
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].id, FIXTURE_PARAM_GAIN);
    EXPECT_EQ(params[1].id, FIXTURE_PARAM_SIDECHAIN);
    EXPECT_EQ(params[1].module, "Main");

    // Lookup accepts a bare name or a module/name path and ignores case, as "gain" shows.
    EXPECT_EQ(session.findParam("Gain")->id, FIXTURE_PARAM_GAIN);
    EXPECT_EQ(session.findParam("Main/Sidechain")->id, FIXTURE_PARAM_SIDECHAIN);
    EXPECT_EQ(session.findParam("gain")->id, FIXTURE_PARAM_GAIN);
    EXPECT_FALSE(session.findParam("Volume"));

    EXPECT_EQ(session.valueToText(FIXTURE_PARAM_GAIN, -6.0), "-6.00 dB");
    // The text parser refuses non-numeric text and values outside the range, and an unknown id
    // gets no text.
    EXPECT_EQ(session.textToValue(FIXTURE_PARAM_GAIN, "-6.00 dB"), -6.0);
    EXPECT_EQ(session.textToValue(FIXTURE_PARAM_SIDECHAIN, "On"), 1.0);
    EXPECT_FALSE(session.textToValue(FIXTURE_PARAM_GAIN, "loud"));
    EXPECT_FALSE(session.textToValue(FIXTURE_PARAM_GAIN, "40 dB")); // outside the range
    EXPECT_FALSE(session.valueToText(99, 0.0));
}

// Each failure must set lastError, leave the session unloaded and refuse activation. The three
// failures are a missing file, a library without clap_entry, and an unknown plug-in id inside the
// fixture.
TEST(ClapHostSessionLoad, FailuresAreReportedAndLeaveNothingLoaded) {
    struct Case {
        std::string path, pluginId, expect;
    } cases[] = {
        {"/nonexistent/dir/missing.clap", "", "not found"},
        {VIREO_NOENTRY_PLUGIN, "", "no clap_entry"},
        {kFixture, "com.example.other", "not found"},
    };
    for (const auto& c : cases) {
        ClapHostSession s;
        EXPECT_FALSE(s.load(c.path, c.pluginId)) << c.path;
        EXPECT_NE(s.lastError().find(c.expect), std::string::npos) << s.lastError();
        EXPECT_FALSE(s.isLoaded());
        EXPECT_FALSE(s.activate(48000.0, 256));
    }
}

TEST_F(ClapHostSessionTest, EventsArriveAtTheirOffsetsAndOutputEventsComeBack) {
    // Gain steps at absolute frames 300 and 700 of a DC input, blocks of 256: offsets 44 and 188.
    const AudioBuffer in = constant(2, 1024, 1.0f);
    // The events are listed out of time order. The records below show that they reached the
    // plug-in sorted, with the frame-300 change first.
    std::vector<ClapEvent> events = {ClapEvent::paramValue(700, FIXTURE_PARAM_GAIN, -20.0),
                                     ClapEvent::paramValue(300, FIXTURE_PARAM_GAIN, -6.0)};
    // 1024 frames in 256-frame blocks make exactly four blocks.
    const ProcessResult r = session.process(in, nullptr, events, BlockPlan{256});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.blocks.size(), 4u);

    const auto rec = records();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].block, 1u);
    // 300 - 256 = 44 in block 1, and 700 - 512 = 188 in block 2.
    EXPECT_EQ(rec[0].time, 44u);
    EXPECT_EQ(rec[1].block, 2u);
    EXPECT_EQ(rec[1].time, 188u);

    // The signal arrives 4 samples late; the gain changes exactly at the event frames.
    for (uint32_t c = 0; c < 2; ++c) {
        // Frames 0 to 3 are the plug-in's 4-sample delay and are still silent. The DC input
        // appears at frame 4.
        EXPECT_EQ(r.output.channels[c][3], 0.0f);
        EXPECT_FLOAT_EQ(r.output.channels[c][4], 1.0f);
        EXPECT_FLOAT_EQ(r.output.channels[c][299], 1.0f);
        EXPECT_NEAR(r.output.channels[c][300], gainOf(-6.0), 1e-6);
        EXPECT_NEAR(r.output.channels[c][699], gainOf(-6.0), 1e-6);
        EXPECT_NEAR(r.output.channels[c][700], gainOf(-20.0), 1e-6);
    }

    // The echoes come back with their block and offset.
    ASSERT_EQ(r.outputEvents.size(), 2u);
    EXPECT_EQ(r.blocks[1].outputEventCount, 1u);
    // firstOutputEvent indexes into the flat outputEvents list, so a block's echoes are found
    // without scanning.
    const ClapEvent& echo = r.outputEvents[r.blocks[1].firstOutputEvent];
    ASSERT_TRUE(echo.isCore(CLAP_EVENT_PARAM_VALUE));
    EXPECT_EQ(echo.time(), 44u);
    EXPECT_EQ(echo.as<clap_event_param_value_t>().value, -6.0);
    // Timing is only checked for being positive and ordered, since the absolute values depend on
    // the machine.
    EXPECT_GT(r.meanBlockNanoseconds(), 0.0);
    EXPECT_GE(r.worstBlockNanoseconds(), r.meanBlockNanoseconds());
}

// Sample-exact parameter events should make the block layout irrelevant, so the output must match
// bit for bit.
TEST_F(ClapHostSessionTest, RandomBlockSizesRenderTheSameAsFixedOnes) {
    const AudioBuffer in = signals::noise(2, 5000, 48000.0, -6.0, 7);
    const std::vector<ClapEvent> events = {ClapEvent::paramValue(1234, FIXTURE_PARAM_GAIN, -3.0)};
    const ProcessResult fixed = session.process(in, nullptr, events, BlockPlan{256});
    ASSERT_TRUE(fixed.ok) << fixed.error;

    // A separate session makes the varied run start from the same fresh plug-in state as the fixed
    // one.
    ClapHostSession other;
    ASSERT_TRUE(other.load(kFixture));
    BlockPlan random{300, 1, 42};
    const ProcessResult varied = other.process(in, nullptr, events, random);
    ASSERT_TRUE(varied.ok) << varied.error;
    // These two checks confirm that the plan really produced more and smaller blocks; otherwise
    // the equality below would prove nothing.
    EXPECT_GT(varied.blocks.size(), fixed.blocks.size());
    uint32_t smallest = UINT32_MAX;
    for (const auto& b : varied.blocks)
        smallest = std::min(smallest, b.frames);
    EXPECT_LT(smallest, 100u);
    EXPECT_EQ(varied.output.channels, fixed.output.channels);
}

TEST_F(ClapHostSessionTest, StateRoundTripsThroughSmallChunks) {
    const ClapEvent set[] = {ClapEvent::paramValue(0, FIXTURE_PARAM_GAIN, -12.5),
                             ClapEvent::paramValue(0, FIXTURE_PARAM_SIDECHAIN, 1.0)};
    // flush applies the values outside processing, so they are in place before saving.
    session.flush(set);

    // The pairs give the save and load sides different chunk sizes, so the plug-in must handle
    // partial reads and writes in both directions.
    for (auto [saveChunk, loadChunk] : {std::pair<size_t, size_t>{1, 7}, {7, 1}, {0, 0}}) {
        const auto bytes = session.saveState(saveChunk);
        ASSERT_TRUE(bytes) << session.lastError();
        EXPECT_EQ(bytes->size(), 20u);

        ClapHostSession restored;
        ASSERT_TRUE(restored.load(kFixture));
        ASSERT_TRUE(restored.loadState(*bytes, loadChunk)) << restored.lastError();
        EXPECT_EQ(restored.paramValue(FIXTURE_PARAM_GAIN), -12.5);
        EXPECT_EQ(restored.paramValue(FIXTURE_PARAM_SIDECHAIN), 1.0);
    }

    // Failing and short streams are refused and change nothing.
    const auto bytes = *session.saveState();
    ClapHostSession target;
    ASSERT_TRUE(target.load(kFixture));
    EXPECT_FALSE(target.loadState(bytes, 3, 5));
    EXPECT_FALSE(target.loadState(std::span(bytes).first(10)));
    // The default gain of 0 shows that neither refused load touched the plug-in.
    EXPECT_EQ(target.paramValue(FIXTURE_PARAM_GAIN), 0.0);
    EXPECT_FALSE(session.saveState(4, 8)); // the host stream fails part-way
}

// A single gain change makes the fixture call back into the host, and hookCounts tallies each
// callback by kind.
TEST_F(ClapHostSessionTest, PlugInCallsIntoTheHostAreRecorded) {
    const AudioBuffer in = constant(2, 512, 0.5f);
    const ProcessResult r =
        session.process(in, nullptr, {ClapEvent::paramValue(10, FIXTURE_PARAM_GAIN, -1.0)}, BlockPlan{128});
    ASSERT_TRUE(r.ok);

    // The change asked for a main-thread callback, delivered after that process call.
    const HostHookCounts h = session.hookCounts();
    EXPECT_EQ(h.requestCallback, 1u);
    EXPECT_EQ(h.onMainThreadCalls, 1u);
    EXPECT_EQ(h.paramsRescan, 1u);
    EXPECT_EQ(h.paramsRescanFlags, uint32_t(CLAP_PARAM_RESCAN_VALUES));
    EXPECT_EQ(h.stateMarkDirty, 1u);
    EXPECT_EQ(h.threadViolations, 0u);
    ASSERT_EQ(session.logMessages().size(), 1u);
    EXPECT_EQ(session.logMessages()[0].message, "parameters changed");
    EXPECT_EQ(probe().thread_errors(session.plugin()), 0u);
    // Returns false because the one callback requested during process was already delivered.
    EXPECT_FALSE(session.pumpMainThread()); // nothing left
}

// While processing, a latency change must arrive as a restart request. latencyChanged is counted
// only once restart() runs, and processing is expected to resume afterwards.
TEST_F(ClapHostSessionTest, LatencyChangeWhileActiveGoesThroughRestart) {
    ASSERT_TRUE(session.activate(48000.0, 256));
    ASSERT_TRUE(session.startProcessing());
    probe().set_latency(session.plugin(), 10);
    EXPECT_EQ(session.hookCounts().requestRestart, 1u);
    EXPECT_TRUE(session.restartRequested());
    EXPECT_EQ(session.hookCounts().latencyChanged, 0u);

    ASSERT_TRUE(session.restart());
    EXPECT_FALSE(session.restartRequested());
    EXPECT_TRUE(session.isProcessing());
    EXPECT_EQ(session.hookCounts().latencyChanged, 1u);
    EXPECT_EQ(session.latency(), 10u);
}

// One plug-in sees three layouts in turn: the side-chain unconnected, connected with one channel,
// and with its port omitted. The probe reports what arrived each time.
TEST_F(ClapHostSessionTest, SidechainPortIsFedZeroedOrLeftOut) {
    ASSERT_TRUE(session.activate(48000.0, 64));
    ASSERT_TRUE(session.startProcessing());
    std::vector<float> a(64, 0.25f), b(64, 0.0f), o0(64), o1(64);
    b[5] = 1.0f;
    const float* main[] = {a.data(), a.data()};
    const float* side[] = {b.data()};
    float* out[] = {o0.data(), o1.data()};
    const fixture_probe_t& p = probe();

    BlockIo io{main, 2, nullptr, 0, false, out, 2};
    ASSERT_EQ(session.processBlock(io, 64, {}), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(p.last_input_port_count(session.plugin()), 2u);
    EXPECT_EQ(p.last_input_channels(session.plugin(), 1), 2u); // unconnected: zeros at full width
    // Mask 3 sets the bits for both channels of the port, marking each as constant.
    EXPECT_EQ(p.last_input_constant_mask(session.plugin(), 1), 3u);
    EXPECT_EQ(p.last_input_constant_mask(session.plugin(), 0), 3u); // DC main input flagged constant

    io.sidechain = side;
    io.sidechainChannels = 1; // a host connecting fewer channels than the port has
    ASSERT_EQ(session.processBlock(io, 64, {}), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(p.last_input_channels(session.plugin(), 1), 1u);
    EXPECT_EQ(p.last_input_constant_mask(session.plugin(), 1), 0u);

    io.omitSidechainPort = true;
    ASSERT_EQ(session.processBlock(io, 64, {}), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(p.last_input_port_count(session.plugin()), 1u);

    // 65 frames exceeds the 64 given to activate, so the call fails and lastProcessError gives the
    // reason.
    EXPECT_EQ(session.processBlock(io, 65, {}), CLAP_PROCESS_ERROR); // longer than activated
    EXPECT_NE(session.lastProcessError(), nullptr);
}

// Mono is selected before activation. With the side-chain switch on and a silent main input, the
// output must equal the side-chain's first channel.
TEST_F(ClapHostSessionTest, SidechainAndMonoConfigurationReachTheAudio) {
    ASSERT_TRUE(session.selectPortConfig(0));
    EXPECT_EQ(session.audioPorts(true)[0].channelCount, 1u);
    session.flush(std::vector{ClapEvent::paramValue(0, FIXTURE_PARAM_SIDECHAIN, 1.0)});

    const AudioBuffer in = constant(1, 256, 0.0f);
    const AudioBuffer side = signals::sine(2, 256, 48000.0, 1000.0, -12.0);
    const ProcessResult r = session.process(in, &side, {}, BlockPlan{64});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.output.channelCount(), 1u);
    EXPECT_EQ(r.output.channels[0], side.channels[0]); // main is silent, the side-chain is added
    EXPECT_FALSE(session.selectPortConfig(1));         // refused while active
}

// Neither activate nor startProcessing has been called, so processBlock must report an error and
// record why.
TEST_F(ClapHostSessionTest, ProcessNeedsAnActiveProcessingPlugIn) {
    std::vector<float> buf(16);
    float* out[] = {buf.data(), buf.data()};
    EXPECT_EQ(session.processBlock(BlockIo{nullptr, 0, nullptr, 0, false, out, 2}, 16, {}),
              CLAP_PROCESS_ERROR);
    EXPECT_NE(session.lastProcessError(), nullptr);
}

// startProcessing and processBlock run on a second thread. The test expects the session to treat
// whichever thread processes as the audio thread.
TEST_F(ClapHostSessionTest, ConcurrencyAudioThreadIsWhoeverProcesses) {
    ASSERT_TRUE(session.activate(48000.0, 128));
    const ClapEvent change[] = {ClapEvent::paramValue(0, FIXTURE_PARAM_GAIN, -2.0)};
    std::vector<float> a(128, 0.1f), o(128);
    const float* in[] = {a.data(), a.data()};
    float* out[] = {o.data(), o.data()};

    std::thread audio([&] {
        ASSERT_TRUE(session.startProcessing());
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(session.processBlock({in, 2, nullptr, 0, false, out, 2}, 128, change),
                      CLAP_PROCESS_CONTINUE);
        session.stopProcessing();
    });
    audio.join();

    // Callbacks wait for the main thread; no host call came on the wrong thread.
    EXPECT_EQ(probe().on_main_thread_calls(session.plugin()), 0u);
    EXPECT_TRUE(session.pumpMainThread());
    EXPECT_EQ(probe().on_main_thread_calls(session.plugin()), 1u);
    EXPECT_EQ(probe().thread_errors(session.plugin()), 0u);
    EXPECT_EQ(session.hookCounts().threadViolations, 0u);

    // A main-thread-only host call made from another thread is caught.
    const clap_host_t* host = session.host();
    const auto* params = static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
    // rescan from a fresh thread breaks the main-thread rule. The host counts the violation and
    // records its name.
    std::thread([&] { params->rescan(host, CLAP_PARAM_RESCAN_VALUES); }).join();
    EXPECT_EQ(session.hookCounts().threadViolations, 1u);
    EXPECT_STREQ(session.lastThreadViolation(), "params.rescan");
}
