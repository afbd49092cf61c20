// MIDI control of the equaliser inside one process: a learnt controller moves a band parameter on the
// audio side, the model and the host hear the new value, every instance's processor follows the shared
// mapping, and none of it allocates or locks on the audio thread.

#include "tests/host/AdapterRig.h"

#include "framework/ControllerMapping.h"
#include "framework/GenericPluginModule.h"
#include "product/VireoParameters.h"
#include "product/VireoPlugin.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

using rig::EventList;
using rig::Instance;
using rig::OutputEvents;

namespace {

constexpr int kBand1Gain = VireoParameters::bandParameterIndex(0, VireoParameters::kBandGain);
constexpr int kBand2Frequency = VireoParameters::bandParameterIndex(1, VireoParameters::kBandFrequency);

std::unique_ptr<GenericPlugin> makeVireo() {
    return VireoPlugin::create();
}

// The editor's part of MIDI learn: a notice with a controller assigns it to the learn target.
struct Learner : GenericPlugin::Listener {
    explicit Learner(GenericPlugin& m) : model(m) { model.setListener(this); }
    ~Learner() override { model.setListener(nullptr); }
    void pluginNotification(int32_t code, int32_t argument) override {
        if (code == GenericPlugin::kProcessorNotice && argument != -1 && target >= 0)
            model.midiMapping()->assign(argument, target);
        if (code == GenericPlugin::kMidiMappingChanged) ++mappingChanges;
    }
    GenericPlugin& model;
    int target = -1;
    int mappingChanges = 0;
};

// The value events for one parameter the host received.
std::vector<double> valuesFor(const OutputEvents& out, clap_id id) {
    std::vector<double> values;
    for (size_t k = 0; k < out.events.size(); ++k) {
        const clap_event_header_t& h = out.at(k);
        if (h.type != CLAP_EVENT_PARAM_VALUE) continue;
        const auto& e = reinterpret_cast<const clap_event_param_value_t&>(h);
        if (e.param_id == id) values.push_back(e.value);
    }
    return values;
}

struct VireoMidi : ::testing::Test {
    vireo_test::ScratchHome home; // settings and the MIDI map stay out of the real home
};

} // namespace

TEST_F(VireoMidi, ALearntControllerMovesTheParameterAndTheHostHearsIt) {
    Instance i(makeVireo);
    ASSERT_TRUE(i.ok);
    Learner learner(i.model());
    learner.target = kBand1Gain;
    ASSERT_TRUE(i.start());

    EventList first;
    first.midi(5, 0xB4, 74, 64); // channel 5: not mapped yet, nothing moves
    const float gainBefore =
        i.model().parameterAt(kBand1Gain)->currentPlain(); // as the default preset left it
    ASSERT_EQ(i.process(64, &first, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(i.model().parameterAt(kBand1Gain)->currentPlain(), gainBefore);
    i.pump(); // the notice reaches the editor on the main thread; it assigns CC 74
    EXPECT_EQ(i.model().midiMapping()->entry(74), kBand1Gain);
    EXPECT_EQ(learner.mappingChanges, 1);
    EXPECT_EQ(i.adapter().processor()->controllerMapping().entry(74), kBand1Gain)
        << "the processor's copy follows the shared mapping";

    learner.target = -1;
    struct Case {
        uint8_t value;
        float gain;
    };
    for (const Case& c : {Case{127, 30.0f}, Case{0, -30.0f}}) {
        EventList events;
        events.midi(10, 0xB4, 74, c.value);
        OutputEvents out;
        ASSERT_EQ(i.process(64, &events, &out), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(i.adapter().processor()->parameterAt(kBand1Gain)->currentPlain(), c.gain);
        EXPECT_EQ(i.model().parameterAt(kBand1Gain)->currentPlain(), c.gain) << "the model follows";
        EXPECT_EQ(valuesFor(out, kBand1Gain), std::vector<double>{c.gain}) << "the host is told";
        i.pump();
    }
    EXPECT_EQ(learner.mappingChanges, 1) << "no learn target: controllers are not assigned";
    i.stop();
}

TEST_F(VireoMidi, EveryInstanceFollowsTheSharedMappingAndReceiveMidiSwitchesItOff) {
    Instance a(makeVireo), b(makeVireo);
    ASSERT_TRUE(a.ok && b.ok);
    a.model().midiMapping()->assign(20, kBand2Frequency);
    EXPECT_EQ(b.adapter().processor()->controllerMapping().entry(20), kBand2Frequency);
    ASSERT_TRUE(b.start());
    AbstractPluginParameter* frequency = b.model().parameterAt(kBand2Frequency);
    EventList events;
    events.midi(0, 0xB0, 20, 127);
    ASSERT_EQ(b.process(32, &events, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(frequency->currentPlain(), frequency->maxPlain());

    b.model().parameterAt(VireoParameters::kReceiveMidi)->setPlain(1.0f, 0); // "Disabled"
    EventList ignored;
    ignored.midi(0, 0xB0, 20, 0);
    ASSERT_EQ(b.process(32, &ignored, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(frequency->currentPlain(), frequency->maxPlain());
    b.stop();
}

TEST_F(VireoMidi, TheLastInstanceSavesALearntMapping) {
    {
        Instance i(makeVireo);
        ASSERT_TRUE(i.ok);
        i.model().midiMapping()->assign(1, kBand1Gain);
    }
    EXPECT_EQ(GenericPluginModule::instance().midiMapping, nullptr);
    Instance again(makeVireo);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.model().midiMapping()->entry(1), kBand1Gain);
    EXPECT_EQ(again.adapter().processor()->controllerMapping().entry(1), kBand1Gain);
}

TEST_F(VireoMidi, MappedControlChangesNeitherAllocateNorLockOnTheAudioThread) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "allocation counting is not built into sanitizer builds";
    Instance i(makeVireo);
    ASSERT_TRUE(i.ok);
    i.model().midiMapping()->assign(74, kBand1Gain);
    i.model().midiMapping()->assign(75, kBand2Frequency);
    ASSERT_TRUE(i.start());
    EventList warm;
    warm.midi(0, 0xB0, 74, 1);
    OutputEvents out;
    i.process(64, &warm, &out);
    i.pump();

    EventList events;
    for (uint32_t t = 0; t < 32; ++t)
        events.midi(t * 2, 0xB0, uint8_t(74 + t % 2), uint8_t(t * 4));
    events.midi(63, 0xC0, 3, 0);
    OutputEvents out2;
    RealtimeGuard guard;
    i.process(64, &events, &out2);
    guard.disarm();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.locks(), 0u);
    EXPECT_FALSE(valuesFor(out2, kBand2Frequency).empty());
    i.pump();
    i.stop();
}
