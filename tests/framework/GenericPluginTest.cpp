/*
 * Tests for the plugin model. They cover how a parameter change reaches the host adapter, the
 * editor listener and per-parameter listeners, whether it happens alone, inside nested change
 * groups, or on an audio thread. They also cover latency, group names, audio histories, track
 * context, timer ticks and the module-wide instance list. TestModel creates its float parameters
 * in its constructor and leaves the module through shutdownInstance in its destructor. Fixture
 * joins the model to the module before attaching the logging adapter and listener. Work done under
 * an AudioThreadScope is held in the model's main-thread queue, so tests check the state before
 * deliver() drains that queue and again after it.
 */
#include "framework/GenericPlugin.h"

#include "base/Check.h"
#include "framework/FloatPluginParameter.h"
#include "framework/GenericPluginModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Only parametersChanged, latencyChanged and collectAnalysis are recorded; every other host
// callback is a no-op, so tests can assert only on these three.
struct AdapterLog : GenericPlugin::Adapter {
    std::vector<int> parametersChangedCalls;
    int latencyChangedCalls = 0;
    int collectCalls = 0;
    void parameterValueToHost(int, float) override {}
    void midiMappingChanged() override {}
    void gestureEnd(int) override {}
    void latencyChanged() override { ++latencyChangedCalls; }
    void midiMessage(uint8_t, uint8_t, uint8_t) override {}
    // Indexes are kept in call order, so tests can compare whole sequences such as {-2, -3, -1},
    // where the negative values stand for batch-wide reports.
    void parametersChanged(int index) override { parametersChangedCalls.push_back(index); }
    void stateChanged(int) override {}
    void collectAnalysis() override { ++collectCalls; }
    void processorRequest(int, int) override {}
    void gestureBegin(int) override {}
    void pushParameterValue(int, float) noexcept override {}
};

// Keeps each (code, argument) pair in arrival order, so the tests check both the order and the
// count of notifications.
struct ListenerLog : GenericPlugin::Listener {
    std::vector<std::pair<int32_t, int32_t>> calls;
    void pluginNotification(int32_t code, int32_t argument) override { calls.emplace_back(code, argument); }
};

struct ValueLog : TypedPluginParameter<float>::Listener {
    std::vector<float> values;
    void parameterValueChanged(float value, TypedPluginParameter<float>&) override {
        values.push_back(value);
    }
};

class TestModel : public GenericPlugin {
public:
    // Each parameter is named P0, P1, … and set up with define(0, 1, 0); the tests then treat
    // setPlain(0.5f) and setPlain(1.0f) as real changes from the starting value.
    explicit TestModel(int parameterCount = 4, uint32_t flags = 0) {
        pluginType = kEqualizer;
        infoFlags = flags;
        signature = "MVe2";
        pluginName = "Vireo";
        for (int i = 0; i < parameterCount; ++i) {
            params.push_back(std::make_unique<FloatPluginParameter>(this, "P" + std::to_string(i)));
            params.back()->define(0.0f, 1.0f, 0.0f);
        }
    }
    // Leaving the module here is what lets the module tests see the instance count drop when a
    // TestModel is destroyed.
    ~TestModel() override { shutdownInstance(); }

    // Atomic because the hook also runs on the audio thread, as the audio-thread and concurrency
    // tests show.
    void productParameterChanged(int) noexcept override { hookCalls.fetch_add(1); }
    void sampleRateChanged() override { ++rateHookCalls; }

    std::vector<std::unique_ptr<FloatPluginParameter>> params;
    std::atomic<int> hookCalls{0};
    int rateHookCalls = 0;
};

// A model joined to the module, wired to logging adapter and listener.
struct Fixture {
    explicit Fixture(int parameterCount = 4, uint32_t flags = 0) : model(parameterCount, flags) {
        model.initializeInstance();
        model.setAdapter(&adapter);
        model.setListener(&listener);
    }
    // Runs the work that audio-thread calls handed over; it does nothing if the model has no
    // main-thread queue.
    void deliver() {
        if (AsyncEventQueue* q = model.mainThreadQueue()) q->deliver();
    }
    TestModel model;
    AdapterLog adapter;
    ListenerLog listener;
};

using Calls = std::vector<std::pair<int32_t, int32_t>>;
constexpr int32_t kChanged = GenericPlugin::kParameterValuesChanged;

} // namespace

TEST(GenericPlugin, ChangeOutsideABatchIsReportedAtOnce) {
    Fixture f;
    ValueLog values;
    f.model.params[1]->addListener(&values);
    // A main-thread edit with flags 0 outside any batch is reported at once, to the adapter with
    // its index and to the listener as (kChanged, index). It also bumps the change counter and
    // marks the preset modified.
    f.model.params[1]->setPlain(0.5f, 0);
    EXPECT_EQ(f.adapter.parametersChangedCalls, std::vector<int>{1});
    EXPECT_EQ(f.listener.calls, (Calls{{kChanged, 1}}));
    EXPECT_EQ(values.values, std::vector<float>{0.5f});
    EXPECT_EQ(f.model.changeCounter(), 1);
    EXPECT_TRUE(f.model.presetModified());

    // The host already knows a value it set: the editor hears, the host is not told again.
    f.model.params[2]->setPlain(0.25f, AbstractPluginParameter::kHostKnows);
    EXPECT_EQ(f.adapter.parametersChangedCalls, std::vector<int>{1});
    EXPECT_EQ(f.listener.calls.back(), std::make_pair(kChanged, 2));
    // The product hook ran for both changes, the host-known one included, so host knowledge
    // suppresses only the adapter call.
    EXPECT_EQ(f.model.hookCalls.load(), 2);
    f.model.params[1]->removeListener(&values);
}

TEST(GenericPlugin, NestedBatchesReportOnceWhenTheOuterCloses) {
    struct Case {
        const char* name;
        std::vector<int> flags; // one set per entry, each on a different parameter
        std::vector<int> expectedHost;
    };
    // Each case sets 0.5 on parameters 0, 1, … with the listed flags. A batch is reported to the
    // adapter as one parametersChanged(-1) only if at least one entry had flags 0. The listener
    // always hears a single (kChanged, -1).
    const Case cases[] = {
        {"editor edits", {0, 0, 0}, {-1}},
        {"host-known values only", {1, 1}, {}},
        {"mixed: one edit makes the host hear", {1, 0, 1}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.model.beginChangeGroup();
        f.model.beginChangeGroup();
        for (size_t i = 0; i < c.flags.size(); ++i)
            f.model.params[i]->setPlain(0.5f, c.flags[i]);
        // Closing the inner group reports nothing; only the outermost end flushes the batch.
        f.model.endChangeGroup();
        EXPECT_TRUE(f.adapter.parametersChangedCalls.empty());
        EXPECT_TRUE(f.listener.calls.empty());
        f.model.endChangeGroup();
        EXPECT_EQ(f.adapter.parametersChangedCalls, c.expectedHost);
        EXPECT_EQ(f.listener.calls, (Calls{{kChanged, -1}}));
        // The next, empty batch reports nothing.
        f.model.beginChangeGroup();
        f.model.endChangeGroup();
        EXPECT_EQ(f.listener.calls.size(), 1u);
    }
}

// requestFirstReset widens the next batch report to -2, and requestSecondReset widens it to -3. A
// later first request cannot lower -3. The third, plain batch reports -1 again, so a widened scope
// lasts for one batch only.
TEST(GenericPlugin, ResetRequestsWidenTheBatchScopeOnce) {
    Fixture f;
    f.model.beginChangeGroup();
    f.model.requestFirstReset();
    f.model.params[0]->setPlain(1.0f, 0);
    f.model.endChangeGroup();
    f.model.beginChangeGroup();
    f.model.requestSecondReset();
    f.model.requestFirstReset(); // does not lower -3 back to -2
    f.model.params[0]->setPlain(0.0f, 0);
    f.model.endChangeGroup();
    f.model.beginChangeGroup();
    f.model.params[0]->setPlain(1.0f, 0);
    f.model.endChangeGroup();
    EXPECT_EQ(f.adapter.parametersChangedCalls, (std::vector<int>{-2, -3, -1}));
}

TEST(GenericPlugin, AudioThreadChangesAreDeliveredOnTheCreatingThread) {
    Fixture f;
    ValueLog values;
    f.model.params[3]->addListener(&values);
    {
        // For its lifetime the scope makes the model treat this thread as the audio thread, so
        // setPlain only counts the change and runs the hook; the rest is queued for deliver().
        vireo::AudioThreadScope audio;
        f.model.params[3]->setPlain(0.75f, AbstractPluginParameter::kHostKnows); // host automation
        f.model.params[0]->setPlain(0.5f, 0); // an edit off the main thread
    }
    // Counted and hooked at once; nothing else ran on the audio thread.
    EXPECT_EQ(f.model.changeCounter(), 2);
    EXPECT_EQ(f.model.hookCalls.load(), 2);
    EXPECT_TRUE(values.values.empty());
    EXPECT_TRUE(f.listener.calls.empty());
    EXPECT_TRUE(f.adapter.parametersChangedCalls.empty());
    EXPECT_FALSE(f.model.presetModified());

    f.deliver();
    // After delivery the value listener hears param 3 and the adapter hears only index 0, because
    // the host-known change stays unreported. The listener hears index 0 before index 3, although
    // 3 was set first.
    EXPECT_EQ(values.values, std::vector<float>{0.75f});
    EXPECT_EQ(f.adapter.parametersChangedCalls, std::vector<int>{0});
    EXPECT_EQ(f.listener.calls, (Calls{{kChanged, 0}, {kChanged, 3}}));
    EXPECT_TRUE(f.model.presetModified());
    f.model.params[3]->removeListener(&values);
}

TEST(GenericPlugin, ProcessorNoticeAndLatencyFromTheAudioThreadAreHandedOver) {
    Fixture f;
    // On the main thread setLatency tells the adapter immediately, and only when the value differs
    // from the current one.
    f.model.setLatency(320);
    EXPECT_EQ(f.adapter.latencyChangedCalls, 1);
    f.model.setLatency(320); // unchanged: nobody told
    EXPECT_EQ(f.adapter.latencyChangedCalls, 1);
    {
        vireo::AudioThreadScope audio;
        // From the audio thread the new latency and the processor notice wait for deliver(). The
        // listener then gets the notice as (kProcessorNotice, 7).
        f.model.setLatency(0);
        f.model.processorNotice(7, 0);
    }
    EXPECT_EQ(f.adapter.latencyChangedCalls, 1);
    EXPECT_TRUE(f.listener.calls.empty());
    f.deliver();
    EXPECT_EQ(f.adapter.latencyChangedCalls, 2);
    EXPECT_EQ(f.listener.calls, (Calls{{GenericPlugin::kProcessorNotice, 7}}));
    EXPECT_EQ(f.model.latency(), 0);
}

// Index 0 always holds the empty name. Registering a known name returns its existing index, the
// empty name returns 0, and an unknown index such as 9 reads as empty.
TEST(GenericPlugin, GroupNamesStartWithTheEmptyName) {
    TestModel m(0);
    EXPECT_EQ(m.groupName(0), "");
    EXPECT_EQ(m.registerGroupName("Band 1"), 1);
    EXPECT_EQ(m.registerGroupName("Analyzer"), 2);
    EXPECT_EQ(m.registerGroupName("Band 1"), 1);
    EXPECT_EQ(m.registerGroupName(""), 0);
    EXPECT_EQ(m.groupName(2), "Analyzer");
    EXPECT_EQ(m.groupName(9), "");
    EXPECT_EQ(m.defaultPresetName(), "Default Setting");
    EXPECT_EQ(m.presetFileExtension(), ".mvp");
}

TEST(GenericPlugin, SampleRateResizesAudioHistories) {
    struct SourceModel : TestModel {
        // One source of the first kind gives exactly one record; audioSource(1) is null.
        SourceModel() : TestModel(0) { setSourceCounts(1, 0, 0, 0); }
    } m;
    m.initializeInstance();
    GenericPlugin::AudioSourceRecord* r = m.audioSource(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(m.audioSource(1), nullptr);
    r->setFormat(2, 1024, m.sampleRate());
    m.setSampleRate(48000.0f);
    // Worked numbers: 48000 / 4 = 12000 samples, and 12000 / 1024 ≈ 11.7 rounds up to 12 blocks.
    // The history holds 2 channels × 12 × 1024 = 24576 samples. For 44100 the quarter second is
    // 11025 samples, which gives 11 blocks.
    EXPECT_EQ(r->blocks(), 12);
    EXPECT_EQ(r->history().size(), 24576u);
    EXPECT_EQ(m.rateHookCalls, 1);
    // In float arithmetic 48000 + 1e-8 is still exactly 48000, so the rate hook is not called
    // again.
    m.setSampleRate(48000.0f + 1e-8f); // not a change
    EXPECT_EQ(m.rateHookCalls, 1);
    m.setSampleRate(44100.0f); // 11025 samples: 11 blocks of 1024
    EXPECT_EQ(r->blocks(), 11);
}

TEST(GenericPlugin, TrackContextIsTakenOnlyWithTrackInformationFlag) {
    GenericPlugin::TrackContext context;
    context.name = "Vocals";
    context.colour = 0xFF102030u;
    context.positions = {0, 3};
    context.trackPosition = 1;
    for (uint32_t flags : {0u, uint32_t(GenericPluginInfo::kFlagTrackInfo)}) {
        Fixture f(1, flags);
        f.model.setInstanceName("EQ");
        f.model.setFollowsTrackName(true);
        // Cleared so that only notifications caused by setTrackContext are counted.
        f.listener.calls.clear();
        f.model.setTrackContext(context);
        // Only with kFlagTrackInfo is the context stored. Because the instance follows the track
        // name, nameToShow then becomes "Vocals" and one notification goes out; without the flag
        // the name stays "EQ" and nothing is sent.
        const bool taken = flags != 0;
        EXPECT_EQ(f.model.trackContext().trackName(), taken ? "Vocals" : "");
        EXPECT_EQ(f.model.nameToShow(), taken ? "Vocals" : "EQ");
        EXPECT_EQ(f.listener.calls.size(), taken ? 1u : 0u);
    }
}

TEST(GenericPlugin, TimerTicksCountOnlyFromTheCurrentListener) {
    Fixture f;
    ListenerLog stranger;
    // A tick from a listener other than the current one is refused. The current listener's tick
    // runs collectAnalysis once and leaves listenerBusy at 0.
    EXPECT_FALSE(f.model.timerTick(&stranger));
    EXPECT_TRUE(f.model.timerTick(&f.listener));
    EXPECT_EQ(f.adapter.collectCalls, 1);
    EXPECT_EQ(f.model.listenerBusy(), 0);
}

TEST(GenericPluginModule, ModuleObjectsLiveFromTheFirstInstanceToTheLast) {
    GenericPluginModule& module = GenericPluginModule::instance();
    // Requires that no instance from an earlier test is still alive in this process.
    ASSERT_FALSE(module.hasObjects());
    for (int round = 0; round < 2; ++round) {
        auto a = std::make_unique<TestModel>(1);
        a->initializeInstance();
        EXPECT_TRUE(module.hasObjects());
        ASSERT_NE(module.instanceList, nullptr);
        auto b = std::make_unique<TestModel>(1);
        b->initializeInstance();
        EXPECT_EQ(module.liveInstances, 2);
        EXPECT_EQ(module.instanceList->count(), 2);
        // The newest instance sits at the front. Destroying the last instance drops the list to
        // null and liveInstances to 0. The second round shows the list is rebuilt from scratch.
        EXPECT_EQ(module.instanceList->at(0), b.get()); // added at the front
        a.reset();
        EXPECT_TRUE(module.hasObjects());
        EXPECT_EQ(module.instanceList->count(), 1);
        b.reset();
        EXPECT_FALSE(module.hasObjects());
        EXPECT_EQ(module.instanceList, nullptr);
        EXPECT_EQ(module.liveInstances, 0);
    }
}

TEST(GenericPluginInstanceList, NumbersAreDrawnAndReserved) {
    auto a = std::make_unique<TestModel>(0);
    a->initializeInstance();
    auto b = std::make_unique<TestModel>(0);
    b->initializeInstance();
    GenericPluginInstanceList& list = *GenericPluginModule::instance().instanceList;
    // Numbers are drawn on the first call and then cached: a gets 0, b gets 1.
    EXPECT_EQ(a->instanceNumber(), 0);
    EXPECT_EQ(a->instanceNumber(), 0); // cached
    EXPECT_EQ(b->instanceNumber(), 1);
    // Reserving the taken number 1 fails. Reserving 5 succeeds and moves the counter, so the next
    // draw is 6. Reserving 3 is accepted, but the counter stays, so the following draw is 7.
    EXPECT_FALSE(list.reserveNumber(1));
    EXPECT_TRUE(list.reserveNumber(5));
    EXPECT_EQ(list.drawNextNumber(), 6);
    EXPECT_TRUE(list.reserveNumber(3)); // lower than the counter: accepted, counter stays
    EXPECT_EQ(list.drawNextNumber(), 7);
}

TEST(GenericPluginInstanceList, FindsByExactNameWhateverTheOrder) {
    std::vector<std::unique_ptr<TestModel>> models;
    for (const char* name : {"mix", "Bass", "bass", "Lead", "lead 2"}) {
        models.push_back(std::make_unique<TestModel>(0));
        models.back()->initializeInstance();
        models.back()->setInstanceName(name);
    }
    GenericPluginInstanceList& list = *GenericPluginModule::instance().instanceList;
    for (auto& m : models)
        EXPECT_EQ(list.findByName(m->instanceName()), m.get()) << m->instanceName();
    // Lookup is exact and case-sensitive, so "BASS" finds nothing and neither does the empty name.
    EXPECT_EQ(list.findByName("BASS"), nullptr);
    EXPECT_EQ(list.findByName(""), nullptr);
    list.addFront(models[0].get()); // a duplicate entry goes with the instance
    EXPECT_EQ(list.count(), 6);
    // remove reports false for the instance that had two entries, yet both entries are dropped: 6
    // becomes 4.
    EXPECT_FALSE(list.remove(models[0].get()));
    EXPECT_EQ(list.count(), 4);
    // "bass" sorts before "Lead", which is not plain byte order (where 'L' < 'b'); "Bass" sorts
    // before "bass".
    EXPECT_LT(GenericPluginInstanceList::compareNames("bass", "Lead"), 0);
    EXPECT_LT(GenericPluginInstanceList::compareNames("Bass", "bass"), 0);
}

// The main thread edits and batches parameters while an audio thread applies host automation to the same
// model; every change is counted and the audio thread never reaches the listener.
TEST(GenericPluginConcurrency, MainThreadEditsWhileTheAudioThreadAutomates) {
    Fixture f(8);
    std::atomic<bool> stop{false};
    std::atomic<int> audioSets{0};
    std::thread audio([&] {
        vireo::AudioThreadScope scope;
        float v = 0.0f;
        while (!stop.load()) {
            // Alternates between 0.9 and 0.1, starting from 0, so every pass really changes all
            // four parameters and adds 4 to the count.
            v = v > 0.5f ? 0.1f : 0.9f;
            for (int i = 4; i < 8; ++i)
                f.model.params[size_t(i)]->setPlain(v, AbstractPluginParameter::kHostKnows);
            audioSets.fetch_add(4);
        }
    });
    int mainSets = 0;
    for (int round = 0; round < 2000; ++round) {
        if (round % 3 == 0) f.model.beginChangeGroup();
        FloatPluginParameter& p = *f.model.params[size_t(round % 4)];
        const float v = float(round % 7) / 7.0f + 0.01f;
        // The main thread counts only values farther than kEpsilon from the current one, because
        // setPlain counts nothing when the value is unchanged.
        if (std::fabs(p.currentPlain() - v) > AbstractPluginParameter::kEpsilon) ++mainSets;
        p.setPlain(v, 0);
        if (round % 3 == 0) f.model.endChangeGroup();
        f.deliver();
    }
    // Waits for at least 1000 audio passes, so the threads overlap before the stop.
    while (audioSets.load() < 4000)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    f.deliver();
    EXPECT_EQ(f.model.changeCounter(), mainSets + audioSets.load());
    for (int i = 4; i < 8; ++i)
        EXPECT_NE(std::find(f.listener.calls.begin(), f.listener.calls.end(), std::make_pair(kChanged, i)),
                  f.listener.calls.end());
    // Batch reports (-1) also pass this check; only the host-known parameters 4–7 must never reach
    // the adapter.
    for (int index : f.adapter.parametersChangedCalls)
        EXPECT_LT(index, 4); // host-known values stay unreported
}
