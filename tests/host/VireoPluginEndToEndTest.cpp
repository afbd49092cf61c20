// The built "Vireo 2.clap" driven through the headless host as a DAW would drive it. With every band
// unused the equaliser is transparent, so the output must equal the input sample for sample.

#include "tests/support/RealtimeGuard.h"
#include "tools/host/ClapHostSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The VIREO_PLUGIN environment variable, when set, names the plugin to load; otherwise the bundle
// is taken from the build folder given by VIREO_BINARY_DIR.
std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

// Largest difference between output and input, or infinity when a sample is not finite.
double worstDeviation(const AudioBuffer& in, const AudioBuffer& out) {
    // A shape mismatch returns infinity, so every EXPECT_EQ against 0.0 fails instead of comparing
    // only the overlapping part.
    if (in.channelCount() != out.channelCount() || in.frames() != out.frames()) return INFINITY;
    double worst = 0.0;
    for (uint32_t c = 0; c < in.channelCount(); ++c)
        for (size_t n = 0; n < in.frames(); ++n) {
            const float o = out.channels[c][n];
            // This check is needed because std::max(worst, NaN) returns worst, since worst < NaN
            // is false, so a NaN output would otherwise pass silently as zero deviation.
            if (!std::isfinite(o)) return INFINITY;
            worst = std::max(worst, double(std::fabs(o - in.channels[c][n])));
        }
    return worst;
}

// Builds a complete parameter-value body whose header carries the given space and type, so the
// plugin sees a well-formed event of a kind it has to recognise and skip.
ClapEvent unknownEvent(uint32_t time, uint16_t space, uint16_t type) {
    clap_event_param_value_t e{};
    // The header fields are, in CLAP order, size, time, space id, type and flags; the size covers
    // the whole parameter-value struct.
    e.header = {sizeof(e), time, space, type, 0};
    e.param_id = 3;
    e.value = 0.5;
    ClapEvent out;
    ClapEvent::copy(&e.header, out);
    return out;
}

// Parameter ids double as indices into params(), because the loop below checks that each id equals
// its position.
constexpr clap_id kBand1Frequency = 1;
constexpr clap_id kBypass = 174;
constexpr clap_id kAnalyzerRange = 180;
constexpr clap_id kDisplayRange = 186;
constexpr clap_id kSoloBand = 188;

class VireoEndToEnd : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs, so no test touches a session whose
    // plugin failed to load.
    void SetUp() override { ASSERT_TRUE(session.load(pluginPath())) << session.lastError(); }
    // Deactivates if needed and runs input through in blocks of the plan.
    ProcessResult run(const AudioBuffer& input, const BlockPlan& plan, std::vector<ClapEvent> events = {},
                      const AudioBuffer* sidechain = nullptr) {
        // An active plugin is deactivated when the input's sample rate differs or its maximum
        // block is smaller than the plan's largest block, so that process() can activate it again
        // with matching settings; CLAP requires processing to stop before deactivation.
        if (session.isActive() &&
            (session.sampleRate() != input.sampleRate || session.maxFrames() < plan.largest())) {
            if (session.isProcessing()) session.stopProcessing();
            session.deactivate();
        }
        return session.process(input, sidechain, std::move(events), plan);
    }
    ClapHostSession session;
};

} // namespace

TEST_F(VireoEndToEnd, PortsConfigurationsAndNotePorts) {
    const auto ins = session.audioPorts(true);
    ASSERT_EQ(ins.size(), 2u);
    EXPECT_EQ(ins[0].name, "Main In");
    EXPECT_TRUE(ins[0].isMain());
    EXPECT_EQ(ins[0].channelCount, 2u);
    EXPECT_EQ(ins[0].portType, "stereo");
    EXPECT_EQ(ins[0].inPlacePair, CLAP_INVALID_ID);
    EXPECT_EQ(ins[1].name, "Sidechain In");
    EXPECT_EQ(ins[1].id, 1u);
    EXPECT_FALSE(ins[1].isMain());
    const auto outs = session.audioPorts(false);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].name, "Main Out");
    EXPECT_EQ(outs[0].channelCount, 2u);

    const auto configs = session.portConfigs();
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].name, "Mono");
    EXPECT_EQ(configs[0].mainInputChannels, 1u);
    EXPECT_EQ(configs[0].mainInputType, "mono");
    EXPECT_EQ(configs[1].name, "Stereo");
    EXPECT_EQ(configs[1].inputPortCount, 2u);
    EXPECT_EQ(configs[1].outputPortCount, 1u);
    EXPECT_TRUE(session.selectPortConfig(1));
    EXPECT_EQ(session.audioPorts(true)[0].channelCount, 2u);
    // Only configurations 0 and 1 exist, so indices 2 and 28 are refused and the current selection
    // stays.
    EXPECT_FALSE(session.selectPortConfig(2));
    EXPECT_FALSE(session.selectPortConfig(28));
    // Selecting "Mono" changes both the main input (1 channel) and the output port type, which is
    // why the mono buffer below can be processed without any channel mismatch.
    ASSERT_TRUE(session.selectPortConfig(0));
    EXPECT_EQ(session.audioPorts(true)[0].channelCount, 1u);
    EXPECT_EQ(session.audioPorts(false)[0].portType, "mono");
    const AudioBuffer mono = signals::noise(1, 4096, 48000.0, -12.0);
    const ProcessResult r = run(mono, BlockPlan{256});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(worstDeviation(mono, r.output), 0.0);

    const auto notes = session.notePorts(true);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].name, "Note Port");
    // The port accepts both CLAP and MIDI note dialects but prefers MIDI; the plugin has no note
    // output port.
    EXPECT_EQ(notes[0].supportedDialects, uint32_t(CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ(notes[0].preferredDialect, uint32_t(CLAP_NOTE_DIALECT_MIDI));
    EXPECT_TRUE(session.notePorts(false).empty());
    EXPECT_EQ(session.latency(), 0u);
    // No latency but a tail of 8192 samples is reported, although the transparent processing
    // itself adds nothing.
    EXPECT_EQ(session.tail(), 8192u);
}

TEST_F(VireoEndToEnd, ParametersReportTheirInfoAndRoundTripTheirText) {
    const auto params = session.params();
    // 190 parameters means valid ids run from 0 to 189, so 190 is the first id that must be
    // refused below.
    ASSERT_EQ(params.size(), 190u);
    const ParamInfo& frequency = params[kBand1Frequency];
    EXPECT_EQ(frequency.name, "Band 1 Frequency");
    EXPECT_EQ(frequency.module, "Band 1");
    EXPECT_NEAR(frequency.minValue, 3.321928, 1e-6);
    EXPECT_NEAR(frequency.maxValue, 14.872674, 1e-6);
    EXPECT_EQ(frequency.flags, uint32_t(CLAP_PARAM_IS_AUTOMATABLE));
    EXPECT_EQ(params[0].flags, uint32_t(CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED)); // Band 1 State
    EXPECT_EQ(params[kBypass].module, "");
    EXPECT_EQ(params[kAnalyzerRange].module, "Analyzer");
    EXPECT_EQ(params[kSoloBand].flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
    for (const ParamInfo& p : params) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.id, uint32_t(&p - params.data()));
        // A new instance starts from the "Default Setting" factory preset: its unused band 1 and the
        // side-chain spectrum switch differ from the built-in defaults.
        const bool setByDefaultPreset = (p.id >= 1 && p.id <= 5) || p.id == 179;
        if (!setByDefaultPreset) {
            EXPECT_EQ(session.paramValue(p.id), p.defaultValue);
        }
        for (double v : {p.minValue, p.defaultValue, p.maxValue}) {
            const auto text = session.valueToText(p.id, v);
            ASSERT_TRUE(text.has_value());
            const auto back = session.textToValue(p.id, *text);
            ASSERT_TRUE(back.has_value()) << *text;
            // Only the text is compared after the round trip, not the value, because the parsed
            // value may differ slightly from v while formatting to the same text.
            EXPECT_EQ(session.valueToText(p.id, *back), text) << *text; // the text survives the trip
        }
    }
    EXPECT_FALSE(session.paramValue(190).has_value());
    EXPECT_FALSE(session.valueToText(190, 0.0).has_value());
    EXPECT_FALSE(session.textToValue(190, "1").has_value());
    // An unknown unit is rejected, while a "k" suffix multiplies by 1000; the result is
    // log2(2000), so this parameter holds the base-2 logarithm of the frequency.
    EXPECT_FALSE(session.textToValue(kBand1Frequency, "2 kg").has_value());
    EXPECT_NEAR(*session.textToValue(kBand1Frequency, "2k"), std::log2(2000.0), 1e-5);

    // A tiny buffer gets the text cut, always terminated.
    const auto* ext = static_cast<const clap_plugin_params_t*>(session.extension(CLAP_EXT_PARAMS));
    // A 4-byte buffer holds three characters plus the terminator, so the default frequency's text
    // is cut to "100"; the 'x' fill shows that the terminator was really written.
    char small[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(ext->value_to_text(session.plugin(), kBand1Frequency, frequency.defaultValue, small, 4));
    EXPECT_STREQ(small, "100");
    // A zero-length buffer cannot even hold the terminator, so the call fails.
    EXPECT_FALSE(ext->value_to_text(session.plugin(), kBand1Frequency, 10.0, small, 0));
    clap_param_info_t info{};
    EXPECT_FALSE(ext->get_info(session.plugin(), 190, &info));
}

TEST_F(VireoEndToEnd, FlushSetsValuesOutsideProcessing) {
    const std::vector<ClapEvent> events = {ClapEvent::paramValue(0, kAnalyzerRange, 2.0),
                                           ClapEvent::paramValue(0, kDisplayRange, 0.0),
                                           ClapEvent::paramValue(4, kSoloBand, 3.0)};
    // A flush outside processing produces no output events, and only events stamped at time 0 take
    // effect.
    EXPECT_TRUE(session.flush(events).empty());
    EXPECT_EQ(session.paramValue(kAnalyzerRange), 2.0);
    EXPECT_EQ(session.paramValue(kDisplayRange), 0.0);
    EXPECT_EQ(session.paramValue(kSoloBand), -1.0); // at time 4: not applied by a flush
    ASSERT_TRUE(session.activate(48000.0, 512));
    ASSERT_TRUE(session.startProcessing());
    const std::vector<ClapEvent> more = {ClapEvent::paramValue(0, kAnalyzerRange, 0.0)};
    // Once processing has started, flush runs on the audio thread, yet the new value is still read
    // back on the main thread.
    session.flush(more); // active: on the audio thread
    EXPECT_EQ(session.paramValue(kAnalyzerRange), 0.0);
}

TEST_F(VireoEndToEnd, ProcessesEveryBlockSizeAndRateUnchanged) {
    const double rates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0};
    struct Plan {
        BlockPlan blocks;
        size_t frames; // a few blocks of the largest size, not a whole multiple
    };
    // Each plan's frame count is not a multiple of its block size, e.g. 1500 frames in blocks of
    // 1000 end with a 500-frame block, so a partial last block is always exercised; plans with a
    // second field, such as {777, 1, 7}, use varying sizes.
    const Plan plans[] = {{{1}, 1500},    {{2}, 1500},      {{3}, 1500},           {{64}, 5000},
                          {{100}, 5000},  {{256}, 5000},    {{1000}, 5000},        {{777, 1, 7}, 5000},
                          {{4096}, 9000}, {{16384}, 20000}, {{16384, 1, 3}, 24000}};
    for (double rate : rates) {
        for (const Plan& plan : plans) {
            const BlockPlan& blocks = plan.blocks;
            SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + std::to_string(blocks.blockSize) +
                         (blocks.minBlockSize ? " (random)" : ""));
            // The last argument differs for each case, e.g. 48000 Hz with 5000 frames gives 53000,
            // so no two combinations share the same noise.
            const AudioBuffer input =
                signals::noise(2, plan.frames, rate, -6.0, uint64_t(rate) + plan.frames);
            // run() reactivates the plugin whenever the rate changes or a plan needs a larger
            // maximum block, as with the 16384-frame plans.
            const ProcessResult r = run(input, blocks);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(worstDeviation(input, r.output), 0.0);
            EXPECT_EQ(session.latency(), 0u);
        }
    }
}

TEST_F(VireoEndToEnd, OddEventsLeaveTheAudioAlone) {
    const AudioBuffer input = signals::sine(2, 8192, 48000.0, 440.0, -3.0);
    // With blocks of 512 the events fall in several blocks; the one at frame 5000 lands in the
    // block 4608–5119 at offset 392, so events after the first block are also tested.
    std::vector<ClapEvent> events = {
        ClapEvent::paramValue(0, kAnalyzerRange, 0.0),
        ClapEvent::paramValue(100, 5000, 1.0),           // no such parameter
        unknownEvent(200, 9, CLAP_EVENT_PARAM_VALUE),    // foreign event space
        unknownEvent(300, CLAP_CORE_EVENT_SPACE_ID, 99), // unknown type
        ClapEvent::paramMod(400, kAnalyzerRange, 1.0),
        ClapEvent::midi(500, 0, 0x90, 60, 100),
        ClapEvent::noteOn(600, 0, 0, 62, 0.001),
        ClapEvent::noteOff(700, 0, 0, 62, 0.0),
        ClapEvent::midi(800, 0, 0xB0, 1, 64),
        ClapEvent::paramValue(5000, kDisplayRange, 3.0),
    };
    const ProcessResult r = run(input, BlockPlan{512}, events);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(worstDeviation(input, r.output), 0.0);
    // The modulation at frame 400 targets the same parameter but leaves its stored value at 0.0.
    EXPECT_EQ(session.paramValue(kAnalyzerRange), 0.0);
    EXPECT_EQ(session.paramValue(kDisplayRange), 3.0);
    // An empty output-event list also shows that the unknown and foreign events produced nothing.
    EXPECT_TRUE(r.outputEvents.empty()); // nothing the host set is echoed back
}

TEST_F(VireoEndToEnd, BypassSideChainTransportResetAndReactivation) {
    const AudioBuffer input = signals::noise(2, 24000, 48000.0, -10.0, 7);
    // Bypass on and off again: with a transparent equaliser and no latency the cross-fades are silent.
    std::vector<ClapEvent> bypass = {ClapEvent::paramValue(1000, kBypass, 1.0),
                                     ClapEvent::paramValue(9000, kBypass, 0.0)};
    // With blocks of 480, bypass turns on in the third block (frames 960–1439) and off in the
    // nineteenth (8640–9119), so both changes fall inside blocks.
    ProcessResult r = run(input, BlockPlan{480}, bypass);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(worstDeviation(input, r.output), 0.0);

    // A side-chain with one channel where two are expected reads silence for the missing one.
    const AudioBuffer side = signals::noise(1, 24000, 48000.0, -10.0, 8);
    r = run(input, BlockPlan{512}, {}, &side);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(worstDeviation(input, r.output), 0.0);

    // A transport without a tempo, then none at all.
    clap_event_transport_t t{};
    t.header = {sizeof(t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_IS_PLAYING;
    session.setTransport(&t);
    r = run(input, BlockPlan{256});
    // The transport is cleared before the assertions, so a failing ASSERT still does not pass it
    // on to the next run.
    session.setTransport(nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(worstDeviation(input, r.output), 0.0);

    // Reset, then a new activation at another rate.
    session.plugin()->reset(session.plugin());
    r = run(input, BlockPlan{256});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(worstDeviation(input, r.output), 0.0);
    // Changing only the sample rate forces run() to deactivate and reactivate at 96000 Hz.
    AudioBuffer fast = input;
    fast.sampleRate = 96000.0;
    r = run(fast, BlockPlan{1024});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(worstDeviation(fast, r.output), 0.0);
    EXPECT_TRUE(session.restart());
    r = run(fast, BlockPlan{1024});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(worstDeviation(fast, r.output), 0.0);
    // The host's hooks count callbacks made from the wrong thread across every step above.
    EXPECT_EQ(session.hookCounts().threadViolations, 0u) << session.lastThreadViolation();
}

TEST_F(VireoEndToEnd, ProcessingNeitherAllocatesNorLocks) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "allocation counting is not built into sanitizer builds";
    // With pumping turned off, main-thread work queued during processing waits for the
    // pumpMainThread call at the end, outside the guarded section.
    session.setPumpAfterProcess(false);
    ASSERT_TRUE(session.activate(48000.0, 4096));
    ASSERT_TRUE(session.startProcessing());
    const AudioBuffer input = signals::noise(2, 48000, 48000.0, -10.0, 3);
    const AudioBuffer side = signals::noise(1, 48000, 48000.0, -20.0, 4);
    std::vector<ClapEvent> events;
    // With a step of 371, frames 0 to 47859 give 130 events whose ids, (t / 371) % 190, run from 0
    // to 129; the bypass id 174 is never reached, and bypass is set separately below.
    for (uint32_t t = 0; t < 48000; t += 371)
        events.push_back(ClapEvent::paramValue(t, (t / 371) % 190, 0.5));
    events.push_back(ClapEvent::paramValue(20000, kBypass, 1.0));
    events.push_back(ClapEvent::paramValue(30000, kBypass, 0.0));
    events.push_back(ClapEvent::midi(100, 0, 0xB0, 7, 1));
    events.push_back(ClapEvent::noteOn(200, 0, 0, 60, 0.5));
    events.push_back(unknownEvent(300, 4, CLAP_EVENT_MIDI));
    // One plan uses varying blocks of up to 4096 frames, which is the activated maximum; the other
    // uses fixed blocks of 64.
    for (const BlockPlan& plan : {BlockPlan{4096, 1, 11}, BlockPlan{64}}) {
        ProcessRun warm, measured;
        // prepare builds the buffers and event lists before the guard is armed, so only execute is
        // measured.
        ASSERT_TRUE(session.prepare(warm, input, &side, events, plan));
        ASSERT_TRUE(session.execute(warm)); // first use of lazily built per-thread state
        ASSERT_TRUE(session.prepare(measured, input, &side, events, plan));
        RealtimeGuard guard;
        const bool ok = session.execute(measured);
        // The guard is disarmed before any assertion, because gtest's own reporting may allocate.
        guard.disarm();
        ASSERT_TRUE(ok);
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.locks(), 0u);
    }
    session.pumpMainThread();
}
