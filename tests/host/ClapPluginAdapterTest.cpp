// The adapter inside one process: a fake host, and a test product whose processor records when each
// parameter value and MIDI message reaches the audio side.

#include "tests/host/AdapterRig.h"

#include "base/Check.h"
#include "framework/ChannelLayout.h"
#include "product/VireoParameters.h"
#include "product/VireoPlugin.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using rig::Applied;
using rig::EventList;
using rig::Instance;
using rig::OutputEvents;
using rig::RecordingModel;

namespace {

// Both helpers reach the most recently created RecordingModel, so they are valid only after an
// Instance exists.
RecordingModel& model() {
    return *RecordingModel::last;
}
rig::RecordingProcessor& processor() {
    return *RecordingModel::last->processor;
}

// Values applied while processing one block, with times relative to the block start.
std::vector<Applied> appliedDuring(Instance& i, uint32_t frames, const EventList& events) {
    rig::RecordingProcessor& p = processor();
    p.applied.clear();
    // Times are recorded against the processor's running sample count; subtracting the count at
    // block start turns, for example, 1100 with a start of 1000 into 100.
    const int64_t start = p.environment().total();
    EXPECT_EQ(i.process(frames, &events, nullptr), CLAP_PROCESS_CONTINUE);
    std::vector<Applied> result = p.applied;
    for (Applied& a : result)
        a.at -= start;
    return result;
}

struct Fixture : ::testing::Test {
    void SetUp() override {
        RecordingModel::flags = 0x180A;
        ASSERT_TRUE(instance.ok);
    }
    Instance instance;
};

} // namespace

using ClapPluginAdapter_ = Fixture;

// Each parameter gets the value id/10 + 0.05, so the value alone identifies which event was
// applied.
TEST_F(ClapPluginAdapter_, ParameterEventsSplitTheBlockIntoChunks) {
    ASSERT_TRUE(instance.start());
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, int>> events; // time, parameter
        std::vector<Applied> expected;                // value = parameter / 10 + 0.05
    };
    const Case cases[] = {
        {"0, 100, 100 in 256",
         {{0, 0}, {100, 1}, {100, 2}},
         {{0, 0.05f, 0}, {1, 0.15f, 100}, {2, 0.25f, 100}}},
        {"64, 64, 128 in 256",
         {{64, 3}, {64, 4}, {128, 5}},
         {{3, 0.35f, 64}, {4, 0.45f, 64}, {5, 0.55f, 128}}},
        {"an event past the block counts from its last sample", {{300, 6}}, {{6, 0.65f, 255}}},
    };
    float level = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventList events;
        for (auto [time, id] : c.events)
            events.value(time, clap_id(id), id / 10.0 + 0.05 + (level - 0.5f));
        // Events at the same time are applied at that sample in list order. In the last case, an
        // event at 300 in a 256-frame block lands on sample 255.
        const std::vector<Applied> got = appliedDuring(instance, 256, events);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].index, c.expected[k].index);
            EXPECT_FLOAT_EQ(got[k].value, c.expected[k].value);
            EXPECT_EQ(got[k].at, c.expected[k].at);
            // Both copies hold the value.
            EXPECT_FLOAT_EQ(model().params[size_t(got[k].index)]->currentPlain(), c.expected[k].value);
        }
    }
    // Out-of-range ids, foreign event spaces and events earlier than a chunk change nothing.
    EventList ignored;
    // Id 9999 names no parameter.
    ignored.value(10, 9999, 0.5);
    // The fifth argument puts the event in space 7 rather than the core space.
    ignored.value(20, 0, 0.9, 7);
    ignored.value(30, 1, 0.9);
    ignored.value(5, 2, 0.9); // earlier than the chunk at 30: ignored
    const std::vector<Applied> got = appliedDuring(instance, 64, ignored);
    ASSERT_EQ(got.size(), 1u);
    // Only the core-space event for parameter 1 at time 30 was applied.
    EXPECT_EQ(got[0], (Applied{1, 0.9f, 30}));
    // Parameter 2 keeps 0.25 from the first case, because its late event was dropped.
    EXPECT_FLOAT_EQ(model().params[2]->currentPlain(), 0.25f);
}

TEST_F(ClapPluginAdapter_, PassesAudioThroughUnchangedAcrossChunks) {
    ASSERT_TRUE(instance.start(44100.0, 512));
    std::vector<float> l(512), r(512);
    for (size_t n = 0; n < l.size(); ++n) {
        l[n] = std::sin(0.01f * float(n));
        r[n] = -0.5f * l[n];
    }
    const float* in[2] = {l.data(), r.data()};
    EventList events;
    for (uint32_t t : {0u, 1u, 7u, 100u, 511u})
        events.value(t, clap_id(t % 8), 0.5 + t / 1024.0);
    ASSERT_EQ(instance.process(512, &events, nullptr, in), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.out[0], l);
    EXPECT_EQ(instance.out[1], r);
    // A mask of 0 flags no output channel as constant.
    EXPECT_EQ(instance.lastConstantMask, 0u);
}

TEST_F(ClapPluginAdapter_, FlushAppliesOnlyTheValuesAtTimeZero) {
    EventList three;
    // The values are 0.3, 0.4 and 0.5 for parameters 0, 1 and 2.
    for (clap_id id : {0u, 1u, 2u})
        three.value(0, id, 0.3 + id * 0.1);
    const auto* params = instance.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    // While inactive, the values go straight into the model.
    params->flush(instance.plugin, &three.list, nullptr); // inactive: main thread
    for (int id : {0, 1, 2})
        EXPECT_FLOAT_EQ(model().params[size_t(id)]->currentPlain(), 0.3f + id * 0.1f);

    EventList split;
    split.value(0, 3, 0.5);
    split.value(5, 4, 0.5);
    split.value(0, 5, 0.5); // after the time-5 event: not reached
    ASSERT_TRUE(instance.start());
    // Flush stops at the first event later than time 0, so parameter 3 takes 0.5 and parameters 4
    // and 5 keep 0.
    params->flush(instance.plugin, &split.list, nullptr); // active: the audio thread's
    EXPECT_FLOAT_EQ(model().params[3]->currentPlain(), 0.5f);
    EXPECT_FLOAT_EQ(model().params[4]->currentPlain(), 0.0f);
    EXPECT_FLOAT_EQ(model().params[5]->currentPlain(), 0.0f);

    // The processor takes the flushed values at the start of the next block.
    const std::vector<Applied> got = appliedDuring(instance, 32, EventList());
    ASSERT_EQ(got.size(), 1u);
    // Only the value applied during flush reaches the processor, at the first sample of the next
    // block.
    EXPECT_EQ(got[0], (Applied{3, 0.5f, 0}));
    params->flush(instance.plugin, nullptr, nullptr); // null lists are no events
}

TEST_F(ClapPluginAdapter_, NotesAndMidiReachTheProcessorAsMidiMessages) {
    ASSERT_TRUE(instance.start());
    EventList events;
    // 0.001 scales to a velocity below one, and a note-on with velocity byte 0 would read as a
    // note-off.
    events.note(0, true, 0, 60, 0.001); // velocity byte 1, never 0
    // 17 wraps to MIDI channel 1, giving status 0x81; a velocity of 0.5 becomes 63.
    events.note(3, false, 17, 61, 0.5); // channel 17 is channel 1
    events.midi(10, 0xB0, 7, 100);
    events.midi(12, 0xB0, 8, 1, 3);    // foreign space
    events.note(20, true, 2, -1, 1.0); // wildcard key: no single note
    clap_event_param_mod_t mod{};
    mod.header = {sizeof(mod), 30, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    events.add(mod); // not understood: ignored
    processor().midi.clear();
    const int64_t start = processor().environment().total();
    ASSERT_EQ(instance.process(64, &events, nullptr), CLAP_PROCESS_CONTINUE);
    const auto& midi = processor().midi;
    // The foreign-space MIDI message, the wildcard-key note and the parameter modulation produce
    // no messages, leaving three.
    ASSERT_EQ(midi.size(), 3u);
    const uint8_t expected[3][3] = {{0x90, 60, 1}, {0x81, 61, 63}, {0xB0, 7, 100}};
    const int64_t at[3] = {0, 3, 10};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(midi[k].bytes[0], expected[k][0]);
        EXPECT_EQ(midi[k].bytes[1], expected[k][1]);
        EXPECT_EQ(midi[k].bytes[2], expected[k][2]);
        EXPECT_EQ(midi[k].at - start, at[k]);
    }
}

TEST_F(ClapPluginAdapter_, EditorGesturesReachTheHostInOrder) {
    ASSERT_TRUE(instance.start());
    instance.fake.flushRequests = 0;
    model().gestureBegin(3);
    model().params[3]->setPlain(0.25f, 0);
    model().params[3]->setPlain(0.75f, 0);
    model().gestureEnd(3);
    // Each of the four edits asks the host for a flush.
    EXPECT_GE(instance.fake.flushRequests.load(), 4);
    OutputEvents out;
    processor().applied.clear();
    ASSERT_EQ(instance.process(32, nullptr, &out), CLAP_PROCESS_CONTINUE);
    // Begin, the two values and end come out in that order, all at time 0.
    ASSERT_EQ(out.events.size(), 4u);
    const uint16_t types[4] = {CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_VALUE,
                               CLAP_EVENT_PARAM_GESTURE_END};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out.at(k).type, types[k]);
        EXPECT_EQ(out.at(k).space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ(out.at(k).time, 0u);
    }
    const auto& value = reinterpret_cast<const clap_event_param_value_t&>(out.at(2));
    // 56 is sizeof(clap_event_param_value_t); note id, port, channel and key are all -1 wildcards.
    EXPECT_EQ(value.header.size, 56u);
    EXPECT_EQ(value.param_id, 3u);
    EXPECT_EQ(value.note_id, -1);
    EXPECT_EQ(value.port_index, -1);
    EXPECT_EQ(value.channel, -1);
    EXPECT_EQ(value.key, -1);
    EXPECT_DOUBLE_EQ(value.value, 0.75);
    EXPECT_EQ(reinterpret_cast<const clap_event_param_gesture_t&>(out.at(0)).param_id, 3u);
    // The processor heard the edit too.
    ASSERT_FALSE(processor().applied.empty());
    // The processor's last applied value is the final edit, 0.75.
    EXPECT_FLOAT_EQ(processor().applied.back().value, 0.75f);
}

TEST_F(ClapPluginAdapter_, EditorBatchResynchronisesInsteadOfSendingValues) {
    ASSERT_TRUE(instance.start());
    model().beginChangeGroup();
    for (int i = 0; i < 3; ++i)
        model().params[size_t(i)]->setPlain(0.5f, 0);
    model().endChangeGroup();
    // A change group ends in a single host rescan instead of per-value events.
    EXPECT_EQ(instance.fake.rescans.load(), 1);
    OutputEvents out;
    const std::vector<Applied> got = appliedDuring(instance, 16, EventList());
    ASSERT_EQ(instance.process(16, nullptr, &out), CLAP_PROCESS_CONTINUE);
    // The three grouped edits produced no output events.
    EXPECT_TRUE(out.events.empty());
    ASSERT_EQ(got.size(), 3u);
    // The processor still received all three values.
    for (const Applied& a : got)
        EXPECT_FLOAT_EQ(a.value, 0.5f);
}

TEST(ClapPluginAdapterWithoutParams, ProcessorFollowsTheModelEvenWhenTheHostCannotListen) {
    RecordingModel::flags = 0x180A;
    // Built without the params extension, so the host cannot be told of edits.
    Instance instance(RecordingModel::create, /*withParams=*/false);
    ASSERT_TRUE(instance.ok);
    ASSERT_TRUE(instance.start());
    model().params[2]->setPlain(0.5f, 0);
    OutputEvents out;
    const std::vector<Applied> got = appliedDuring(instance, 16, EventList());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].index, 2);
    ASSERT_EQ(instance.process(16, nullptr, &out), CLAP_PROCESS_CONTINUE);
    // No output events are written, yet the processor took the model's value.
    EXPECT_TRUE(out.events.empty());
}

TEST_F(ClapPluginAdapter_, LatencyChangesFollowTheActivationState) {
    const auto* latency = instance.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    // A new rate that changes the latency: told within the same activate, no restart asked.
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, 96000.0, 1, 512));
    // Activating at a new rate reports the new latency inside the same activate call, so no
    // restart is needed.
    EXPECT_EQ(latency->get(instance.plugin), 512u);
    EXPECT_EQ(instance.fake.latencyChanges.load(), 1);
    EXPECT_EQ(instance.fake.restarts.load(), 0);
    // A change while active asks for a restart; the next activate tells the host once.
    model().setLatency(100);
    // A change while active asks for a restart and does not yet report latency.
    EXPECT_EQ(instance.fake.restarts.load(), 1);
    EXPECT_EQ(instance.fake.latencyChanges.load(), 1);
    instance.plugin->deactivate(instance.plugin);
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, 96000.0, 1, 512));
    // The next activation reports the pending change once.
    EXPECT_EQ(instance.fake.latencyChanges.load(), 2);
    EXPECT_EQ(latency->get(instance.plugin), 100u);
    instance.plugin->deactivate(instance.plugin);
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, 96000.0, 1, 512));
    // A reactivation with no change reports nothing.
    EXPECT_EQ(instance.fake.latencyChanges.load(), 2);
    // A latency change from the audio thread is handed to the main thread first.
    {
        vireo::AudioThreadScope audio;
        model().setLatency(7);
    }
    // Set on the audio thread, the restart request waits for the main thread.
    EXPECT_EQ(instance.fake.restarts.load(), 1);
    instance.pump();
    // Pumping the main thread delivers the restart request.
    EXPECT_EQ(instance.fake.restarts.load(), 2);
}

TEST_F(ClapPluginAdapter_, SilentInputSleepsAfterTailAndWakesAtOnce) {
    const auto* tail = instance.ext<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->get(instance.plugin), 1024u);
    ASSERT_TRUE(instance.start(48000.0, 256));
    // A reset processor sleeps until the input wakes it.
    ASSERT_EQ(instance.process(256, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    // All ones flags every output channel as constant, meaning the processor is asleep.
    EXPECT_EQ(instance.lastConstantMask, 0xFFFFFFFFull);
    std::vector<float> tone(256, 0.25f);
    const float* loud[2] = {tone.data(), tone.data()};
    ASSERT_EQ(instance.process(256, nullptr, nullptr, loud), CLAP_PROCESS_CONTINUE);
    // A non-silent input wakes it in the same block.
    EXPECT_EQ(instance.lastConstantMask, 0u);
    int silentAfter = -1;
    for (int block = 1; block <= 12 && silentAfter < 0; ++block) {
        ASSERT_EQ(instance.process(256, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
        if (instance.lastConstantMask == 0xFFFFFFFFull) silentAfter = block * 256;
    }
    // Asleep only once tail + latency (1024 + 0) samples of silence have been rendered.
    EXPECT_GT(silentAfter, 1024);
    // Sleep may only begin after 1024 silent samples: the first whole block past that is the
    // fifth, at 1280.
    EXPECT_LE(silentAfter, 1024 + 256);
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    l[200] = 0.5f;
    const float* in[2] = {l.data(), r.data()};
    // A single non-zero sample at 200 wakes the processor within that block and passes through
    // unchanged.
    ASSERT_EQ(instance.process(256, nullptr, nullptr, in), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.lastConstantMask, 0u);
    EXPECT_EQ(instance.out[0], l);

    // A product without a tail length reports the largest value.
    instance.stop();
    processor().tail = -1;
    const auto* configs = instance.ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_TRUE(configs->select(instance.plugin, chl::Stereo)); // rebuilds the port list, same layout
    // A tail of -1 is reported as INT32_MAX.
    EXPECT_EQ(tail->get(instance.plugin), uint32_t(INT32_MAX));
}

TEST_F(ClapPluginAdapter_, SideChainWithFewerChannelsReadsSilence) {
    ASSERT_TRUE(instance.start());
    std::vector<float> side(64, 0.25f);
    const float* one[1] = {side.data()};
    const float* two[2] = {side.data(), side.data()};
    // A side chain given one channel where two are expected does not count as connected.
    ASSERT_EQ(instance.process(64, nullptr, nullptr, nullptr, 2, one, 1), CLAP_PROCESS_CONTINUE);
    EXPECT_FALSE(processor().allInputsConnected());
    ASSERT_EQ(instance.process(64, nullptr, nullptr, nullptr, 2, two, 2), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(processor().allInputsConnected());
    // With no side-chain port at all, the inputs are not all connected.
    ASSERT_EQ(instance.process(64, nullptr, nullptr), CLAP_PROCESS_CONTINUE); // no side-chain port at all
    EXPECT_FALSE(processor().allInputsConnected());
}

TEST_F(ClapPluginAdapter_, TransportDefaultsAndBlocksBeyondTheActivatedSize) {
    ASSERT_TRUE(instance.start(48000.0, 128));
    ASSERT_EQ(instance.process(64, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    // With no transport event yet, the tempo reads 120.
    EXPECT_FLOAT_EQ(processor().tempo(), 120.0f);
    clap_event_transport_t t{};
    t.header = {sizeof(t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    t.tempo = 90.0; // not flagged: ignored
    t.song_pos_beats = 4 * CLAP_BEATTIME_FACTOR;
    ASSERT_EQ(instance.process(64, nullptr, nullptr, nullptr, 2, nullptr, 0, &t), CLAP_PROCESS_CONTINUE);
    EXPECT_FLOAT_EQ(processor().tempo(), 120.0f);
    t.flags |= CLAP_TRANSPORT_HAS_TEMPO;
    ASSERT_EQ(instance.process(64, nullptr, nullptr, nullptr, 2, nullptr, 0, &t), CLAP_PROCESS_CONTINUE);
    // The tempo is taken only when CLAP_TRANSPORT_HAS_TEMPO is set.
    EXPECT_FLOAT_EQ(processor().tempo(), 90.0f);

    // An empty block applies what is due at time 0 and processes nothing.
    EventList empty;
    empty.value(0, 1, 0.5);
    empty.value(3, 2, 0.5);
    // A zero-frame block applies the time-0 value to parameter 1 and leaves parameter 2, due at 3,
    // untouched.
    ASSERT_EQ(instance.process(0, &empty, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_FLOAT_EQ(model().params[1]->currentPlain(), 0.5f);
    EXPECT_FLOAT_EQ(model().params[2]->currentPlain(), 0.0f);

    // More frames than activate allowed: refused, the output cleared.
    EXPECT_EQ(instance.process(129, nullptr, nullptr), CLAP_PROCESS_ERROR);
    EXPECT_EQ(instance.out[0], std::vector<float>(129, 0.0f));
    instance.stop();
    // Once stopped, process returns an error.
    EXPECT_EQ(instance.process(64, nullptr, nullptr), CLAP_PROCESS_ERROR); // not active
}

TEST_F(ClapPluginAdapter_, LayoutChangeReplacesTheProcessorOnlyWhileInactive) {
    struct Listener : GenericPlugin::Listener {
        std::vector<int32_t> codes;
        void pluginNotification(int32_t code, int32_t) override { codes.push_back(code); }
    } listener;
    model().setListener(&listener);
    const auto* configs = instance.ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* ports = instance.ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    rig::RecordingProcessor* before = &processor();
    model().params[4]->setPlain(0.5f, 0);
    EXPECT_TRUE(configs->select(instance.plugin, chl::Stereo));
    // Selecting the current layout keeps the same processor.
    EXPECT_EQ(&processor(), before); // already current: nothing replaced
    // Indices 2 and 29 are refused.
    EXPECT_FALSE(configs->select(instance.plugin, 2));
    EXPECT_FALSE(configs->select(instance.plugin, 29));
    // Mono replaces the processor while inactive.
    EXPECT_TRUE(configs->select(instance.plugin, chl::Mono));
    EXPECT_NE(&processor(), before);
    EXPECT_EQ(model().channelLayout(), chl::Mono);
    // The new processor starts from the model's values, so parameter 4 keeps the 0.5 set before
    // the switch.
    EXPECT_FLOAT_EQ(processor().parameterAt(4)->currentPlain(), 0.5f); // the new copy follows the model
    clap_audio_port_info_t info{};
    // Output port 0 and input port 1 both report one channel after the switch.
    ASSERT_TRUE(ports->get(instance.plugin, 0, false, &info));
    EXPECT_EQ(info.channel_count, 1u);
    EXPECT_STREQ(info.port_type, CLAP_PORT_MONO);
    ASSERT_TRUE(ports->get(instance.plugin, 1, true, &info));
    EXPECT_EQ(info.channel_count, 1u);
    EXPECT_EQ(listener.codes.back(), GenericPlugin::kChannelLayoutChanged);
    ASSERT_TRUE(instance.start());
    // While active, a layout change is refused.
    EXPECT_FALSE(configs->select(instance.plugin, chl::Stereo)); // active: refused
    model().setListener(nullptr);
}

TEST(ClapPluginAdapterTrack, TrackInformationAppliesOnlyWithTheProductFlag) {
    for (uint32_t flags : {0x180Au, 0x182Au}) {
        SCOPED_TRACE(flags);
        RecordingModel::flags = flags;
        Instance instance;
        ASSERT_TRUE(instance.ok);
        // Whether track information reaches the model depends on bit 0x20 of the flags.
        const bool applies = (flags & 0x20) != 0;
        std::snprintf(instance.fake.track.name, sizeof instance.fake.track.name, "Drums");
        instance.fake.track.flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR;
        instance.fake.track.color = {0xFF, 0x10, 0x20, 0x30};
        instance.ext<clap_plugin_track_info_t>(CLAP_EXT_TRACK_INFO)->changed(instance.plugin);
        EXPECT_EQ(model().trackContext().trackName(), applies ? "Drums" : "");
        // The adapter's own colour also follows the flag; with it set, the colour packs as ARGB
        // 0xFF102030.
        EXPECT_EQ(instance.adapter().hostTrackContext().colour, applies ? 0xFF102030u : 0u);

        clap_project_location_element_t path[3]{};
        path[0].kind = CLAP_PROJECT_LOCATION_PROJECT;
        std::snprintf(path[0].id, sizeof path[0].id, "song-7");
        path[1].kind = CLAP_PROJECT_LOCATION_TRACK_GROUP;
        path[1].index = 2;
        path[2].kind = CLAP_PROJECT_LOCATION_TRACK;
        path[2].index = 5;
        std::snprintf(path[2].name, sizeof path[2].name, "Bass");
        instance.ext<clap_plugin_project_location_t>(CLAP_EXT_PROJECT_LOCATION)
            ->set(instance.plugin, path, 3);
        const GenericPlugin::TrackContext& c = instance.adapter().hostTrackContext();
        EXPECT_EQ(instance.adapter().trackSource(), ClapPluginAdapter::kTrackSourceProjectLocation);
        // The group and track indexes, 2 and 5, are collected into positions.
        EXPECT_EQ(c.positions, (std::vector<int32_t>{2, 5}));
        EXPECT_EQ(c.trackPosition, 1);
        EXPECT_EQ(c.project, "song-7");
        // The track name from the project location reaches the model only when the flag is set.
        EXPECT_EQ(model().trackContext().trackName(), applies ? "Bass" : "");
        // Track info no longer overrides a project location.
        instance.ext<clap_plugin_track_info_t>(CLAP_EXT_TRACK_INFO)->changed(instance.plugin);
        // Track info arriving after a project location leaves the name "Bass" in place.
        EXPECT_EQ(c.name, "Bass");
    }
    // Restores the flags so later tests see the default.
    RecordingModel::flags = 0x180A;
}

// The real-time rule: process and an active flush allocate nothing and take no lock, whatever events
// arrive and whatever the editor queued for the host.
TEST(ClapPluginAdapterRealtime, ProcessAndActiveFlushNeitherAllocateNorLock) {
    // RealtimeGuard counts allocations and lock acquisitions from its construction until disarm.
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "allocation counting is not built into sanitizer builds";
    Instance instance(+[]() -> std::unique_ptr<GenericPlugin> { return VireoPlugin::create(); });
    ASSERT_TRUE(instance.ok);
    ASSERT_TRUE(instance.start(48000.0, 1024));
    GenericPlugin& m = instance.model();
    const auto* params = instance.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    std::vector<float> l(1024), r(1024), side(1024, 0.1f);
    for (size_t n = 0; n < l.size(); ++n)
        l[n] = r[n] = std::sin(0.05f * float(n));
    const float* in[2] = {l.data(), r.data()};
    const float* sc[1] = {side.data()};
    EventList events;
    // Value events every 97 samples on ids t%190 are added, plus a bypass, a note, a core-space
    // MIDI message and a foreign-space one.
    for (uint32_t t = 0; t < 1024; t += 97)
        events.value(t, clap_id(t % 190), 0.5);
    events.value(500, VireoParameters::kBypass, 1.0);
    events.note(3, true, 0, 64, 0.8);
    events.midi(9, 0xB0, 1, 2);
    events.midi(11, 0xB0, 1, 2, 5);
    OutputEvents out;
    // Warm up: first calls may touch lazily created per-thread state outside the adapter.
    ASSERT_EQ(instance.process(1024, &events, &out, in, 2, sc, 1), CLAP_PROCESS_CONTINUE);
    for (int round = 0; round < 3; ++round) {
        const int gain = VireoParameters::bandParameterIndex(1, VireoParameters::kBandGain);
        // The gesture queues begin, value and end events, so each round has output to write.
        m.gestureBegin(gain);
        m.parameterAt(gain)->setPlain(float(round + 1), 0);
        m.gestureEnd(gain);
        out.events.clear();
        RealtimeGuard guard;
        for (uint32_t frames : {1024u, 1u, 333u, 64u}) {
            // Frame counts of 1024, 1, 333 and 64 vary the chunking. Side-chain channels alternate
            // between one and two.
            instance.process(frames, &events, &out, in, 2, sc, uint32_t(round % 2 + 1));
            params->flush(instance.plugin, &events.list, &out.list);
        }
        guard.disarm();
        EXPECT_EQ(guard.allocations(), 0u) << "round " << round;
        EXPECT_EQ(guard.locks(), 0u) << "round " << round;
        // The gesture's begin, value and end reached the output list.
        EXPECT_GE(out.events.size(), 3u);
        // Main-thread work is pumped outside the guarded section.
        instance.pump();
    }
}

// The main thread edits parameters through the model (single values, batches, gestures) while another
// thread runs the host's audio calls; the model's creating thread receives the hand-overs.
TEST(ClapPluginAdapterConcurrency, MainThreadEditsWhileTheAudioThreadProcesses) {
    Instance instance(+[]() -> std::unique_ptr<GenericPlugin> { return VireoPlugin::create(); });
    ASSERT_TRUE(instance.ok);
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, 48000.0, 1, 256));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        instance.plugin->start_processing(instance.plugin);
        std::vector<float> l(256, 0.25f), r(256, -0.25f), outL(256), outR(256);
        const float* in[2] = {l.data(), r.data()};
        float* outs[2] = {outL.data(), outR.data()};
        EventList events;
        events.value(0, 3, 0.5);
        events.value(128, 10, 1.0);
        OutputEvents sink;
        // The audio loop runs until stop is set and at least 200 blocks have been processed.
        while (!stop.load() || blocks.load() < 200) {
            clap_audio_buffer_t inputs[1]{};
            inputs[0].data32 = const_cast<float**>(in);
            inputs[0].channel_count = 2;
            clap_audio_buffer_t outputs[1]{};
            outputs[0].data32 = outs;
            outputs[0].channel_count = 2;
            clap_process_t p{};
            p.frames_count = 256;
            p.audio_inputs = inputs;
            p.audio_inputs_count = 1;
            p.audio_outputs = outputs;
            p.audio_outputs_count = 1;
            p.in_events = &events.list;
            p.out_events = &sink.list;
            instance.plugin->process(instance.plugin, &p);
            sink.events.clear();
            blocks.fetch_add(1);
        }
        instance.plugin->stop_processing(instance.plugin);
    });
    GenericPlugin& m = instance.model();
    for (int round = 0; round < 300; ++round) {
        // For example, round 25 gives 7*1+2 = 9.
        const int i = 7 * (round % 24) + 2; // band gains
        m.gestureBegin(i);
        m.parameterAt(i)->setPlain(float(round % 13) - 6.0f, 0);
        m.gestureEnd(i);
        // Every tenth round also sends a change group from the main thread.
        if (round % 10 == 0) {
            m.beginChangeGroup();
            m.parameterAt(VireoParameters::kOutputLevel)->setPlain(float(round % 3) * 0.1f, 0);
            m.parameterAt(VireoParameters::kBypass)->setPlain(float(round % 2), 0);
            m.endChangeGroup();
        }
        instance.pump();
    }
    stop.store(true);
    audio.join();
    instance.pump();
    instance.plugin->deactivate(instance.plugin);
    EXPECT_GE(blocks.load(), 200);
    // No event meant for the host was dropped during the run.
    EXPECT_EQ(instance.adapter().droppedOutgoingEvents(), 0u);
}
